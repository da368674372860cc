// Key pairs, the text of a public key, the trust store and password verifiers.
#include "security/key_rotation.h"
#include "security/keys.h"
#include "security/password.h"
#include "security/secure_network.h"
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

// A head office that rotates twice: the chain leads an installation from any key of it to the newest;
// an older chain replayed, a chain that does not hold the trusted key, a link signed by another key, and a
// text that is no chain move nothing.
TEST(KeyRotation, TheChainLeadsOnlyFromTheTrustedKeyForward) {
    WorkFolder folder;
    std::string error;
    KeyPair first, second, third;
    ASSERT_TRUE(CreateKeyPair(first, error)) << error;
    ASSERT_TRUE(RotateKeyPair(second, error)) << error;
    const std::string older_chain = ReadBytes(kRotationFile);
    ASSERT_TRUE(RotateKeyPair(third, error)) << error;
    const std::string chain = ReadBytes(kRotationFile);
    EXPECT_EQ(LoadKeyPair(error)->pub, third.pub) << "the newest pair is in use";
    EXPECT_EQ(LoadKeyPairFile(kPreviousKeyPairFile, error)->pub, second.pub) << "the one before it is kept";
    EXPECT_FALSE(std::filesystem::exists(kNextKeyPairFile));

    // Another installation's key signs a link after the first key, as one holding its keys would.
    const KeyPair intruder = KeyPair::generate();
    std::string forged = chain.substr(0, chain.find('\n', chain.find('\n') + 1) + 1);
    std::filesystem::remove(kKeyPairFile);
    std::filesystem::remove(kRotationFile);
    ASSERT_TRUE(WriteKeyPairFile(kKeyPairFile, intruder, false, error)) << error;
    KeyPair planted;
    ASSERT_TRUE(RotateKeyPair(planted, error)) << error;
    const std::string intruders = ReadBytes(kRotationFile);
    forged += intruders.substr(intruders.find('\n', intruders.find('\n') + 1) + 1); // its link, after ours

    struct Case {
        std::string text;
        PublicKey trusted;
        RotationCheck check;
        PublicKey newest; // where it leads; the trusted key when nothing moves
    } cases[] = {
        {chain, first.pub, RotationCheck::Moved, third.pub},
        {chain, second.pub, RotationCheck::Moved, third.pub},
        {chain, third.pub, RotationCheck::Current, third.pub},
        {older_chain, third.pub, RotationCheck::NotSigned,
         third.pub},                                                // replayed: the newest key is not in it
        {older_chain, first.pub, RotationCheck::Moved, second.pub}, // as far as that chain went
        {chain, intruder.pub, RotationCheck::NotSigned, intruder.pub}, // another network's key
        {forged, first.pub, RotationCheck::NotSigned, first.pub},      // a link the trusted key did not sign
        {"orvan-rotacao 1\n", first.pub, RotationCheck::Damaged, first.pub},
        {chain.substr(0, chain.size() - 5), first.pub, RotationCheck::Damaged, first.pub},
        {"", first.pub, RotationCheck::Damaged, first.pub},
    };
    for (const Case& c : cases) {
        PublicKey newest = c.trusted;
        EXPECT_EQ(FollowKeyRotation(c.text, c.trusted, newest), c.check) << c.text;
        EXPECT_EQ(newest, c.newest) << c.text;
    }
}

// A rotation cut short: a new pair that the chain already names becomes the pair in use; one it does not
// name is dropped and the old pair stays.
TEST(KeyRotation, ARotationCutShortIsFinishedOrUndone) {
    WorkFolder folder;
    std::string error;
    KeyPair old, made;
    ASSERT_TRUE(CreateKeyPair(old, error)) << error;
    ASSERT_TRUE(RotateKeyPair(made, error)) << error;
    // As if killed before the pair in use was replaced.
    ASSERT_TRUE(WriteKeyPairFile(kNextKeyPairFile, made, false, error)) << error;
    ASSERT_TRUE(WriteKeyPairFile(kKeyPairFile, old, true, error)) << error;
    SecureNetwork network;
    ASSERT_TRUE(LoadSecureNetwork(true, network, error)) << error;
    EXPECT_EQ(network.own->pub, made.pub);
    EXPECT_EQ(network.previous->pub, old.pub);
    EXPECT_FALSE(std::filesystem::exists(kNextKeyPairFile));

    // As if killed before the chain named the new pair.
    ASSERT_TRUE(WriteKeyPairFile(kNextKeyPairFile, KeyPair::generate(), false, error)) << error;
    ASSERT_TRUE(LoadSecureNetwork(true, network, error)) << error;
    EXPECT_EQ(network.own->pub, made.pub);
    EXPECT_FALSE(std::filesystem::exists(kNextKeyPairFile));
}

// Secure mode never fails open: a trust store that names a peer without a pair of this installation's own
// is refused, at a head office and at a representative's installation alike; a revoked key is no longer
// trusted, even when a revocation cut short left it in the trust store.
TEST(SecureNetworkKeys, AMissingPairWithPeersIsRefusedAndARevokedKeyIsNotTrusted) {
    WorkFolder folder;
    std::string error;
    const PublicKey peer = KeyPair::generate().pub;
    ASSERT_TRUE(TrustKey("01A", peer, error)) << error;
    for (bool head_office : {true, false}) {
        SecureNetwork network;
        EXPECT_FALSE(LoadSecureNetwork(head_office, network, error));
        EXPECT_NE(error.find("keys init"), std::string::npos) << error;
    }
    KeyPair own;
    ASSERT_TRUE(CreateKeyPair(own, error)) << error;
    PublicKey revoked;
    ASSERT_TRUE(RevokeKey("01A", revoked, error)) << error;
    EXPECT_EQ(revoked, peer);
    ASSERT_TRUE(TrustKey("01A", peer, error)) << error; // as a revocation cut short between its files
    SecureNetwork network;
    ASSERT_TRUE(LoadSecureNetwork(true, network, error)) << error;
    EXPECT_TRUE(network.active);
    EXPECT_EQ(network.key_of("01A"), nullptr);
    EXPECT_TRUE(network.revoked_name("01A"));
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
