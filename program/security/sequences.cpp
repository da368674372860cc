// The sequence store of sealed files (the rules are in sequences.h).
#include "security/sequences.h"
#include "security/keys.h"
#include "security/owner_file.h"

#include <charconv>
#include <chrono>
#include <sstream>
#include <vector>

namespace orvan {

namespace {

// Accepts only text that is wholly a decimal number: "12x" stops at the x and fails, and a value
// beyond uint64_t gives an out-of-range error and fails too.
bool ParseNumber(std::string_view text, uint64_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// Splits on single spaces only, so runs of spaces yield no empty words: "aceito  matriz pacote 5
// ab" gives five words, while tabs stay inside a word.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        std::size_t end = line.find(' ');
        words.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return words;
}

// A last_sealed of 0 writes no "selado" line, which LoadSequences reads back as 0 again. Every
// call rewrites the whole file from `sequences`.
bool SaveSequences(const Sequences& sequences, std::string& error) {
    std::string text = "# Sequências dos arquivos selados: o último selado aqui e o último aceito de cada "
                       "remetente (não editar)\n";
    if (sequences.last_sealed != 0) text += "selado " + std::to_string(sequences.last_sealed) + "\n";
    for (const auto& [track, seal] : sequences.accepted)
        text += "aceito " + track + " " + std::to_string(seal.sequence) + " " + seal.fingerprint + "\n";
    return CreateOwnerFolder(std::string(kKeyFolder), error) &&
           WriteOwnerFile(std::string(kSequenceFile), text, true, error);
}

} // namespace

// Joins with a space, "matriz" and "pacote" giving "matriz pacote", so LoadSequences can rebuild
// the key from words 1 and 2 of an "aceito" line.
std::string SequenceTrack(std::string_view sender, std::string_view kind) {
    return std::string(sender) + " " + std::string(kind);
}

// Cleared first, so a failed read never leaves entries from an earlier load. A single line that is
// neither a comment nor one of the two known forms rejects the whole file instead of being
// skipped.
bool LoadSequences(Sequences& sequences, std::string& error) {
    sequences = Sequences{};
    error.clear();
    std::string text;
    if (!ReadSmallFile(std::string(kSequenceFile), text, error)) return false;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string_view> words = Words(line);
        uint64_t value = 0;
        bool read = false;
        if (words.size() == 2 && words[0] == "selado" && ParseNumber(words[1], value)) {
            sequences.last_sealed = value;
            read = true;
        } else if (words.size() == 5 && words[0] == "aceito" && ParseNumber(words[3], value)) {
            sequences.accepted[SequenceTrack(words[1], words[2])] = {value, std::string(words[4])};
            read = true;
        }
        if (!read) {
            error = std::string(kSequenceFile) + ", linha " + std::to_string(number) + ": não foi entendida";
            sequences = Sequences{};
            return false;
        }
    }
    return true;
}

// With last_sealed 1000, a clock at 900 gives 1001 and a clock at 2000 gives 2000. The value is
// saved before it is returned, so it is never handed out twice.
std::optional<uint64_t> TakeSealSequence(uint64_t now_us, std::string& error) {
    Sequences sequences;
    if (!LoadSequences(sequences, error)) return std::nullopt;
    const uint64_t next = now_us > sequences.last_sealed ? now_us : sequences.last_sealed + 1;
    sequences.last_sealed = next;
    if (!SaveSequences(sequences, error)) return std::nullopt;
    return next;
}

// Reloads the file first so the last_sealed value and the other tracks' entries are written back
// unchanged.
bool RecordAcceptedSeal(const std::string& track, const AcceptedSeal& seal, std::string& error) {
    Sequences sequences;
    if (!LoadSequences(sequences, error)) return false;
    sequences.accepted[track] = seal;
    return SaveSequences(sequences, error);
}

// The checks run in order: a track with no entry passes any version; after that, a version 1 file
// is refused. A higher sequence passes. With 500/"ab" accepted, 500/"ab" passes only when
// same_again is set, while 499, or 500 with another fingerprint, counts as an old copy.
std::optional<std::string> StaleSealReason(const Sequences& sequences, const std::string& track,
                                           std::string_view sender, const SealedInfo& info, bool same_again) {
    auto last = sequences.accepted.find(track);
    if (last == sequences.accepted.end()) return std::nullopt; // the baseline
    const std::string from(sender);
    if (info.version != kSealedVersion)
        return "o arquivo foi selado pela versão anterior do programa, e " + from +
               " já envia arquivos da versão atual";
    const AcceptedSeal& accepted = last->second;
    if (info.sequence > accepted.sequence) return std::nullopt;
    if (info.sequence == accepted.sequence && info.fingerprint == accepted.fingerprint)
        return same_again
                   ? std::nullopt
                   : std::optional<std::string>("o arquivo já foi recebido antes e foi enviado de novo");
    return "o arquivo é uma cópia antiga: " + from + " já enviou um arquivo mais recente, aceito antes";
}

uint64_t SealClockNow() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace orvan
