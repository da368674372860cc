// The format's building blocks: item header bytes, DOS date and time, CRC-32 and the cipher.
#include "crc32.h"
#include "dos_time.h"
#include "item_header.h"
#include "library_ui.h"
#include "trad_cipher.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvan::testing {
namespace {

// The header of the three-byte item A.TXT ("abc", 15 March 2008 10:20:30, stored, no paths).
const uint8_t kExampleHeader[40] = {0x5A, 0x52, 0x03, 0x04, 0x0A, 0x00, 0x00, 0x00, 0x09, 0x00,
                                    0x8F, 0x52, 0x6F, 0x38, 0xC2, 0x41, 0x24, 0x35, 0x03, 0x00,
                                    0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x01, 0x00};

// The header is built field by field, encoded and compared byte for byte with the table above,
// then the table is decoded back, so a change to field order, width or byte order fails in one
// direction or the other.
TEST(ItemHeader, EncodesAndDecodesTheExampleItem) {
    vnl::ItemHeader h;
    h.version = vnl::kVersionPlain;
    h.method = 9;
    h.dos_time = 0x528F;
    h.dos_date = 0x386F;
    h.crc = vnl::crc32_update(0, "abc", 3);
    h.compressed_size = h.uncompressed_size = 3;
    h.name_length = 5;
    h.directory_length = 1;
    // The encoder writes into a buffer the caller provides; 40 bytes is the size of
    // kExampleHeader.
    uint8_t bytes[40];
    vnl::encode_item_header(h, bytes);
    EXPECT_EQ(0, std::memcmp(bytes, kExampleHeader, 40));

    vnl::ItemHeader back = vnl::decode_item_header(kExampleHeader);
    EXPECT_EQ(back.crc, 0x352441C2u);
    EXPECT_EQ(back.item_size(), 49u);
    EXPECT_EQ(vnl::classify_signature(kExampleHeader), vnl::Signature::Item);
}

// Only the exact four bytes of each signature are recognised: lower-case letters, an unlisted
// fourth byte, or a zero run that is not all zeros all give Unknown.
TEST(ItemHeader, ClassifiesSignatures) {
    struct Case {
        uint8_t bytes[4];
        vnl::Signature expected;
    } cases[] = {
        {{'Z', 'R', 3, 4}, vnl::Signature::Item},    {{'Z', 'R', 3, 5}, vnl::Signature::FirstVolume},
        {{'Z', 'R', 3, 6}, vnl::Signature::Zr36},    {{'P', 'K', 3, 4}, vnl::Signature::Zip},
        {{0, 0, 0, 0}, vnl::Signature::End},         {{'Z', 'R', 3, 7}, vnl::Signature::Unknown},
        {{'z', 'r', 3, 4}, vnl::Signature::Unknown}, {{0, 0, 0, 1}, vnl::Signature::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(vnl::classify_signature(c.bytes), c.expected);
}

// The DOS fields hold local time, so the zone is fixed before converting, and reread_time_zone
// makes the C library take up the new TZ.
TEST(DosTime, ConvertsLocalTimeBothWays) {
    // A zone with summer time; Windows' C library reads only the POSIX form of TZ.
    set_environment("TZ", kWindows ? "BRT3BRST" : "America/Sao_Paulo");
    reread_time_zone();
    // LocalMoment turns the same calendar fields the example header carries into a time_t in the
    // zone just set.
    std::time_t moment = LocalMoment(2008, 3, 15, 10, 20, 30);
    vnl::DosDateTime dos = vnl::to_dos_date_time(moment);
    EXPECT_EQ(dos.time, 0x528F);
    EXPECT_EQ(dos.date, 0x386F);
    // The round trip is exact because 30 seconds already lies on the two-second grid.
    EXPECT_EQ(vnl::from_dos_date_time(dos), moment);
    // Odd seconds are rounded down to the two-second grid.
    EXPECT_EQ(vnl::to_dos_date_time(moment + 1).time, 0x528F);
    // Before 1980 DOS has no date: the earliest one stands in.
    EXPECT_EQ(vnl::to_dos_date_time(0).date, (1 << 5) | 1);
}

TEST(Crc32, MatchesTheStandardCheckValue) {
    EXPECT_EQ(vnl::crc32_update(0, "123456789", 9), 0xCBF43926u);
    // Running over pieces gives the same value as over the whole.
    uint32_t crc = vnl::crc32_update(0, "12345", 5);
    // The first call's result is passed back as the starting value, which is how a caller runs the
    // CRC over data read in pieces.
    EXPECT_EQ(vnl::crc32_update(crc, "6789", 4), 0xCBF43926u);
}

// The plaintext is 1000 bytes of i * 7 cut to a byte, so the pattern repeats every 256 bytes; each
// cipher state is initialised on its own, and the wrong key differs from the right one only in the
// case of its last letter.
TEST(TradCipher, DecryptsWhatItEncryptsAndDependsOnTheKey) {
    std::vector<uint8_t> plain(1000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> data = plain;
    vnl::TradCipher enc, dec, wrong;
    vnl::trad_cipher_init(enc, "secret", 6);
    vnl::trad_cipher_encrypt(enc, data.data(), data.size());
    EXPECT_NE(data, plain);
    std::vector<uint8_t> other = data;
    vnl::trad_cipher_init(wrong, "secreT", 6);
    vnl::trad_cipher_decrypt(wrong, other.data(), other.size());
    EXPECT_NE(other, plain);
    // dec gets its own initialisation instead of reusing enc, so decryption starts from the state
    // the key alone gives.
    vnl::trad_cipher_init(dec, "secret", 6);
    vnl::trad_cipher_decrypt(dec, data.data(), data.size());
    EXPECT_EQ(data, plain);
}

// Bytes 10 and 11 carry the CRC's bits 16 to 23 and 24 to 31, so 0xA1B2C3D4 gives 0xB2 and then
// 0xA1.
TEST(TradCipher, EncryptionHeaderEndsWithTheCrcHighBytes) {
    uint8_t header[12];
    vnl::make_encryption_header(0xA1B2C3D4u, header);
    EXPECT_EQ(header[10], 0xB2);
    EXPECT_EQ(header[11], 0xA1);
}

// With no hooks installed the library supplies its own message numbers; they must be at least
// 0xC000, differ from each other, and survive a call to init_progress_window.
TEST(LibraryUi, FallbackMessageNumbersAreStableAndDistinct) {
    vnl::install_hooks(nullptr);
    unsigned progress = vnl::library_ui().progress_message;
    unsigned cancel = vnl::library_ui().cancel_message;
    EXPECT_GE(progress, 0xC000u);
    EXPECT_GE(cancel, 0xC000u);
    EXPECT_NE(progress, cancel);
    // A null window gives 1 and leaves the message number as it was; a real pointer gives 0.
    EXPECT_EQ(vnl::init_progress_window(nullptr), 1);
    EXPECT_EQ(vnl::library_ui().progress_message, progress);
    int window = 0;
    EXPECT_EQ(vnl::init_progress_window(&window), 0);
}

} // namespace

} // namespace orvan::testing
