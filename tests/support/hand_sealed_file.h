// Sealed files made by hand with libsodium's primitives, as someone outside the program would make them:
// another installation's payload signed again under a header of one's own, and a file of the layout's
// previous version (no sequence, nothing bound inside the stream), as an installation of the previous
// version sealed them.
#pragma once

#include "security/keys.h"
#include "security/sealed_file.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace orvan::testing {

namespace hand_sealed {

inline void PutText(std::string& out, const std::string& text) {
    out += static_cast<char>(text.size());
    out += text;
}

inline void PutBytes(std::string& out, const uint8_t* bytes, std::size_t size) {
    out.append(reinterpret_cast<const char*>(bytes), size);
}

inline std::string Signed(std::string body, const KeyPair& signer) {
    uint8_t signature[crypto_sign_BYTES];
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    crypto_sign_final_create(&state, signature, nullptr, signer.sign_secret.data());
    PutBytes(body, signature, sizeof signature);
    return body;
}

} // namespace hand_sealed

// The current version's file `sealed` as another installation makes it its own: the recipients with their
// sealed file keys, the stream header and the encrypted payload lifted as they are, under a header with
// `name`, `sender` and `signer`'s key in place of the original ones, and signed by `signer`. Empty when
// `sealed` is no sealed file of the current version.
inline std::string ResignedAs(const std::string& sealed, const std::string& name, const std::string& sender,
                              const KeyPair& signer) {
    std::size_t at = kSealedMagic.size();
    if (sealed.size() < at + 2 + 64 || sealed.compare(0, at, kSealedMagic) != 0 ||
        static_cast<uint8_t>(sealed[at]) != kSealedVersion)
        return {};
    at += 2;
    for (int text = 0; text < 2; ++text) at += 1 + static_cast<uint8_t>(sealed[at]);    // name, sender
    at += 32;                                                                           // sender key
    const std::string rest = sealed.substr(at, sealed.size() - at - crypto_sign_BYTES); // sequence on
    std::string body = sealed.substr(0, kSealedMagic.size() + 2);
    hand_sealed::PutText(body, name);
    hand_sealed::PutText(body, sender);
    hand_sealed::PutBytes(body, signer.pub.sign.data(), 32);
    return hand_sealed::Signed(body + rest, signer);
}

// `payload` sealed for `recipients` by `sender` as `sender_name` under `server_name`, in the layout of the
// previous version: magic, version 1, chunk, name, sender, sender key, recipients, stream header, chunks
// without additional data, signature.
inline std::string PreviousVersionSealed(const std::string& payload, const KeyPair& sender,
                                         const std::string& sender_name,
                                         const std::vector<SealRecipient>& recipients,
                                         const std::string& server_name) {
    CryptoReady();
    std::string body(kSealedMagic);
    body += static_cast<char>(kPreviousSealedVersion);
    body += static_cast<char>(16);
    hand_sealed::PutText(body, server_name);
    hand_sealed::PutText(body, sender_name);
    hand_sealed::PutBytes(body, sender.pub.sign.data(), 32);
    body += static_cast<char>(recipients.size());
    uint8_t key[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    crypto_secretstream_xchacha20poly1305_keygen(key);
    for (const SealRecipient& r : recipients) {
        uint8_t wrapped[sizeof key + crypto_box_SEALBYTES];
        crypto_box_seal(wrapped, key, sizeof key, r.key.seal.data());
        hand_sealed::PutText(body, r.name);
        hand_sealed::PutBytes(body, r.key.seal.data(), 32);
        hand_sealed::PutBytes(body, wrapped, sizeof wrapped);
    }
    crypto_secretstream_xchacha20poly1305_state stream;
    uint8_t header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&stream, header, key);
    hand_sealed::PutBytes(body, header, sizeof header);
    constexpr std::size_t kChunk = 65536;
    for (std::size_t from = 0;; from += kChunk) {
        const std::size_t size = std::min(kChunk, payload.size() - from);
        const bool last = size < kChunk;
        std::vector<uint8_t> cipher(size + crypto_secretstream_xchacha20poly1305_ABYTES);
        crypto_secretstream_xchacha20poly1305_push(
            &stream, cipher.data(), nullptr, reinterpret_cast<const unsigned char*>(payload.data() + from),
            size, nullptr, 0,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                 : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        hand_sealed::PutBytes(body, cipher.data(), cipher.size());
        if (last) break;
    }
    return hand_sealed::Signed(body, sender);
}

} // namespace orvan::testing
