# The third-party C libraries of the Windows program, built by scripts/windows-deps into
# build/windows/third_party from Debian's sources at the Linux build's versions:
#   SQLite::SQLite3   the SQLite amalgamation, static (the name FindSQLite3 gives on Linux)
#   orvancom_sodium   libsodium, static (SODIUM_STATIC: its header then declares no DLL imports)
# zlib is Debian's libz-mingw-w64-dev (find_package(ZLIB)) and ODBC the system's odbc32 (find_package(ODBC)).
set(ORVANCOM_THIRD_PARTY ${CMAKE_BINARY_DIR}/third_party/i686-w64-mingw32
    CACHE PATH "Prefix of the Windows build's third-party libraries (scripts/windows-deps)")
foreach(lib sqlite3 sodium)
    if(NOT EXISTS ${ORVANCOM_THIRD_PARTY}/lib/lib${lib}.a)
        message(FATAL_ERROR "${ORVANCOM_THIRD_PARTY}/lib/lib${lib}.a is missing: scripts/windows-deps builds it "
                            "(scripts/build windows runs it)")
    endif()
endforeach()

add_library(SQLite::SQLite3 STATIC IMPORTED GLOBAL)
set_target_properties(SQLite::SQLite3 PROPERTIES
    IMPORTED_LOCATION ${ORVANCOM_THIRD_PARTY}/lib/libsqlite3.a
    INTERFACE_INCLUDE_DIRECTORIES ${ORVANCOM_THIRD_PARTY}/include)

add_library(orvancom_sodium STATIC IMPORTED GLOBAL)
set_target_properties(orvancom_sodium PROPERTIES
    IMPORTED_LOCATION ${ORVANCOM_THIRD_PARTY}/lib/libsodium.a
    INTERFACE_INCLUDE_DIRECTORIES ${ORVANCOM_THIRD_PARTY}/include
    INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC=1)
