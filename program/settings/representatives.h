// The head office's records of its representatives (dados/represen.tps, one record per representative):
// reading them, their installation points, and adding or changing one with the rules the configuration
// window applies to the same values, since each representative types its number, point and password into
// its own window.
#pragma once

#include "layouts.h"
#include "table.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The representative's name (NOME) holds at most 50 characters.
inline constexpr size_t kRepresentativeNameChars = 50;

// The installation points of a representative: "" for a single installation (ULT_PONTO_INSTALACAO blank),
// else one letter per point from "A" up to the first character of ULT_PONTO_INSTALACAO ("B": "A" and "B").
// A first character that is no letter names no point: the representative has one installation.
std::vector<std::string> InstallationPoints(const tables::Representative& rep);

// Every record of the open table, by number.
std::vector<tables::Representative> ReadRepresentatives(store::Table& table);

// What an add or a change sets; what is not given stays as it is (an add starts from a blank record).
struct RepresentativeChange {
    int id = 0;                            // ID, 1 to 99
    std::optional<std::string> name;       // NOME (UTF-8)
    std::optional<bool> enabled;           // LIB_COMUNICA: takes part in the exchange
    std::optional<std::string> last_point; // ULT_PONTO_INSTALACAO: "" a single installation, "A" to "J"
    std::optional<std::string> password;   // SENHA (UTF-8), the password its installation's user types
};

// One line for each value the change may not store, in the order of the fields; empty when it may be
// stored. An add needs a name and a password.
std::vector<std::string> RepresentativeChangeProblems(const RepresentativeChange& change, bool adding);

// Adds the representative as a new record: the change's values, communication enabled unless the change
// says otherwise, price code 2 as every new record of the program gets. The store's error code: 0, or
// kDuplicateKey when the number is taken.
int AddRepresentative(store::Table& table, const RepresentativeChange& change);

// Applies the change to the record of its number, keeping every other field. The store's error code: 0,
// or kRecordNotFound when there is no such representative.
int ChangeRepresentative(store::Table& table, const RepresentativeChange& change);

} // namespace orvan
