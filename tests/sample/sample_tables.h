// Reading the tables of a sample network in the tests: every record of a table file, a network built with
// the options the tests share, and an installation given its package by hand.
#pragma once

#include "sample.h"
#include "table.h"
#include "tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orvan::testing {

namespace fs = std::filesystem;

// The day the sample tests build their networks for.
inline const store::CivilDate kSampleToday{2026, 12, 12};

inline sample::NetworkOptions SampleOptions(const fs::path& folder, uint64_t seed = 7) {
    sample::NetworkOptions options;
    options.folder = folder;
    options.ftp_server = "127.0.0.1:2121";
    options.ftp_user = "vendas";
    options.ftp_password = "segredo";
    options.seed = seed;
    options.today = kSampleToday;
    return options;
}

// Every record of a table file, in physical order, with its memos.
template <typename R> struct Row {
    R record;
    std::vector<std::string> memos;
};

template <typename R> std::vector<Row<R>> ReadRows(const store::TableDef& def, const fs::path& file) {
    store::Table table(def);
    table.set_name(file.string());
    std::vector<Row<R>> rows;
    if (table.open(store::AccessMode::ReadOnly) != 0) {
        ADD_FAILURE() << "cannot open " << file << ": " << table.error_text();
        return rows;
    }
    table.set_physical();
    while (table.next() == 0) {
        Row<R> row{table.rec<R>(), {}};
        for (size_t m = 0; m < def.layout().memos.size(); ++m) row.memos.push_back(table.memo(m));
        rows.push_back(row);
    }
    return rows;
}

template <typename R> std::vector<R> ReadRecords(const store::TableDef& def, const fs::path& file) {
    std::vector<R> records;
    for (const Row<R>& row : ReadRows<R>(def, file)) records.push_back(row.record);
    return records;
}

// Copies the records that `keep` accepts from one table file into another (made when missing).
template <typename R>
void CopyRecords(const store::TableDef& def, const fs::path& from, const fs::path& to,
                 const std::function<bool(const R&)>& keep = nullptr) {
    store::Table source(def), target(def);
    source.set_name(from.string());
    target.set_name(to.string());
    ASSERT_EQ(source.open(store::AccessMode::ReadOnly), 0) << from;
    if (!fs::exists(to)) {
        ASSERT_EQ(target.create(), 0) << to;
    }
    ASSERT_EQ(target.open(), 0) << to;
    source.set_physical();
    while (source.next() == 0) {
        if (keep && !keep(source.rec<R>())) continue;
        target.copy_record_from(source);
        ASSERT_EQ(target.add(), 0) << to << ": " << target.error_text();
    }
}

// Gives a representative installation what its package would bring: products, accessories, payment
// forms, the representative's sellers and their clients with partners. It stands in for the receive
// flow, which the sales tests do not exercise.
inline void GivePackage(const fs::path& head_office, const fs::path& installation, int representative) {
    using namespace tables;
    RegisterLocalTables(); // the tables made here get the structure versions the program expects
    const fs::path from = head_office / "dados";
    const fs::path to = installation / "dados";
    CopyRecords<Product>(kProduto, from / "produto.tps", to / "produto.tps");
    CopyRecords<Accessory>(kAcessorio, from / "acessori.tps", to / "acessori.tps");
    CopyRecords<PaymentForm>(kFormapag, from / "formapag.tps", to / "formapag.tps");
    std::vector<int> sellers;
    CopyRecords<Seller>(kVendedor, from / "vendedor.tps", to / "vendedor.tps", [&](const Seller& s) {
        if (s.ID_REPRESENTANTE != representative) return false;
        sellers.push_back(s.ID);
        return true;
    });
    std::vector<int> clients;
    CopyRecords<Client>(kClientes, from / "clientes.tps", to / "clientes.tps", [&](const Client& c) {
        if (std::find(sellers.begin(), sellers.end(), c.VENDE) == sellers.end()) return false;
        clients.push_back(c.ID);
        return true;
    });
    CopyRecords<Partner>(kSocios, from / "socios.tps", to / "socios.tps", [&](const Partner& p) {
        return std::find(clients.begin(), clients.end(), p.ID_CLIENTE) != clients.end();
    });
}

} // namespace orvan::testing
