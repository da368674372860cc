// The password check of a secure network. The head office's settings file for a representative carries,
// in place of the password, a verifier: a salted Argon2id hash that lets the installation check the
// password its user typed without the file ever holding the password itself.
//
// The verifier fills the 20 characters the password field has, so the settings table keeps its layout:
//
//     "$" + base64url(salt seed, 6 bytes) + base64url(hash, 8 bytes)      (1 + 8 + 11 = 20 characters)
//
// The 16-byte salt Argon2id takes is the BLAKE2b hash of the random seed; the hash is the first 8 bytes of
// Argon2id (libsodium's interactive limits) of the password's 20 stored bytes (blank-padded).
#pragma once

#include <string>
#include <string_view>

namespace orvan {

inline constexpr std::size_t kPasswordVerifierChars = 20;

// A new verifier of the password (a fresh salt every time); empty when the hash could not be computed.
std::string PasswordVerifier(std::string_view stored_password);

// Whether the password matches the verifier; false for a verifier that is no verifier.
bool PasswordMatches(std::string_view verifier, std::string_view stored_password);

} // namespace orvan
