// Fuzz target: an exchange table as it arrives in a package, from arbitrary bytes. The first byte picks the
// table; the second says whether the rest is the file itself, or records (the record buffer's bytes) put
// into a sound table of that layout whose file is then patched at places the input gives. The file is
// opened (and checked) with OpenReceivedTable and read through in physical order and by
// every key, with its memos, as the flows read what came from outside: no input may crash the program or
// end it.
#include "flows/steps.h"
#include "table.h"
#include "tables.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace orvan;

// Boxes are answered with their first button; the program is never ended by data from outside.
struct QuietUi : UserInterface {
    BoxAnswer message_box(std::string_view, std::string_view, BoxIcon, BoxButtons buttons) override {
        return buttons == BoxButtons::YesNo || buttons == BoxButtons::YesNoCancel ? BoxAnswer::Yes
                                                                                  : BoxAnswer::Ok;
    }
    void set_action(std::string_view) override {}
    void add_history(std::string_view) override {}
    void set_busy(bool) override {}
    void end_program() override { std::abort(); }
};

const store::TableDef* const kReceived[] = {
    &tables::kProcom, &tables::kFpcom,     &tables::kRexcom,     &tables::kVencom, &tables::kClicom,
    &tables::kSoccom, &tables::kPedconCom, &tables::kPediconCom, &tables::kMuncom, &tables::kEmpcom,
    &tables::kCfgcom, &tables::kVdacom,    &tables::kVdicom,     &tables::kPedacom};

// A folder of our own with tmp/ in it, made the current folder once.
void EnterSandbox() {
    static bool done = false;
    if (done) return;
    char pattern[] = "/tmp/orvfuzz-table-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0 || mkdir("tmp", 0700) != 0) std::abort();
    tables::RegisterExchangeTables();
    done = true;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// A sound table with the given records, then its file patched: each (offset, value) triple of the rest.
void MakePatchedTable(const store::TableDef& def, const uint8_t* data, size_t size) {
    store::Table table(def);
    if (table.create() != store::kOk || table.open() != store::kOk) std::abort();
    const size_t record = table.layout().record_size;
    size_t records = std::min<size_t>(size / 2 / record, 8);
    for (size_t i = 0; i < records; ++i) {
        std::memcpy(table.buffer(), data + i * record, record);
        table.add(); // a duplicate key or a misfit is refused, as it may be
    }
    table.close();
    data += records * record;
    size -= records * record;
    FILE* file = std::fopen(std::string(def.path).c_str(), "r+b");
    if (!file) std::abort();
    std::fseek(file, 0, SEEK_END);
    long length = std::ftell(file);
    for (size_t i = 0; i + 3 <= size && length > 0; i += 3) {
        std::fseek(file, static_cast<long>((data[i] | data[i + 1] << 8) % length), SEEK_SET);
        std::fputc(data[i + 2], file);
    }
    std::fclose(file);
}

// Every record in physical order and by each key, with its memos.
void ReadThrough(store::Table& table) {
    const size_t memos = table.layout().memos.size();
    auto walk = [&] {
        for (int n = 0; n < 1000 && table.next() == store::kOk; ++n)
            for (size_t m = 0; m < memos; ++m) (void)table.memo(m).size();
    };
    table.set_physical();
    walk();
    for (size_t key = 0; key < table.layout().keys.size(); ++key) {
        table.clear();
        if (table.set_key(static_cast<int>(key)) == store::kOk) walk();
        if (table.set_key_last(static_cast<int>(key)) == store::kOk)
            for (int n = 0; n < 1000 && table.previous() == store::kOk; ++n) {}
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    EnterSandbox();
    const store::TableDef& def = *kReceived[data[0] % (sizeof kReceived / sizeof *kReceived)];
    const std::string path(def.path);
    store::Table::remove_file(path);
    if (data[1] & 1) MakePatchedTable(def, data + 2, size - 2);
    else WriteFile(path, data + 2, size - 2);

    QuietUi ui;
    RunOptions options;
    RunContext run(ui, options);
    store::Table table(def);
    if (OpenReceivedTable(run, table)) {
        ReadThrough(table);
        table.close();
    }
    store::Table::remove_file(path);
    return 0;
}
