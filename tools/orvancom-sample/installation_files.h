// The files that make a folder an installation: the working folders, the settings record
// dados/vestocfg.tps, the text settings files orvan.cfg and tandro.cfg, and the logo picture.
#pragma once

#include "services/database.h"

#include <filesystem>
#include <string>

namespace orvan::sample {

// Makes the folder and its parents; false, with the reason, when it cannot be made.
bool MakeFolder(const std::filesystem::path& folder, std::string& error);

// Makes dados, tmp and bkp below the installation folder.
bool MakeWorkingFolders(const std::filesystem::path& installation, std::string& error);

// What a settings record says (texts in UTF-8).
struct SettingsValues {
    bool head_office = false;
    int representative = 0;
    std::string point; // "", "A" ... "J"
    std::string ftp_server;
    std::string ftp_user;
    std::string ftp_password;
    std::string user_password;
    std::string data_folder; // PASTA_DADOS (head office)
    std::string user_name;   // NOME_USUARIO
};

// Writes the settings record as the configuration window stores it (CD_PRECO 2 on a new record), plus
// VERSAO, PASTA_DADOS and NOME_USUARIO, into installation/dados/vestocfg.tps, made afresh.
bool WriteSettingsRecord(const std::filesystem::path& installation, const SettingsValues& values,
                         std::string& error);

// orvan.cfg naming the company, and tandro.cfg naming the database, in Windows-1252 with CR LF.
bool WriteOrvanCfg(const std::filesystem::path& installation, int company, std::string& error);
bool WriteTandroCfg(const std::filesystem::path& installation, const DatabaseSettings& database,
                    std::string& error);

// logo2.wmf: a small placeable Windows metafile (a framed rectangle), the picture the head office sends.
bool WriteLogo(const std::filesystem::path& file, std::string& error);

} // namespace orvan::sample
