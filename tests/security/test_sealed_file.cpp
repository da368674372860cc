// Sealed files: what comes out of a sealed file is exactly what went in, for its recipients only, and any
// change to the file, its name, its sender or its recipients is refused with nothing written; another
// installation's payload signed again as one's own is refused, and the previous version's files open.
#include "hand_sealed_file.h"
#include "security/sealed_file.h"
#include "work_folder.h"

#include <gtest/gtest.h>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own work folder, because the helpers write the fixed files "plain", "sealed",
// "received" and "opened" there. It also gets four fresh key pairs: the office as the usual
// sender, plus 01A, 01B and 02 as recipients or other senders.
class SealedFile : public ::testing::Test {
  protected:
    WorkFolder folder;
    const KeyPair office = KeyPair::generate();
    const KeyPair rep01a = KeyPair::generate();
    const KeyPair rep01b = KeyPair::generate();
    const KeyPair rep02 = KeyPair::generate();

    // Seals `content` from the office to `recipients` under `name`.
    std::string Seal(const std::string& content, const std::vector<SealRecipient>& recipients,
                     const std::string& name = "01A_20261213_104951.adm", const KeyPair* sender = nullptr,
                     const std::string& sender_name = "matriz") {
        // SealFile works from path to path, so the content goes through a file; the 7 after the
        // name is the sequence the sealed file carries, which a later test reads back as
        // info.sequence.
        WriteBytes("plain", content);
        std::string error;
        EXPECT_TRUE(
            SealFile("plain", "sealed", sender ? *sender : office, sender_name, recipients, name, 7, error))
            << error;
        return ReadBytes("sealed");
    }

    // Opens `sealed` at `own` as the office's file of that name; the payload in `out`.
    SealCheck Open(const std::string& sealed, const KeyPair& own, std::string& out,
                   const std::string& name = "01A_20261213_104951.adm", const PublicKey* sender_key = nullptr,
                   const std::string& sender_name = "matriz") {
        WriteBytes("received", sealed);
        // Any output left by an earlier call is removed first, so the check below that a refused
        // file leaves nothing is about this call alone.
        fs::remove("opened");
        // The expected sender key defaults to the office's, so a file signed by any other pair
        // under the name matriz does not pass.
        SealExpectation expected{name, sender_name, sender_key ? sender_key : &office.pub, "01A"};
        SealCheck check = OpenSealedFile("received", "opened", own, expected);
        out = ReadBytes("opened");
        if (check != SealCheck::Opened) {
            EXPECT_FALSE(fs::exists("opened")) << "a refused file leaves nothing";
        }
        return check;
    }
};

// Content of `size` bytes that differs from chunk to chunk.
std::string Content(std::size_t size) {
    std::string text(size, '\0');
    // The i / 65536 term shifts each 65536-byte chunk so no chunk copies another: byte 0 is 0,
    // while byte 65536 is (65536 * 131 + 1) & 0xff = 1.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 65536) & 0xff);
    return text;
}

TEST_F(SealedFile, RoundTripsAtEveryChunkBoundary) {
    // The sizes are empty, one byte, one short of 65536, exactly 65536, one past it, and three
    // chunks plus 7, so every way a last chunk can end is sealed and opened.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(65535), std::size_t(65536),
                             std::size_t(65537), std::size_t(3 * 65536 + 7)}) {
        const std::string content = Content(size);
        std::string sealed = Seal(content, {{"01A", rep01a.pub}});
        EXPECT_EQ(sealed.compare(0, kSealedMagic.size(), kSealedMagic), 0);
        EXPECT_TRUE(IsSealedFile("sealed"));
        // Only content longer than 64 bytes has its first 64 bytes searched for, since a shorter
        // run could turn up among the sealed bytes by chance.
        if (size > 64) {
            EXPECT_EQ(sealed.find(content.substr(0, 64)), std::string::npos) << "nothing in clear";
        }
        std::string out;
        EXPECT_EQ(Open(sealed, rep01a, out), SealCheck::Opened) << size;
        EXPECT_EQ(out, content) << size;
    }
}

TEST_F(SealedFile, EveryRecipientOpensItAndNoOneElse) {
    const std::string content = Content(1000);
    std::string sealed = Seal(content, {{"01A", rep01a.pub}, {"01B", rep01b.pub}}, "01_config.adm");
    std::string out;
    EXPECT_EQ(Open(sealed, rep01a, out, "01_config.adm"), SealCheck::Opened);
    EXPECT_EQ(out, content);
    EXPECT_EQ(Open(sealed, rep01b, out, "01_config.adm"), SealCheck::Opened);
    EXPECT_EQ(out, content);
    EXPECT_EQ(Open(sealed, rep02, out, "01_config.adm"), SealCheck::NotForUs);
    // Only listed recipients can open it; the sender is not listed, so it gets NotForUs like any
    // stranger.
    EXPECT_EQ(Open(sealed, office, out, "01_config.adm"), SealCheck::NotForUs) << "not even its sender";
}

TEST_F(SealedFile, RefusesWhatItsReceiverMustNotBelieve) {
    const std::string content = Content(70000);
    const std::string good = Seal(content, {{"01A", rep01a.pub}});
    // This copy is signed by rep02 but still names matriz, so the office key in the expectation
    // fails it. claims_02 is signed by the office but names 02 as sender, which the expectation
    // does not take.
    const std::string forged_by_02 = Seal(content, {{"01A", rep01a.pub}}, "01A_20261213_104951.adm", &rep02);
    const std::string claims_02 =
        Seal(content, {{"01A", rep01a.pub}}, "01A_20261213_104951.adm", &office, "02");
    // The header is what comes before the first chunk: the total less a 64-byte signature at the
    // end and 17 bytes added to each chunk. 70000 bytes seal as chunks of 65536 and 4464, so
    // header = size - 64 - 65553 - 4481.
    const std::size_t header = good.size() - 64 - (65536 + 17) - (70000 - 65536 + 17);

    auto flip = [&](std::size_t at) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::string name;
        SealCheck expected;
    } cases[] = {
        {"a plain file", content, "01A_20261213_104951.adm", SealCheck::NotSealed},
        {"nothing", "", "01A_20261213_104951.adm", SealCheck::NotSealed},
        {"renamed on the server", good, "01A_20261213_104952.adm", SealCheck::WrongName},
        {"signed by another installation's key", forged_by_02, "01A_20261213_104951.adm",
         SealCheck::WrongSignature},
        {"claims another sender", claims_02, "01A_20261213_104951.adm", SealCheck::UnknownSender},
        {"a byte of the name", flip(11), "01A_20261213_104951.adm", SealCheck::WrongName},
        {"the version", flip(8), "01A_20261213_104951.adm", SealCheck::Damaged},
        {"a byte of the recipient's wrapped key", flip(header - 30), "01A_20261213_104951.adm",
         SealCheck::Damaged},
        {"a byte of the first chunk", flip(header + 100), "01A_20261213_104951.adm", SealCheck::Damaged},
        {"a byte of the last chunk", flip(good.size() - 80), "01A_20261213_104951.adm", SealCheck::Damaged},
        {"a byte of the signature", flip(good.size() - 1), "01A_20261213_104951.adm",
         SealCheck::WrongSignature},
        {"without its signature", good.substr(0, good.size() - 64), "01A_20261213_104951.adm",
         SealCheck::Damaged},
        {"cut after the first chunk, signature kept",
         good.substr(0, header + 65536 + 17) + good.substr(good.size() - 64), "01A_20261213_104951.adm",
         SealCheck::Damaged},
        {"cut inside the header", good.substr(0, 40), "01A_20261213_104951.adm", SealCheck::Damaged},
        {"one byte more", good + "x", "01A_20261213_104951.adm", SealCheck::Damaged},
    };
    // Every case is opened at rep01a, and Open also checks that each refusal leaves no "opened"
    // file. Cuts, a missing signature and an extra byte all come out as Damaged; only a flipped
    // signature byte or a foreign signing key give WrongSignature.
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Open(c.bytes, rep01a, out, c.name), c.expected) << c.what;
    }
}

TEST_F(SealedFile, AnotherInstallationsPayloadSignedAgainIsRefusedAndTheSequenceComesOut) {
    const std::string content = Content(70000);
    const std::string name = "01A_20261213_104951.usr";
    // Here representative 01A seals for the office, the reverse of the fixture's usual direction.
    const std::string from_01a = Seal(content, {{"matriz", office.pub}}, name, &rep01a, "01A");
    // The same payload is signed again by rep02 under 02's name and file name; the assert stops
    // the test if nothing came back.
    const std::string as_02 = ResignedAs(from_01a, "02_20261213_104951.usr", "02", rep02);
    ASSERT_FALSE(as_02.empty());

    WriteBytes("received", from_01a);
    SealedInfo info;
    SealExpectation genuine{name, "01A", &rep01a.pub, "matriz"};
    ASSERT_EQ(OpenSealedFile("received", "opened", office, genuine, &info), SealCheck::Opened);
    EXPECT_EQ(ReadBytes("opened"), content);
    EXPECT_EQ(info.version, kSealedVersion);
    // 7 is the sequence that Seal passes to SealFile.
    EXPECT_EQ(info.sequence, 7u);
    EXPECT_EQ(info.fingerprint.size(), 16u);

    std::string out;
    // The key and the name both match 02, so only the payload's own origin can make this
    // ForeignPayload.
    EXPECT_EQ(Open(as_02, office, out, "02_20261213_104951.usr", &rep02.pub, "02"),
              SealCheck::ForeignPayload);
    SealExpectation expected{"02_20261213_104951.usr", "02", &rep02.pub, "matriz"};
    EXPECT_EQ(SealCheckText(SealCheck::ForeignPayload, expected),
              "o conteúdo do arquivo foi selado por outra instalação e assinado de novo por 02");
    // Signed again under its own header by the one that sealed it, it is its own file and opens.
    EXPECT_EQ(Open(ResignedAs(from_01a, name, "01A", rep01a), office, out, name, &rep01a.pub, "01A"),
              SealCheck::Opened);
    EXPECT_EQ(out, content);
}

TEST_F(SealedFile, APreviousVersionFileStillOpensWithoutASequence) {
    const std::string content = Content(65536 + 10);
    const std::string name = "01A_20261213_104951.adm";
    // A file in the previous version's format carries no sequence, so info.sequence comes back as
    // 0.
    WriteBytes("received", PreviousVersionSealed(content, office, "matriz", {{"01A", rep01a.pub}}, name));
    SealedInfo info;
    SealExpectation expected{name, "matriz", &office.pub, "01A"};
    ASSERT_EQ(OpenSealedFile("received", "opened", rep01a, expected, &info), SealCheck::Opened);
    EXPECT_EQ(ReadBytes("opened"), content);
    EXPECT_EQ(info.version, kPreviousSealedVersion);
    EXPECT_EQ(info.sequence, 0u);
}

TEST_F(SealedFile, SenderWithoutATrustedKeyIsRefused) {
    std::string sealed = Seal("x", {{"matriz", office.pub}}, "03_20261213_104951.usr", &rep02, "03");
    WriteBytes("received", sealed);
    // A null key stands for a sender with no registered key; the open fails as UnknownSender and
    // writes no "opened".
    SealExpectation expected{"03_20261213_104951.usr", "03", nullptr, "matriz"};
    EXPECT_EQ(OpenSealedFile("received", "opened", office, expected), SealCheck::UnknownSender);
    EXPECT_EQ(SealCheckText(SealCheck::UnknownSender, expected), "não há chave cadastrada para 03");
    EXPECT_FALSE(fs::exists("opened"));
}

} // namespace
} // namespace orvan::testing
