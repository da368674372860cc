// The head office's key rotation: a new key pair announced in a file signed by the old one, so that the
// installations that trust the old key move to the new one on their next run, without anyone typing a key.
//
// The announcement is a chain, kept whole at the head office in chaves/rotacao and uploaded to the server
// as "matriz.chave" at every run. It is text, one line each:
//
//     orvan-rotacao 1
//     orvan1:<the first key>
//     orvan1:<the next key> <base64url of the Ed25519 signature of the link>
//     ...
//
// Link i (from 1) is signed by the key before it, over "orvan-rotacao 1\n<i>\n<key i-1>\n<key i>\n". An
// installation finds the key it trusts in the chain and follows the links after it, each checked against
// the key it has just reached: only the holder of a trusted key can extend the chain beyond it. An older
// chain uploaded again ends at or before the trusted key and moves nothing; a chain that does not hold the
// trusted key, or a link that fails, is refused and changes nothing.
//
// The old pair stays as chaves/instalacao.anterior, so the head office still opens what installations
// sealed to the old key before they moved. The new pair is written to chaves/instalacao.nova before the
// chain names it; a rotation cut short is finished, or undone, by FinishKeyRotation.
#pragma once

#include "security/keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

inline constexpr std::string_view kRotationFile = "chaves/rotacao";
inline constexpr std::string_view kPreviousKeyPairFile = "chaves/instalacao.anterior";
inline constexpr std::string_view kNextKeyPairFile = "chaves/instalacao.nova";
// The chain's name on the server.
inline constexpr const char* kRotationServerName = "matriz.chave";
// The largest chain taken from the server (a link is some 190 bytes).
inline constexpr uint64_t kMaxRotationBytes = 64 * 1024;

// Replaces this installation's key pair with a new one, announced in chaves/rotacao, signed by the old
// pair; `made` gets the new pair. False with `error` when there is no pair to rotate or a file cannot be
// written (the old pair then stays in use).
bool RotateKeyPair(KeyPair& made, std::string& error);

// Finishes a rotation that was cut short: a new pair the chain names becomes the pair in use; one it does
// not name is dropped. False with `error` when a file cannot be read or written.
bool FinishKeyRotation(std::string& error);

enum class RotationCheck {
    Moved,     // the chain leads from the trusted key to `newest`
    Current,   // the trusted key is the chain's last: nothing to do
    NotSigned, // the chain does not hold the trusted key, or a link after it fails its signature
    Damaged,   // not a chain
};

// Follows the chain `text` from `trusted`.
RotationCheck FollowKeyRotation(std::string_view text, const PublicKey& trusted, PublicKey& newest);

// The reason for a log line: "não está assinado pela chave cadastrada da matriz", ...
std::string RotationCheckText(RotationCheck check);

} // namespace orvan
