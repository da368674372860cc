// The sequence store of sealed files: what a sender seals only grows, and a receiver takes a file only when
// it is newer than the last one it accepted from that sender on that track.
#include "security/sequences.h"
#include "work_folder.h"

#include <gtest/gtest.h>

namespace orvan::testing {
namespace {

TEST(Sequences, SealedSequencesGrowEvenWhenTheClockGoesBackAndSurviveTheFile) {
    WorkFolder folder;
    std::string error;
    // A sealed sequence is the clock value given, or one more than the last one taken when the
    // clock is not greater: after 5000, a clock of 4000 gives 5001, 5001 gives 5002, and 9000 is
    // taken as it is.
    std::optional<uint64_t> first = TakeSealSequence(5000, error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(*first, 5000u);
    EXPECT_EQ(TakeSealSequence(4000, error), 5001u) << "a clock set back";
    EXPECT_EQ(TakeSealSequence(5001, error), 5002u) << "the same microsecond";
    EXPECT_EQ(TakeSealSequence(9000, error), 9000u);

    // Accepted seals are keyed by sender and track joined by a space, as the lookup of "matriz
    // pacote" below shows, and each keeps its sequence and fingerprint.
    ASSERT_TRUE(RecordAcceptedSeal(SequenceTrack("matriz", "pacote"), {1234, "00aa11bb22cc33dd"}, error))
        << error;
    Sequences read;
    ASSERT_TRUE(LoadSequences(read, error)) << error;
    EXPECT_EQ(read.last_sealed, 9000u);
    EXPECT_EQ(read.accepted.at("matriz pacote"), (AcceptedSeal{1234, "00aa11bb22cc33dd"}));
    EXPECT_EQ(read.accepted.size(), 1u);

    // A line whose sequence is not a number makes the whole file unreadable. After that, taking a
    // sequence fails too, rather than starting again from the clock.
    WriteBytes(std::string(kSequenceFile), "aceito matriz pacote doze x\n");
    EXPECT_FALSE(LoadSequences(read, error));
    EXPECT_EQ(error, "chaves/sequencias, linha 1: não foi entendida");
    EXPECT_FALSE(TakeSealSequence(10000, error)) << "a sequence is never taken blind";
}

TEST(Sequences, OnlyANewerFileOrTheBaselinePasses) {
    Sequences store;
    // This is the baseline of the pacote track, sequence 100 with its fingerprint; the config
    // track has none.
    store.accepted["matriz pacote"] = {100, "aaaaaaaaaaaaaaaa"};
    const std::string older =
        "o arquivo é uma cópia antiga: matriz já enviou um arquivo mais recente, aceito antes";
    const std::string again = "o arquivo já foi recebido antes e foi enviado de novo";
    const std::string previous =
        "o arquivo foi selado pela versão anterior do programa, e matriz já envia arquivos da versão atual";
    struct Case {
        const char* what;
        std::string track;
        uint8_t version;
        uint64_t sequence;
        const char* fingerprint;
        bool same_again;
        std::optional<std::string> reason;
    } cases[] = {
        {"newer", "matriz pacote", kSealedVersion, 101, "bbbbbbbbbbbbbbbb", false, std::nullopt},
        {"older", "matriz pacote", kSealedVersion, 99, "bbbbbbbbbbbbbbbb", false, older},
        {"the last one again", "matriz pacote", kSealedVersion, 100, "aaaaaaaaaaaaaaaa", false, again},
        {"the last settings file again", "matriz pacote", kSealedVersion, 100, "aaaaaaaaaaaaaaaa", true,
         std::nullopt},
        {"another file with the last sequence", "matriz pacote", kSealedVersion, 100, "bbbbbbbbbbbbbbbb",
         true, older},
        {"the previous version after the baseline", "matriz pacote", kPreviousSealedVersion, 0, "cc", false,
         previous},
        {"the first of a track sets the baseline", "matriz config", kSealedVersion, 1, "dd", false,
         std::nullopt},
        {"the previous version before any baseline", "matriz config", kPreviousSealedVersion, 0, "cc", false,
         std::nullopt},
    };
    // A file passes only with a greater sequence, or with the same sequence and fingerprint when
    // same_again allows it. A previous-version file, with sequence 0, passes only on a track that
    // has no baseline. Each refusal gives one of the reason texts above.
    for (const Case& c : cases) {
        const SealedInfo info{c.version, c.sequence, c.fingerprint};
        EXPECT_EQ(StaleSealReason(store, c.track, "matriz", info, c.same_again), c.reason) << c.what;
    }
}

} // namespace
} // namespace orvan::testing
