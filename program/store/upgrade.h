// The structure-upgrade facility: each table is registered once per process with its label, prefix and
// structure version, the defaults that fields new in that version get, and the former names of renamed
// fields. A table on disk written under an older structure is found out of date when it is opened (error
// 47) and converted on request: every field whose name, or former name, matches a column of the old table
// keeps its values; new fields get their registered default, or zero and blanks.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::store {

struct Registration {
    std::string label;  // "clientes"
    std::string prefix; // "CLI"
    int version = 0;
    // Defaults of new fields: field name (without prefix, upper case) -> value as text. A value of
    // kNumbered numbers the converted records 1, 2, 3 ... in their physical order.
    std::map<std::string, std::string> defaults;
    // Former names: field name -> the name it had before (both without prefix, upper case).
    std::map<std::string, std::string> former_names;

    // A field named "CLI:ATIVO" or "ATIVO" that is new in this version gets this value.
    Registration& set_if_new(std::string_view field, std::string_view value);
    // The field was formerly named so ("vdicom:id_venda" formerly "vdicom:id").
    Registration& alternate_field_name(std::string_view field, std::string_view former);
};

inline constexpr std::string_view kNumbered = "#numbered";

class UpgradeRegistry {
  public:
    static UpgradeRegistry& instance();

    // Registers (or registers again, replacing) a table under its label.
    Registration& using_file(std::string_view label, std::string_view prefix, int version);
    // The registration of a label (case-insensitive), or null.
    const Registration* find(std::string_view label) const;
    void clear();

  private:
    std::vector<Registration> registrations_;
};

} // namespace orvan::store
