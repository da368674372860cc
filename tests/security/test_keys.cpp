// Key pairs, the text of a public key, the trust store and password verifiers.
#include "security/keys.h"
#include "security/password.h"
#include "test_platform.h"
#include "work_folder.h"

#include <gtest/gtest.h>

namespace orvan::testing {
namespace {

namespace fs = std::filesystem;

TEST(Keys, KeyPairIsWrittenOwnerOnlyReadBackAndNeverReplaced) {
    WorkFolder folder;
    std::string error;
    EXPECT_FALSE(LoadKeyPair(error)) << "no pair yet";
    EXPECT_EQ(error, "");
    KeyPair made;
    ASSERT_TRUE(CreateKeyPair(made, error)) << error;
    if (!running_under_wine()) {
        EXPECT_TRUE(is_owner_only(std::string(kKeyFolder), true));
    }
    EXPECT_TRUE(is_owner_only(std::string(kKeyPairFile), false));
    std::optional<KeyPair> loaded = LoadKeyPair(error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->pub, made.pub);
    EXPECT_EQ(loaded->sign_secret, made.sign_secret);
    EXPECT_EQ(loaded->seal_secret, made.seal_secret);

    KeyPair other;
    EXPECT_FALSE(CreateKeyPair(other, error));
    EXPECT_EQ(LoadKeyPair(error)->pub, made.pub) << "the first pair stays";
}

TEST(Keys, KeyFileWithAPublicLineOfAnotherPairIsRefused) {
    WorkFolder folder;
    std::string error;
    KeyPair made;
    ASSERT_TRUE(CreateKeyPair(made, error)) << error;
    std::string text = ReadBytes(kKeyPairFile);
    std::string secret_line = text.substr(0, text.find('\n') + 1);
    WriteBytes(kKeyPairFile, secret_line + PublicKeyText(KeyPair::generate().pub) + "\n");
    EXPECT_FALSE(LoadKeyPair(error));
    EXPECT_NE(error, "");
}

TEST(Keys, PublicKeyTextRoundTripsAndRefusesMistypedKeys) {
    const PublicKey key = KeyPair::generate().pub;
    const std::string text = PublicKeyText(key);
    EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos) << "one word on one line";
    ASSERT_TRUE(ParsePublicKey("  " + text + "\n"));
    EXPECT_EQ(*ParsePublicKey(text), key);

    std::string changed = text;
    changed[20] = changed[20] == 'A' ? 'B' : 'A';
    const std::string cases[] = {
        changed,                         // one character mistyped: the check fails
        text.substr(0, text.size() - 1), // cut short
        text + "A",                      // too long
        text.substr(6),                  // without its prefix
        "",
    };
    for (const std::string& bad : cases) EXPECT_FALSE(ParsePublicKey(bad)) << bad;
}

TEST(Keys, PeerNames) {
    for (const char* good : {"matriz", "01", "99", "01A", "05J"}) EXPECT_TRUE(ValidPeerName(good)) << good;
    for (const char* bad : {"", "0", "00", "00A", "1A", "01K", "01a", "001", "Matriz", "01A "})
        EXPECT_FALSE(ValidPeerName(bad)) << bad;
}

TEST(Keys, TrustingANewKeyReplacesTheOldOne) {
    WorkFolder folder;
    std::string error;
    const PublicKey office = KeyPair::generate().pub, lost = KeyPair::generate().pub,
                    replacement = KeyPair::generate().pub;
    ASSERT_TRUE(TrustKey("matriz", office, error)) << error;
    ASSERT_TRUE(TrustKey("01A", lost, error)) << error;
    ASSERT_TRUE(TrustKey("01A", replacement, error)) << error;
    EXPECT_TRUE(is_owner_only(std::string(kTrustFile), false));
    TrustStore store;
    ASSERT_TRUE(LoadTrustStore(store, error)) << error;
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store.at("matriz"), office);
    EXPECT_EQ(store.at("01A"), replacement);
}

TEST(Keys, TrustFileWithABadLineIsRefusedWhole) {
    WorkFolder folder;
    fs::create_directory(kKeyFolder);
    const std::string key = PublicKeyText(KeyPair::generate().pub);
    for (const std::string& line :
         std::vector<std::string>{"01A", "01A orvan1:xyz", "7 " + key, "01A " + key + " extra"}) {
        WriteBytes(kTrustFile, "02 " + key + "\n" + line + "\n");
        TrustStore store;
        std::string error;
        EXPECT_FALSE(LoadTrustStore(store, error)) << line;
        EXPECT_NE(error.find("linha 2"), std::string::npos) << error;
        EXPECT_TRUE(store.empty());
    }
}

TEST(Password, VerifierFitsTheFieldAndChecksThePassword) {
    const std::string verifier = PasswordVerifier("segredo");
    ASSERT_EQ(verifier.size(), kPasswordVerifierChars);
    EXPECT_EQ(verifier.find("segredo"), std::string::npos);
    EXPECT_NE(PasswordVerifier("segredo"), verifier) << "a fresh salt every time";
    EXPECT_TRUE(PasswordMatches(verifier, "segredo"));
    EXPECT_TRUE(PasswordMatches(verifier, "segredo       ")) << "the stored form is blank-padded";
    EXPECT_FALSE(PasswordMatches(verifier, "Segredo"));
    EXPECT_FALSE(PasswordMatches(verifier, ""));
    EXPECT_FALSE(PasswordMatches("segredo", "segredo")) << "a password in clear is no verifier";
    std::string changed = verifier;
    changed[15] = changed[15] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(PasswordMatches(changed, "segredo"));
}

} // namespace
} // namespace orvan::testing
