// The head office's records of its representatives: their installation points, reading them, and adding or
// changing one with the configuration window's rules.
#include "settings/representatives.h"
#include "common/text.h"
#include "cp1252.h"
#include "settings/config.h"

#include <algorithm>
#include <cctype>

namespace orvan {

using tables::Representative;

// Only the first character of ULT_PONTO_INSTALACAO counts, upper-cased, so "c" and "C" both give
// "A", "B", "C". A blank field or a non-letter gives the single entry "", one installation, and
// never an empty list.
std::vector<std::string> InstallationPoints(const Representative& rep) {
    const std::string_view points = rep.ULT_PONTO_INSTALACAO.view();
    // An empty field becomes a space, which fails the letter test below and so takes the
    // single-installation return.
    const char last =
        points.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(points[0])));
    if (last < 'A' || last > 'Z') return {""};
    std::vector<std::string> letters;
    // The loop includes `last` itself: for "D" it yields four one-letter strings, "A" to "D".
    for (char letter = 'A'; letter <= last; ++letter) letters.emplace_back(1, letter);
    return letters;
}

// Walks the table until next() returns anything but kOk, so a read error part-way ends the list
// with the records read so far.
std::vector<Representative> ReadRepresentatives(store::Table& table) {
    std::vector<Representative> reps;
    // Physical order follows storage rather than an index, which is why the records are sorted by
    // ID afterwards.
    table.set_physical();
    while (table.next() == store::kOk) reps.push_back(table.rec<Representative>());
    // The stable sort keeps records that share an ID in their physical order.
    std::stable_sort(reps.begin(), reps.end(),
                     [](const Representative& a, const Representative& b) { return a.ID < b.ID; });
    return reps;
}

namespace {

// A character that a line of a box, of the log or of a listing would not show as itself: a control
// character, or "|", which the boxes take for a line break.
bool HasUnshowable(std::string_view text) {
    // Bytes of 0x80 and above pass, so the UTF-8 bytes of accented letters are not taken for
    // control characters.
    return std::any_of(text.begin(), text.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '|';
    });
}

} // namespace

// Collects every problem instead of stopping at the first, so all of them can be shown together.
// Within the name and within the password only the first failing test is reported, in the order
// blank, length, encoding, showable.
std::vector<std::string> RepresentativeChangeProblems(const RepresentativeChange& change, bool adding) {
    std::vector<std::string> problems;
    if (!RepresentativeNumberValid(change.id))
        problems.push_back("ID Representante: um número de 1 a 99 (--id N).");
    // A change without a name keeps the stored one, so only an add must give one.
    if (change.name) {
        const std::string& name = *change.name;
        // Trailing blanks are ignored here, so a name made only of spaces counts as blank.
        if (TrimRight(name).empty()) problems.push_back("Nome: não pode ficar em branco (--name).");
        else if (CharCount(name) > kRepresentativeNameChars)
            problems.push_back("Nome: no máximo " + std::to_string(kRepresentativeNameChars) +
                               " caracteres.");
        else if (!FitsWindows1252(name))
            problems.push_back("Nome: tem caracteres que o Windows-1252 não representa.");
        else if (HasUnshowable(name))
            problems.push_back("Nome: não pode ter \"|\", quebras de linha nem caracteres de controle.");
    } else if (adding) {
        // Reached only when adding without a name; a change that omits the name is valid.
        problems.push_back("Nome: é preciso dar o nome do representante (--name).");
    }
    // An empty point is allowed and means a single installation; only a non-empty one is checked
    // by InstallationPointValid.
    if (change.last_point && !change.last_point->empty() && !InstallationPointValid(*change.last_point))
        problems.push_back(std::string("Pontos de instalação: ") + kPointMessage);
    if (change.password) {
        // The representative's user types this password into its configuration window, which stores it
        // in Windows-1252 and pads it to 20 characters; the run compares the two exactly.
        const std::string& password = *change.password;
        // Blankness of the password is judged by UserPasswordGiven, not by trimming as for the
        // name.
        if (!UserPasswordGiven(password))
            problems.push_back("Senha do usuário: não pode ficar em branco (--password-file).");
        else if (CharCount(password) > kUserPasswordChars)
            problems.push_back("Senha do usuário: no máximo " + std::to_string(kUserPasswordChars) +
                               " caracteres.");
        else if (!FitsWindows1252(password))
            problems.push_back("Senha do usuário: tem caracteres que o Windows-1252 não representa.");
    } else if (adding) {
        // As with the name, only an add requires a password.
        problems.push_back("Senha do usuário: é preciso dar a senha do representante (--password-file).");
    }
    return problems;
}

namespace {

// Callers are to have an empty RepresentativeChangeProblems first: the conversions to Windows-1252
// and the narrowing of ID rely on those checks.
void ApplyChange(const RepresentativeChange& change, Representative& rep) {
    // The ID is always written, given or not; 1 to 99 fits the byte.
    rep.ID = static_cast<uint8_t>(change.id);
    // Only the fields the change gives are written; the rest keep what the buffer already holds.
    if (change.name) rep.NOME = utf8_to_cp1252(*change.name);
    if (change.enabled) rep.LIB_COMUNICA = *change.enabled ? 1 : 0;
    if (change.last_point) rep.ULT_PONTO_INSTALACAO = *change.last_point;
    if (change.password) rep.SENHA = utf8_to_cp1252(*change.password);
}

} // namespace

// Works on the table's own record buffer, so add() stores exactly what ApplyChange left in it.
int AddRepresentative(store::Table& table, const RepresentativeChange& change) {
    // clear() blanks the buffer first, so fields the change does not give start blank, apart from
    // the two defaults set next.
    table.clear();
    Representative& rep = table.rec<Representative>();
    // Set before ApplyChange so that a given `enabled` overrides it, while CD_PRECO stays 2
    // whatever the change says.
    rep.LIB_COMUNICA = 1;
    rep.CD_PRECO = 2;
    ApplyChange(change, rep);
    return table.add();
}

// Loads the stored record by its key before applying the change, so fields not given keep their
// stored values.
int ChangeRepresentative(store::Table& table, const RepresentativeChange& change) {
    table.clear();
    table.rec<Representative>().ID = static_cast<uint8_t>(change.id);
    // A nonzero code from get() returns before anything is written.
    if (int code = table.get(Representative::KEYID)) return code;
    ApplyChange(change, table.rec<Representative>());
    return table.update();
}

} // namespace orvan
