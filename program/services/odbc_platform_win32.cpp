// The ODBC driver's surroundings on Windows: the drivers are registered under
// HKLM\SOFTWARE\ODBC\ODBCINST.INI\ODBC Drivers, once in the 64-bit view of the registry and once in the
// 32-bit one, and a program's driver manager reads only its own. The other view is read here to tell a
// user who installed the driver of the wrong bitness why it is not found.
#include "services/odbc_platform.h"

#include <windows.h>

#include <algorithm>

namespace orvan::odbc {

namespace {

std::string Utf8(const wchar_t* text, int units) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, units, out.data(), bytes, nullptr, nullptr);
    return out;
}

} // namespace

std::vector<std::string> OtherBitnessDrivers() {
    REGSAM view = KEY_WOW64_32KEY;
    if (sizeof(void*) == 4) {
        // A 32-bit program has another view only on 64-bit Windows, where it runs under WOW64.
        BOOL wow64 = FALSE;
        if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return {};
        view = KEY_WOW64_64KEY;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", 0, KEY_READ | view,
                      &key) != ERROR_SUCCESS)
        return {};
    std::vector<std::string> names;
    // Each value is a driver's name, its data "Installed". Bounded, as the registry is the user's to fill.
    for (DWORD index = 0; index < 1000; ++index) {
        wchar_t name[256];
        DWORD units = 256;
        wchar_t data[32];
        DWORD bytes = sizeof data;
        DWORD type = 0;
        LONG rc =
            RegEnumValueW(key, index, name, &units, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        data[std::min<DWORD>(bytes / sizeof(wchar_t), 31)] = L'\0';
        if (lstrcmpiW(data, L"Installed") == 0) names.push_back(Utf8(name, static_cast<int>(units)));
    }
    RegCloseKey(key);
    return names;
}

std::string DriverInstallHint() {
    if (sizeof(void*) == 8)
        return "o driver ODBC do PostgreSQL de 64 bits (psqlODBC, o instalador psqlodbc_x64)";
    return "o driver ODBC do PostgreSQL de 32 bits (psqlODBC, o instalador psqlodbc_x86)";
}

} // namespace orvan::odbc
