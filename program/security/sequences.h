// The sequences of sealed files: what keeps a genuine file that was copied from the server from being
// uploaded again later to roll an installation back.
//
// Every file an installation seals carries its sequence, under its signature: the time of sealing in
// microseconds since 1970 (UTC), or one more than the last sequence it sealed when that is higher (a
// clock set back, two files in the same microsecond), so that a sender's sequences only grow. The last one
// sealed is stored before the file is sealed: a run killed after it skips a sequence, which harms nothing.
//
// Each receiver keeps, per sender and kind of file (a track: "matriz pacote", "matriz config", "01A
// pacote"), the sequence and the fingerprint of the last file it accepted. A file at or below it is a copy
// sent again and is not loaded. Packages and settings files are separate tracks: the head office seals a
// representative's settings file before its package at every run, but the settings file on the server is
// replaced at each run while the packages wait to be taken, so a representative that takes two runs'
// packages has seen the later settings file before the earlier package.
//
// File: chaves/sequencias (owner only), rewritten whole under another name and renamed over the old one:
//
//     selado 1765620000123456
//     aceito matriz pacote 1765620000123456 0123456789abcdef
//
// It is made on first use; an installation of the previous version has none, and its first file of the
// current version from each sender sets the baseline.
#pragma once

#include "security/sealed_file.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

inline constexpr std::string_view kSequenceFile = "chaves/sequencias";

// The last file accepted on a track.
struct AcceptedSeal {
    uint64_t sequence = 0;
    std::string fingerprint; // of its signature (SealedInfo::fingerprint)
    bool operator==(const AcceptedSeal&) const = default;
};

// What chaves/sequencias holds.
struct Sequences {
    uint64_t last_sealed = 0;                     // the last sequence this installation sealed
    std::map<std::string, AcceptedSeal> accepted; // by track
};

// The track of files of `kind` ("pacote", "config") from `sender`.
std::string SequenceTrack(std::string_view sender, std::string_view kind);

// Reads chaves/sequencias; empty when there is none. False with `error` when it cannot be read or a line is
// not one of its own.
bool LoadSequences(Sequences& sequences, std::string& error);

// Takes the sequence of the next file this installation seals, `now_us` (microseconds since 1970) unless
// the last one sealed is as high, and stores it. Nothing, with `error`, when it cannot be stored.
std::optional<uint64_t> TakeSealSequence(uint64_t now_us, std::string& error);

// Stores `seal` as the last file accepted on `track`. False with `error` when it cannot be written.
bool RecordAcceptedSeal(const std::string& track, const AcceptedSeal& seal, std::string& error);

// Why a file opened with `info` from `sender` on `track` must not be loaded, for the box that keeps it
// aside; nothing when it may be. A file of the previous version passes only while the track has no
// accepted file. `same_again` lets the very file accepted last pass again (the settings file, which stays
// on the server and is read at every run).
std::optional<std::string> StaleSealReason(const Sequences& sequences, const std::string& track,
                                           std::string_view sender, const SealedInfo& info, bool same_again);

// The current time in microseconds since 1970.
uint64_t SealClockNow();

} // namespace orvan
