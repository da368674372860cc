// The two INI-style settings files in the start folder, read one value at a time and never written:
// orvan.cfg ([Orvan] Empresa: the company number) and tandro.cfg ([Configuração] DataBase, Servidor,
// Usuário, Senha: the head office's database).
#pragma once

#include <string>
#include <string_view>

namespace orvan {

inline constexpr const char* kOrvanCfg = "orvan.cfg";
inline constexpr const char* kTandroCfg = "tandro.cfg";

// The value of `key` in `[section]` of the file, without surrounding blanks; `fallback` when the file,
// the section or the key is missing. Section and key names match without regard to case. The file may
// be Windows-1252 or UTF-8; the value comes back as UTF-8.
std::string ReadSetting(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view fallback);

// The company number: orvan.cfg [Orvan] Empresa as an integer, 1 when missing; a value that is not a
// number reads as its leading digits (0 when there are none).
int ReadCompanyNumber();

} // namespace orvan
