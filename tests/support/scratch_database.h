// Helpers of the database tests: a connection of the test itself, and a database of its own for each test,
// on the PostgreSQL server of the fixture "postgres" (127.0.0.1 on the fixture's port, role orvan,
// tests/support/servers/postgres).
#pragma once

#include "services/database.h"
#include "test_postgres_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>

namespace orvan::testing {

// A connection of the test itself, for preparing data and looking at the server.
class AdminConnection {
  public:
    explicit AdminConnection(const std::string& database) {
        if (!connection_.connect(ConnectionStringOf(TestServer(database))))
            ADD_FAILURE() << "cannot reach the test server: " << connection_.error().message;
    }

    void exec(const std::string& sql) {
        odbc::Statement statement;
        ASSERT_TRUE(statement.open(connection_)) << statement.error().message;
        ASSERT_TRUE(statement.execute(sql)) << sql << ": " << statement.error().message;
    }

    // The first column of the first row ("NULL" for NULL).
    std::string value(const std::string& sql) {
        odbc::Statement statement;
        if (!statement.open(connection_) || !statement.execute(sql) ||
            statement.fetch() != odbc::Statement::Fetched::Row) {
            ADD_FAILURE() << sql << ": " << statement.error().message;
            return {};
        }
        return statement.text(1).value_or("NULL");
    }

  private:
    odbc::Connection connection_;
};

// A database of its own for one test, copied from the fixture's template (schema tandro with empty
// tables ctr and recbtos) and dropped afterwards.
class ScratchDatabase {
  public:
    ScratchDatabase() {
        static std::atomic<int> counter{0};
        name_ = "orvtest_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        AdminConnection("postgres").exec("CREATE DATABASE " + name_ + " TEMPLATE orvancom_template");
    }
    ~ScratchDatabase() {
        AdminConnection("postgres").exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& name() const { return name_; }
    DatabaseSettings settings() const { return TestServer(name_); }
    AdminConnection admin() const { return AdminConnection(name_); }

    // Connections that sessions of the program hold on this database right now.
    int program_connections() const {
        return std::stoi(AdminConnection("postgres")
                             .value("SELECT count(*) FROM pg_stat_activity WHERE datname='" + name_ +
                                    "' AND pid<>pg_backend_pid()"));
    }

  private:
    std::string name_;
};

} // namespace orvan::testing
