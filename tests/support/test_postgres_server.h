// Where the test PostgreSQL server of the fixture "postgres" listens: 127.0.0.1 on the port its cluster
// was given when it was made, read from the cluster's folder (tests/support/servers/postgres/pg_common.sh).
#pragma once

#include "services/database.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace orvan::testing {

// The cluster's folder: ORVANCOM_PG_DIR, as the fixture's scripts take it, or their default.
inline std::string TestPostgresFolder() {
    const char* folder = std::getenv("ORVANCOM_PG_DIR");
    return folder && *folder ? folder : "/tmp/orvancom-pg";
}

// The server's port, from the file the fixture writes once the server runs; 0 when there is none (the
// fixture has not run), which no connection reaches.
inline int TestPostgresPort() {
    std::ifstream file(TestPostgresFolder() + "/port");
    int port = 0;
    if (!(file >> port) || port < 1 || port > 65535) return 0;
    return port;
}

// The settings that reach `database` on the test server as the role orvan: "Servidor" is
// "127.0.0.1:port".
inline DatabaseSettings TestServer(const std::string& database = "postgres") {
    return {database, "127.0.0.1:" + std::to_string(TestPostgresPort()), "orvan", "orvan"};
}

// The connection string of `settings` with the driver the program would find on this system; where it
// finds none, with the name "PostgreSQL", so that the driver manager says what is missing.
inline std::string ConnectionStringOf(const DatabaseSettings& settings) {
    std::string driver = FindDriver(settings.driver).driver;
    return BuildConnectionString(settings, driver.empty() ? "PostgreSQL" : driver);
}

} // namespace orvan::testing
