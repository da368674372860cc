// The configuration window's data and rules: the fields it edits in the settings record vestocfg, the
// installation point's range, the order of the checks of "&Ok", and the loading and storing of the fields.
// Shared by the Qt window and by orvancom-cli config.
#pragma once

#include "common/user_interface.h"
#include "services/ftp_session.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The fields the window edits, as typed (UTF-8).
struct ConfigForm {
    int representative = 0;     // ID_REPRESENTANTE, 0 to 99, shown with two digits
    bool administrator = false; // ADMINISTRADOR: "Administrador do sistema"
    std::string point;          // PONTO_INSTALACAO, one character
    std::string ftp_server;     // FTP_SERVER, at most 39 characters
    std::string ftp_user;       // FTP_USER, at most 19 characters, may stay empty
    std::string ftp_password;   // FTP_SENHA, at most 19 characters
    std::string user_password;  // SENHA_USUARIO, at most 20 characters
    // Explicit TLS to the FTP server and the authorities that sign its certificate (dados/conexao.cfg):
    // a new configuration tries TLS, one from before TLS stays as it was, without.
    FtpTls tls{FtpTlsMode::Try, {}};
};

// The entry widths of the window.
inline constexpr int kFtpServerChars = 39;
inline constexpr int kFtpUserChars = 19;
inline constexpr int kFtpPasswordChars = 19;
inline constexpr int kUserPasswordChars = 20;
// The head office's data folder (PASTA_DADOS), which the window does not show.
inline constexpr int kDataFolderChars = 199;

// The controls the checks of "&Ok" send the focus to, numbered in the window's tab order.
enum class ConfigControl {
    None = 0,
    RepresentativeNumber = 2,
    FtpServer = 7,
    FtpUser = 9,
    FtpPassword = 11,
    UserPassword = 12,
    // The connection's security, after the window's own controls.
    TlsMode = 20,
    CaFile = 21,
};

// The rules of single fields, which the head office's records of its representatives (represen.tps) follow
// too, since a representative types the same values into its own window.
// A representative's number: 1 to 99, the two digits of every file name of it.
bool RepresentativeNumberValid(int number);
// The user's password: not all blanks (its width, kUserPasswordChars, is the entry's).
bool UserPasswordGiven(std::string_view password);

// The checks of "&Ok" in their order; the first failing one names the control to focus, None when all
// pass: a representative needs a number, then a server, an FTP password and a user password that is not
// all blanks. The FTP user may stay empty.
ConfigControl FirstFailingCheck(const ConfigForm& form);

// A value the run could not use, with the control it belongs to and the line that explains it.
struct ConfigRefusal {
    ConfigControl control;
    std::string text; // "Servidor FTP: ...", as the box and orvancom-cli show it
};

// The values that pass the checks of "&Ok" but that the run could not use, in the window's order; empty
// when there is none. The server must be a host name or address, with ":PORT" from 1 to 65535 when
// given: a "@" (a user put in the server's place), a "/", blanks or other characters a host name cannot
// hold would make another address of it, and port 99999 names no port. The FTP user and password go to the
// server as command lines, so a line break in them would end the command early. An empty server is left
// to FirstFailingCheck. A CA file, when named, must be a readable PEM file holding a certificate (a path
// without line breaks).
std::vector<ConfigRefusal> RefusedValues(const ConfigForm& form);

// The installation point must be one character from "A" to "J" (upper case).
bool InstallationPointValid(std::string_view point);
inline constexpr const char* kPointMessage = "Ponto de Instalação tem que estar entre \"A\" e \"J\"!";

// Loads the first record of vestocfg and the TLS settings into the form; clears the form and returns false
// when there is no record (the TLS settings are then a stored file's, else a new configuration's). An
// installation with a record and no TLS settings connects without TLS, as it did before TLS existed.
bool LoadConfigForm(ConfigForm& form);

// Stores the form as the settings record: a head office gets representative 0; an existing record is
// overwritten (its other fields kept), else a new one is added with price code 2. `data_folder` (UTF-8),
// when given, becomes the head office's data folder PASTA_DADOS in the same write; without it the stored
// folder stays; the settings file is kept readable by its owner only. Then the TLS settings are written to
// dados/conexao.cfg. On a storage error the user is told "Erro (n) ao gravar arquivo de configurações."
// (the TLS settings then stay as they were too) or "Erro ao gravar arquivo dados/conexao.cfg.", and false
// comes back.
bool StoreConfigForm(UserInterface& ui, ConfigForm& form,
                     std::optional<std::string_view> data_folder = std::nullopt);

} // namespace orvan
