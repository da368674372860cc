// Folders, settings record, settings files and logo of a sample installation.
#include "installation_files.h"

#include "layouts.h"
#include "plan.h"
#include "table_file.h"
#include "tables.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace orvan::sample {

namespace fs = std::filesystem;

// Uses the error_code overload, so failures come back as text instead of an exception. The
// is_directory check also catches a path that exists but is not a folder when no error code was
// set; the message then ends in "not a folder".
bool MakeFolder(const fs::path& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        error = "cannot make the folder " + folder.string() + ": " + (ec ? ec.message() : "not a folder");
        return false;
    }
    return true;
}

bool MakeWorkingFolders(const fs::path& installation, std::string& error) {
    // Stops at the first folder that cannot be made, and leaves the folders made before it in
    // place.
    for (const char* name : {"dados", "tmp", "bkp"})
        if (!MakeFolder(installation / name, error)) return false;
    return true;
}

bool WriteSettingsRecord(const fs::path& installation, const SettingsValues& values, std::string& error) {
    // The table is made afresh. The one record is filled in place by fresh, then add stores it and
    // finish closes the file; the && skips finish when add fails.
    TableWriter writer(tables::kVestocfg, installation / "dados/vestocfg.tps");
    if (!writer.create(error)) return false;
    tables::Settings& s = writer.fresh<tables::Settings>();
    s.ADMINISTRADOR = values.head_office ? 1 : 0;
    s.VERSAO = kVersion;
    Put(s.NOME_USUARIO, values.user_name);
    // A head office always stores representative 0, whatever values.representative holds.
    s.ID_REPRESENTANTE = static_cast<uint8_t>(values.head_office ? 0 : values.representative);
    s.PONTO_INSTALACAO = values.point;
    Put(s.FTP_SERVER, values.ftp_server);
    Put(s.FTP_USER, values.ftp_user);
    Put(s.FTP_SENHA, values.ftp_password);
    Put(s.SENHA_USUARIO, values.user_password);
    s.CD_PRECO = 2;
    Put(s.PASTA_DADOS, values.data_folder);
    return writer.add(error) && writer.finish(error);
}

namespace {

// Truncates any earlier file. Failures of write and close both end up in the stream state, so one
// check after close covers them.
bool WriteFile(const fs::path& file, const std::string& bytes, std::string& error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

bool WriteOrvanCfg(const fs::path& installation, int company, std::string& error) {
    // Company 2, for example, gives the bytes "[Orvan]\r\nEmpresa=2\r\n", written as built with no
    // code page conversion.
    return WriteFile(installation / "orvan.cfg", "[Orvan]\r\nEmpresa=" + std::to_string(company) + "\r\n",
                     error);
}

bool WriteTandroCfg(const fs::path& installation, const DatabaseSettings& database, std::string& error) {
    std::string text = "[Configuração]\r\nDataBase=" + database.database + "\r\nServidor=" + database.server +
                       "\r\nUsuário=" + database.user + "\r\nSenha=" + database.password + "\r\n";
    // The text is built in UTF-8, so the accented key names must be converted to Windows-1252
    // before writing.
    return WriteFile(installation / "tandro.cfg", utf8_to_cp1252(text), error);
}

bool WriteLogo(const fs::path& file, std::string& error) {
    std::string bytes;
    // All values go out little-endian; dword writes its low word first.
    auto word = [&bytes](uint16_t v) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8);
    };
    auto dword = [&word](uint32_t v) {
        word(static_cast<uint16_t>(v & 0xFFFF));
        word(static_cast<uint16_t>(v >> 16));
    };
    // Placeable header: key, handle, bounding box (0, 0, 1000, 500), 1440 units per inch, reserved, and the
    // XOR of its first ten words.
    const uint16_t placeable[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 1000, 500, 1440, 0, 0};
    uint16_t checksum = 0;
    for (uint16_t w : placeable) {
        word(w);
        checksum ^= w;
    }
    // The checksum is the eleventh word of the placeable header and covers only the ten words
    // before it.
    word(checksum);
    // Records (size in words, function, parameters): window origin and extent, a solid brush in the
    // company's green, selected, a rectangle, end of file.
    struct Record {
        uint16_t function;
        std::vector<uint16_t> parameters;
    };
    const Record records[] = {
        {0x020B, {0, 0}},                 // META_SETWINDOWORG y, x
        {0x020C, {500, 1000}},            // META_SETWINDOWEXT y, x
        {0x02FC, {0, 0x8040, 0x0020, 0}}, // META_CREATEBRUSHINDIRECT solid, colour 0x00208040, hatch
        {0x012D, {0}},                    // META_SELECTOBJECT 0
        {0x041B, {450, 950, 50, 50}},     // META_RECTANGLE bottom, right, top, left
        {0x0000, {}},                     // META_EOF
    };
    // Sizes are counted in 16-bit words. The 9 is the header, and each record adds 3 (its size
    // dword plus function word) plus its parameters: 5, 5, 7, 4, 7 and 3, so total is 40 and
    // largest is 7.
    uint32_t total = 9;
    uint32_t largest = 0;
    for (const Record& r : records) {
        uint32_t size = 3 + static_cast<uint32_t>(r.parameters.size());
        total += size;
        if (size > largest) largest = size;
    }
    // This is the standard header after the placeable one: type, header size, version, file size
    // in words, object count, largest record and a zero member count.
    word(1);      // memory metafile
    word(9);      // header size in words
    word(0x0300); // version
    dword(total);
    word(1); // objects
    dword(largest);
    word(0);
    for (const Record& r : records) {
        // Each record's size field is the same 3 + parameters that went into total and largest.
        dword(3 + static_cast<uint32_t>(r.parameters.size()));
        word(r.function);
        for (uint16_t p : r.parameters) word(p);
    }
    return WriteFile(file, bytes, error);
}

} // namespace orvan::sample
