// The sample installation builder: a head office with its representatives' installations, filled with
// realistic, deterministic data (BuildNetwork), and the sales a representative types at an installation
// (AddSales). The flow tests, the demo and the benchmarks take their sample data from here.
//
// Deterministic: the same options (seed and date included) give the same records in every table, on every
// machine; the generator and its mapping to ranges are our own, not the standard library's distributions.
#pragma once

#include "fields.h"
#include "services/database.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvan::sample {

// What BuildNetwork makes.
struct NetworkOptions {
    std::filesystem::path folder; // DIR: made when missing, must be empty otherwise
    std::string ftp_server;       // host[:port], at most 39 characters
    std::string ftp_user;         // at most 19 characters
    std::string ftp_password;     // at most 19 characters
    // The head office's database: when given, tandro.cfg names it and the receivables and receipts of the
    // representatives' sellers are written into tandro.ctr and tandro.recbtos.
    std::optional<DatabaseSettings> database;
    int representatives = 4; // 3 to 99
    int clients = 200;       // 1 to 500000
    int products = 100;      // 1 to 200000
    // Rows in tandro.ctr per seller of a representative: the mix of kinds the send sorts, one in nine of the
    // second company (9, the default, gives each kind once). 1 to 100000.
    int receivables_per_seller = 9;
    uint64_t seed = 1;
    std::optional<store::CivilDate> today; // the dates' reference; the system's local date when not given
    // A secure network: the head office and every installation get their key pairs, and each trusts the
    // other's public key, as `orvancom-cli keys` would enrol them by hand.
    bool secure = false;
};

// The roles a representative plays in the network.
enum class RepresentativeRole {
    Single,     // one installation, PONTO_INSTALACAO blank
    TwoPoints,  // installations A and B (ULT_PONTO_INSTALACAO "B")
    Supervisor, // TIPO "S": sees its sellers through the supervisor links, one of them another's seller
    Disabled,   // LIB_COMUNICA 0: takes no part in the exchange, has no installation
};

struct RepresentativeSummary {
    int number = 0;
    RepresentativeRole role = RepresentativeRole::Single;
    std::string password;     // REP:SENHA
    std::vector<int> sellers; // ids of the sellers whose ID_REPRESENTANTE is this representative
};

// One configured representative installation.
struct Installation {
    std::filesystem::path folder; // DIR/rep07, DIR/rep02A
    int representative = 0;
    std::string point;    // "", "A", "B"
    std::string password; // SENHA_USUARIO, the REP:SENHA the head office keeps
};

struct NetworkReport {
    std::filesystem::path head_office; // DIR/matriz
    std::filesystem::path data_folder; // PASTA_DADOS: DIR/matriz/gestao, with portador.tps and auxiliar.tps
    std::vector<RepresentativeSummary> representatives;
    std::vector<Installation> installations;
    std::vector<int> supervisor_sellers; // the sellers linked to the supervisor in supxven.tps
    std::vector<std::pair<std::string, int64_t>> table_counts; // "dados/produto.tps" -> records
    bool database_written = false;                             // the database was given and its rows written
    bool secure = false;                                       // every installation enrolled (NetworkOptions)
    int64_t receivable_rows = 0;                               // rows written into tandro.ctr
    int64_t other_company_rows = 0; // of them, rows of the second company, which no package carries
    int64_t receipt_rows = 0;       // rows written into tandro.recbtos
    int64_t replaced_rows = 0;      // earlier sample rows removed from tandro.ctr first
    std::string error;              // why BuildNetwork failed

    // What was made, in English, one line per item.
    std::string text() const;
};

// Builds the network. False, with the reason in report.error, on any failure (a folder that cannot be
// made, a table that cannot be written, a database that cannot be reached ...); what was made until then
// stays on disk.
bool BuildNetwork(const NetworkOptions& options, NetworkReport& report);

// What AddSales adds at one representative installation.
struct SalesOptions {
    std::filesystem::path folder; // the installation: dados/vestocfg.tps of a representative
    int orders = 10;              // 1 to 10000
    int new_clients = 2;          // 0 to 10000
    uint64_t seed = 1;
    std::optional<store::CivilDate> today; // the orders' date; the system's local date when not given
};

struct NewClient {
    int id = 0;
    std::string document;       // CNPJ or CPF, formatted
    int head_office_client = 0; // the id of the head-office client with this document, 0 for none
};

struct SalesReport {
    int representative = 0;
    std::string point;
    std::vector<int> order_numbers; // NUMER of every order added
    std::vector<int> order_ids;     // ID of every order added
    int64_t items = 0;
    int64_t accessories = 0;
    std::vector<NewClient> new_clients;
    bool head_office_read = false; // DIR/../matriz/dados/clientes.tps was there and read
    std::string error;

    std::string text() const;
};

// Adds orders waiting for transmission (SITUA 2) and new clients (ids from 900000 on) to the
// installation's local tables. False, with the reason in report.error, when the folder is no representative
// installation, has no products, clients, sellers or payment forms yet, or a table cannot be written.
bool AddSales(const SalesOptions& options, SalesReport& report);

} // namespace orvan::sample
