// Sealing and opening sealed files (the layout is in sealed_file.h).
#include "security/sealed_file.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace orvan {

namespace {

// Chunks of 2^16 = 65536 plain bytes, each 17 bytes longer once encrypted (65553). The exponent is
// written into the header and must match on opening.
constexpr uint8_t kChunkLog2 = 16;
constexpr std::size_t kChunkBytes = std::size_t(1) << kChunkLog2;
constexpr std::size_t kCipherChunkBytes = kChunkBytes + crypto_secretstream_xchacha20poly1305_ABYTES;
// The recipient count is written as one byte, and at most 16 recipients are accepted on both ends.
constexpr std::size_t kMaxRecipients = 16;
// Each recipient entry wraps the 32-byte file key in a sealed box, which adds 48 bytes.
constexpr std::size_t kSealedKeyBytes = crypto_secretstream_xchacha20poly1305_KEYBYTES + crypto_box_SEALBYTES;
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;
constexpr std::size_t kHeaderHashBytes = crypto_generichash_BYTES;

static_assert(kSealedKeyBytes == 80);

// Lets File close the stream when it goes out of scope; OpenSealedFile releases its output so it
// can check fclose itself.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The hash of the header, the additional data of the first chunk: every byte from the magic to the
// stream header, fed as they pass until it is taken.
class HeaderHash {
  public:
    HeaderHash() { crypto_generichash_init(&state_, nullptr, 0, kHeaderHashBytes); }
    void update(const void* bytes, std::size_t size) {
        if (!taken_) crypto_generichash_update(&state_, static_cast<const unsigned char*>(bytes), size);
    }
    // Finalizes once. Later calls return the same bytes and later updates are ignored, so chunks
    // written after take() enter the signature but not the header hash.
    const uint8_t* take() {
        if (!taken_) crypto_generichash_final(&state_, hash_, sizeof hash_);
        taken_ = true;
        return hash_;
    }

  private:
    crypto_generichash_state state_;
    uint8_t hash_[kHeaderHashBytes];
    bool taken_ = false;
};

// Byte 0 gets the lowest 8 bits: 258 becomes 02 01 00 00 00 00 00 00, and GetLittleEndian reads
// that back as 258.
void PutLittleEndian(uint64_t value, uint8_t (&bytes)[8]) {
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t (&bytes)[8]) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// The bytes written or read so far enter the signature, and the header hash, as they pass.
class SignedWriter {
  public:
    SignedWriter(std::FILE* file, crypto_sign_state& state) : file_(file), state_(state) {}
    // Each byte goes to the signature state and the header hash before being written, so the
    // signature covers exactly the bytes that precede it in the file.
    bool put(const void* bytes, std::size_t size) {
        crypto_sign_update(&state_, static_cast<const unsigned char*>(bytes), size);
        header.update(bytes, size);
        return std::fwrite(bytes, 1, size, file_) == size;
    }
    bool put_byte(uint8_t byte) { return put(&byte, 1); }
    // Writes a one-byte length, then the bytes. A text over 255 bytes fails the call instead of
    // having its length cut.
    bool put_text(std::string_view text) {
        return text.size() <= 255 && put_byte(static_cast<uint8_t>(text.size())) &&
               put(text.data(), text.size());
    }
    bool put_u64(uint64_t value) {
        uint8_t bytes[8];
        PutLittleEndian(value, bytes);
        return put(bytes, sizeof bytes);
    }
    HeaderHash header;

  private:
    std::FILE* file_;
    crypto_sign_state& state_;
};

class SignedReader {
  public:
    // `limit` is the file size less the magic and the signature, so header fields and chunks can
    // never read into the signature.
    SignedReader(std::FILE* file, crypto_sign_state& state, uint64_t limit)
        : file_(file), state_(state), left_(limit) {}
    bool get(void* bytes, std::size_t size) {
        // A failed read feeds nothing to the hashes and leaves left_ unchanged.
        if (size > left_ || std::fread(bytes, 1, size, file_) != size) return false;
        left_ -= size;
        crypto_sign_update(&state_, static_cast<unsigned char*>(bytes), size);
        header.update(bytes, size);
        return true;
    }
    bool get_byte(uint8_t& byte) { return get(&byte, 1); }
    bool get_text(std::string& text) {
        uint8_t size = 0;
        if (!get_byte(size)) return false;
        text.resize(size);
        return get(text.data(), size);
    }
    bool get_u64(uint64_t& value) {
        uint8_t bytes[8];
        if (!get(bytes, sizeof bytes)) return false;
        value = GetLittleEndian(bytes);
        return true;
    }
    uint64_t left() const { return left_; }
    HeaderHash header;

  private:
    std::FILE* file_;
    crypto_sign_state& state_;
    uint64_t left_; // bytes before the signature
};

// Wipes the file key when it goes out of scope.
struct FileKey {
    uint8_t bytes[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    ~FileKey() { sodium_memzero(bytes, sizeof bytes); }
};

} // namespace

bool SealFile(const std::string& plain, const std::string& sealed, const KeyPair& sender,
              std::string_view sender_name, const std::vector<SealRecipient>& recipients,
              std::string_view server_name, uint64_t sequence, std::string& error) {
    if (!CryptoReady()) {
        error = "a biblioteca de criptografia não pôde ser iniciada";
        return false;
    }
    // The limits are checked before any file is opened: at least one recipient, at most 16, and
    // names of up to 255 bytes.
    if (recipients.empty() || recipients.size() > kMaxRecipients || server_name.size() > 255 ||
        sender_name.size() > 255) {
        error = "destinatários ou nomes fora dos limites";
        return false;
    }
    File in(std::fopen(plain.c_str(), "rb"));
    if (!in) {
        error = "não foi possível ler " + plain;
        return false;
    }
    // "wb" creates the sealed file or truncates an existing one.
    File out(std::fopen(sealed.c_str(), "wb"));
    if (!out) {
        error = "não foi possível criar " + sealed;
        return false;
    }
    crypto_sign_state state;
    crypto_sign_init(&state);
    SignedWriter w(out.get(), state);
    FileKey key;
    // A fresh random key for each file; only its wrapped copies below are written out.
    crypto_secretstream_xchacha20poly1305_keygen(key.bytes);
    // Header order: magic, version, chunk-size exponent, server name, sender name, sender signing
    // key, sequence, recipient count. OpenInto reads them in the same order.
    bool ok = w.put(kSealedMagic.data(), kSealedMagic.size()) && w.put_byte(kSealedVersion) &&
              w.put_byte(kChunkLog2) && w.put_text(server_name) && w.put_text(sender_name) &&
              w.put(sender.pub.sign.data(), 32) && w.put_u64(sequence) &&
              w.put_byte(static_cast<uint8_t>(recipients.size()));
    // Each entry is the recipient's name, its seal key, and the file key sealed to that key. The
    // seal key lets OpenInto find its own entry without trying to open each one.
    for (const SealRecipient& r : recipients) {
        uint8_t wrapped[kSealedKeyBytes];
        crypto_box_seal(wrapped, key.bytes, sizeof key.bytes, r.key.seal.data());
        ok = ok && w.put_text(r.name) && w.put(r.key.seal.data(), 32) && w.put(wrapped, sizeof wrapped);
    }
    crypto_secretstream_xchacha20poly1305_state stream;
    uint8_t stream_header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&stream, stream_header, key.bytes);
    // The stream header is the last header field; the header hash is taken right after it.
    ok = ok && w.put(stream_header, sizeof stream_header);

    // The header hash is bound as additional data to the first chunk only, so a changed header
    // byte makes the first chunk fail to open.
    const uint8_t* header_hash = w.header.take();
    std::vector<uint8_t> chunk(kChunkBytes), cipher(kCipherChunkBytes);
    for (bool first = true; ok; first = false) {
        // A short read with no error marks the end of the input. A 100000-byte file gives a full
        // chunk of 65536 bytes with the message tag, then 34464 bytes with the final tag. A
        // 65536-byte file ends with an empty final chunk of 17 cipher bytes.
        std::size_t got = std::fread(chunk.data(), 1, kChunkBytes, in.get());
        if (got < kChunkBytes && std::ferror(in.get())) {
            error = "não foi possível ler " + plain;
            return false;
        }
        // Only a short chunk (maybe empty) is the last one: a full chunk is always followed by another.
        const bool last = got < kChunkBytes;
        unsigned long long cipher_size = 0;
        crypto_secretstream_xchacha20poly1305_push(&stream, cipher.data(), &cipher_size, chunk.data(), got,
                                                   first ? header_hash : nullptr,
                                                   first ? kHeaderHashBytes : 0,
                                                   last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                        : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
        ok = w.put(cipher.data(), static_cast<std::size_t>(cipher_size));
        if (last) break;
    }
    sodium_memzero(chunk.data(), chunk.size());
    uint8_t signature[kSignatureBytes];
    // Signs everything written since crypto_sign_init. The 64-byte signature is written outside
    // the writer, so it does not sign itself.
    crypto_sign_final_create(&state, signature, nullptr, sender.sign_secret.data());
    ok = ok && std::fwrite(signature, 1, sizeof signature, out.get()) == sizeof signature;
    // The flush is checked here; the stream itself is closed when `out` goes out of scope.
    ok = std::fflush(out.get()) == 0 && ok;
    if (!ok) error = "não foi possível gravar " + sealed;
    return ok;
}

namespace {

SealCheck OpenInto(std::FILE* in, uint64_t size, std::FILE* out, const KeyPair& own,
                   const SealExpectation& expected, SealedInfo& info) {
    // The magic is read before the reader exists, so it is added to the signature state and the
    // header hash by hand below.
    char magic[8];
    if (size < sizeof magic || std::fread(magic, 1, sizeof magic, in) != sizeof magic ||
        std::memcmp(magic, kSealedMagic.data(), sizeof magic) != 0)
        return SealCheck::NotSealed;
    // 8 bytes of magic plus 64 of signature are the least a sealed file can hold; a shorter file
    // that starts with the magic is damaged.
    if (size < sizeof magic + kSignatureBytes) return SealCheck::Damaged;
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(magic), sizeof magic);
    // For a 1000-byte file this leaves 928 bytes for the header and the chunks.
    SignedReader r(in, state, size - sizeof magic - kSignatureBytes);
    r.header.update(magic, sizeof magic);

    uint8_t version = 0, chunk_log2 = 0, count = 0;
    std::string name, sender;
    PublicKey sender_key;
    uint64_t sequence = 0;
    // Files of the previous version carry no sequence field, so their sequence stays 0.
    if (!r.get_byte(version) || !r.get_byte(chunk_log2) ||
        (version != kSealedVersion && version != kPreviousSealedVersion) || chunk_log2 != kChunkLog2 ||
        !r.get_text(name) || !r.get_text(sender) || !r.get(sender_key.sign.data(), 32) ||
        (version == kSealedVersion && !r.get_u64(sequence)) || !r.get_byte(count) || count == 0 ||
        count > kMaxRecipients)
        return SealCheck::Damaged;
    // These checks use header fields before the signature is verified. The signature at the end is
    // checked against expected.sender_key, so a header that names the right key still needs a
    // matching signature.
    if (name != expected.server_name) return SealCheck::WrongName;
    if (sender != expected.sender_name || !expected.sender_key) return SealCheck::UnknownSender;
    if (sender_key.sign != expected.sender_key->sign) return SealCheck::WrongSignature;

    FileKey key;
    bool found = false;
    // Every entry is read even after ours is found, so the reader reaches the stream header that
    // follows and all entries enter the signature and the header hash.
    for (uint8_t i = 0; i < count; ++i) {
        std::string recipient;
        uint8_t seal_key[32], wrapped[kSealedKeyBytes];
        if (!r.get_text(recipient) || !r.get(seal_key, 32) || !r.get(wrapped, sizeof wrapped))
            return SealCheck::Damaged;
        if (found || std::memcmp(seal_key, own.pub.seal.data(), 32) != 0) continue;
        // An entry carrying our seal key that does not open counts as damage, not as a file meant
        // for someone else.
        if (crypto_box_seal_open(key.bytes, wrapped, sizeof wrapped, own.pub.seal.data(),
                                 own.seal_secret.data()) != 0)
            return SealCheck::Damaged;
        found = true;
    }
    if (!found) return SealCheck::NotForUs;

    uint8_t stream_header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    if (!r.get(stream_header, sizeof stream_header)) return SealCheck::Damaged;
    crypto_secretstream_xchacha20poly1305_state stream;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&stream, stream_header, key.bytes) != 0)
        return SealCheck::Damaged;
    // Version 1 bound nothing inside the stream.
    const uint8_t* header_hash = r.header.take();
    // Previous-version files bound no header data, so their first chunk is opened with none.
    const std::size_t header_hash_size = version == kSealedVersion ? kHeaderHashBytes : 0;

    // What is left before the signature is whole chunks, then the last one, shorter than a whole one.
    std::vector<uint8_t> cipher(kCipherChunkBytes), chunk(kChunkBytes);
    for (bool first = true;; first = false) {
        // A remainder of at least 65553 bytes is a whole chunk; anything less is the last one.
        // Sealing 65536 plain bytes leaves 65570: one whole chunk of 65553 bytes, then 17 bytes
        // that open to an empty final chunk.
        const bool last = r.left() < kCipherChunkBytes;
        const std::size_t cipher_size = last ? static_cast<std::size_t>(r.left()) : kCipherChunkBytes;
        // A last remainder shorter than the tag cannot be a chunk.
        if (cipher_size < crypto_secretstream_xchacha20poly1305_ABYTES || !r.get(cipher.data(), cipher_size))
            return SealCheck::Damaged;
        unsigned long long chunk_size = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(
                &stream, chunk.data(), &chunk_size, &tag, cipher.data(), cipher_size,
                first ? header_hash : nullptr, first ? header_hash_size : 0) != 0) {
            // Only a failing first chunk is tried against the signature; a failure in any later
            // chunk is damage outright.
            if (!first) return SealCheck::Damaged;
            // A first chunk that fails under this header is a changed file, unless the sender's own
            // signature covers it: then the payload was sealed under another header and signed again.
            while (r.left() > 0) {
                // Reads the rest in buffer-sized parts only to feed the signature state.
                const std::size_t part =
                    static_cast<std::size_t>(std::min<uint64_t>(r.left(), cipher.size()));
                if (!r.get(cipher.data(), part)) return SealCheck::Damaged;
            }
            uint8_t signature[kSignatureBytes];
            if (std::fread(signature, 1, sizeof signature, in) != sizeof signature ||
                crypto_sign_final_verify(&state, signature, expected.sender_key->sign.data()) != 0)
                return SealCheck::Damaged;
            // The signature is good, but the payload did not open under this header.
            return SealCheck::ForeignPayload;
        }
        const bool final_tag = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        // A final tag before the end means bytes follow it, and no final tag at the end means
        // chunks were cut off.
        if (final_tag != last) return SealCheck::Damaged;
        // Plain bytes are written before the signature is checked. OpenSealedFile removes the
        // output on any result other than Opened, so no file whose signature failed is left
        // behind.
        if (std::fwrite(chunk.data(), 1, static_cast<std::size_t>(chunk_size), out) != chunk_size)
            return SealCheck::CannotWrite;
        if (last) break;
    }
    sodium_memzero(chunk.data(), chunk.size());

    uint8_t signature[kSignatureBytes];
    if (std::fread(signature, 1, sizeof signature, in) != sizeof signature) return SealCheck::Damaged;
    if (crypto_sign_final_verify(&state, signature, expected.sender_key->sign.data()) != 0)
        return SealCheck::WrongSignature;
    info.version = version;
    info.sequence = sequence;
    char hex[2 * 8 + 1];
    // The fingerprint is the first 8 signature bytes as 16 hex digits; the buffer holds 17 for the
    // terminating zero.
    sodium_bin2hex(hex, sizeof hex, signature, 8);
    info.fingerprint = hex;
    return std::fflush(out) == 0 ? SealCheck::Opened : SealCheck::CannotWrite;
}

} // namespace

SealCheck OpenSealedFile(const std::string& sealed, const std::string& plain, const KeyPair& own,
                         const SealExpectation& expected, SealedInfo* info) {
    if (!CryptoReady()) return SealCheck::CannotRead;
    std::error_code ec;
    // If file_size fails, `in` stays null and the result is CannotRead, as for a failed open.
    const uint64_t size = std::filesystem::file_size(sealed, ec);
    File in(ec ? nullptr : std::fopen(sealed.c_str(), "rb"));
    if (!in) return SealCheck::CannotRead;
    SealCheck check;
    {
        // The output is created or truncated before anything in the sealed file is checked.
        File out(std::fopen(plain.c_str(), "wb"));
        if (!out) return SealCheck::CannotWrite;
        SealedInfo opened;
        check = OpenInto(in.get(), size, out.get(), own, expected, opened);
        if (info) *info = opened;
        // release hands the stream to fclose so its result can be checked, and keeps the deleter
        // from closing it a second time. A failed close turns Opened into CannotWrite.
        if (std::fclose(out.release()) != 0 && check == SealCheck::Opened) check = SealCheck::CannotWrite;
    }
    // Any other result removes the output, including plain bytes already written; a failed remove
    // is ignored.
    if (check != SealCheck::Opened) std::filesystem::remove(plain, ec);
    return check;
}

// Compares only the 8-byte magic. A missing file, or one shorter than 8 bytes, counts as not
// sealed.
bool IsSealedFile(const std::string& path) {
    File in(std::fopen(path.c_str(), "rb"));
    char magic[8];
    return in && std::fread(magic, 1, sizeof magic, in.get()) == sizeof magic &&
           std::memcmp(magic, kSealedMagic.data(), sizeof magic) == 0;
}

std::string SealCheckText(SealCheck check, const SealExpectation& expected) {
    const std::string sender(expected.sender_name);
    switch (check) {
    case SealCheck::Opened: return "aberto";
    case SealCheck::NotSealed: return "o arquivo não está selado nem assinado";
    case SealCheck::NotForUs:
        return "o arquivo não foi selado para esta instalação (" + std::string(expected.recipient_name) + ")";
    case SealCheck::UnknownSender:
        // Two cases share this result: no key is registered for the sender, or the file names
        // another sender.
        return expected.sender_key ? "o arquivo foi assinado por outra instalação que não " + sender
                                   : "não há chave cadastrada para " + sender;
    case SealCheck::WrongSignature: return "a assinatura não é da chave cadastrada para " + sender;
    case SealCheck::ForeignPayload:
        return "o conteúdo do arquivo foi selado por outra instalação e assinado de novo por " + sender;
    case SealCheck::WrongName: return "o arquivo foi selado com outro nome";
    case SealCheck::Damaged: return "o arquivo selado está danificado ou incompleto";
    case SealCheck::CannotRead: return "o arquivo selado não pôde ser lido";
    case SealCheck::CannotWrite: return "o arquivo aberto não pôde ser gravado";
    }
    // Reached only for a value outside the enum's listed ones.
    return {};
}

} // namespace orvan
