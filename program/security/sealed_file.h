// Sealed files: what an installation of a secure network uploads, readable only by its recipients and
// signed by its sender. The file inside (a package archive, a settings table) is unchanged; the sealed
// file has a header of its own, so no archive reader takes it for an archive.
//
// Layout of version 2 (integers little-endian; a "text" is one length byte and that many bytes):
//
//     magic       8   "ORVSELO" 0x1A
//     version     1   2
//     chunk       1   log2 of the plaintext chunk size: 16 (64 KiB)
//     name        text  the file's name on the server ("01A_20261213_104951.usr")
//     sender      text  the sender's installation name ("matriz", "01A")
//     sender key  32  the sender's Ed25519 public key
//     sequence    8   the sender's sequence: every file it seals carries a higher one (security/sequences.h)
//     recipients  1   1 to 16, then for each:
//       name      text  the recipient's installation name
//       seal key  32  the recipient's X25519 public key
//       file key  80  the random file key, sealed to that key (crypto_box_seal)
//     stream      24  the header of the secretstream (XChaCha20-Poly1305) that carries the payload
//     payload     the file in chunks of 64 KiB (the last one shorter, maybe empty), each encrypted with its
//                 17-byte tag; only the last chunk carries the final tag, so a file cut at a chunk's end
//                 is refused too. The first chunk's additional data is the BLAKE2b-256 hash of every byte
//                 before it (magic to stream header)
//     signature   64  Ed25519 (pre-hashed, multi-part) by the sender over every byte before it
//
// The signature covers the name, the sender, the sequence, every recipient and the whole payload: a file
// renamed on the server, given to another recipient, or changed in any byte fails. The header is bound
// inside the encrypted stream as well: only whoever holds the file key (who sealed the payload, and its
// recipients) can make a first chunk that authenticates under a header. Another installation that lifts the
// payload and a recipient's sealed file key into a header of its own, with its own name and key, and signs
// that, gets a file whose first chunk fails: it is refused although the signature is its own.
//
// Version 1 had neither the sequence nor the additional data. It is still opened, for the files an
// installation of the previous version left on the server, until the receiver has accepted a version 2
// file from that sender (the flows decide, with the sequence store).
//
// Opening streams the file through a fixed buffer and writes the payload to its destination as it goes;
// the destination is removed unless every check passed, so nothing of a refused file is ever used.
#pragma once

#include "security/keys.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The first bytes of every sealed file.
inline constexpr std::string_view kSealedMagic{"ORVSELO\x1a", 8};

// One recipient of a sealed file.
struct SealRecipient {
    std::string name; // "matriz", "01A", "02"
    PublicKey key;
};

// The version every file is sealed with, and the one before it, still opened.
inline constexpr uint8_t kSealedVersion = 2;
inline constexpr uint8_t kPreviousSealedVersion = 1;

// Seals the file `plain` into `sealed` for `recipients`, signed by `sender` as `sender_name`, to be
// uploaded as `server_name` with the sender's `sequence`. False with `error` when a file cannot be read
// or written.
bool SealFile(const std::string& plain, const std::string& sealed, const KeyPair& sender,
              std::string_view sender_name, const std::vector<SealRecipient>& recipients,
              std::string_view server_name, uint64_t sequence, std::string& error);

// Why a sealed file was not opened.
enum class SealCheck {
    Opened,         // every check passed; the payload is in the destination
    NotSealed,      // no sealed file: a plain file, or another kind
    NotForUs,       // no recipient holds this installation's key
    UnknownSender,  // the sender's name is not the one expected, or no key is trusted for it
    WrongSignature, // the signature is not by the trusted key, or the file was changed after signing
    ForeignPayload, // signed by the trusted key, but its payload was sealed under another header: lifted
                    // from another installation's file and signed again
    WrongName,      // sealed for another name on the server
    Damaged,        // cut short, a chunk that fails its tag, a header out of bounds
    CannotRead,     // the sealed file cannot be read
    CannotWrite,    // the destination cannot be written
};

// What a receiver expects of a sealed file.
struct SealExpectation {
    std::string_view server_name;    // the name it was downloaded under
    std::string_view sender_name;    // whom the name says it is from ("matriz", "01A")
    const PublicKey* sender_key;     // the key trusted for that sender; null when none is
    std::string_view recipient_name; // for the messages only
};

// What an opened file says of itself, besides its payload.
struct SealedInfo {
    uint8_t version = 0;
    uint64_t sequence = 0;   // the sender's sequence; 0 in a version 1 file
    std::string fingerprint; // 16 hex digits of its signature: tells one file of a sender from another
};

// Opens `sealed` into `plain` with `own` keys, checking it against `expected`. `plain` exists only when
// Opened comes back, and then `info` (when given) says what the file carried.
SealCheck OpenSealedFile(const std::string& sealed, const std::string& plain, const KeyPair& own,
                         const SealExpectation& expected, SealedInfo* info = nullptr);

// Whether the file starts with the sealed magic (false when it cannot be read).
bool IsSealedFile(const std::string& path);

// The reason for a box: "não está selado nem assinado", "não foi selado para esta instalação", ...
std::string SealCheckText(SealCheck check, const SealExpectation& expected);

} // namespace orvan
