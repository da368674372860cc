// Fuzz target: arbitrary bytes as the text file tmp/acessori.sap or tmp/ctr.sap that a package brings. The
// file is read line by line as the representative's load reads it (lines of at most 400 characters, line
// ends removed), and every line is taken both as an accessory and as a receivable, fields by position.
#include "layouts.h"
#include "text_file.h"
#include "text_lines.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& InputPath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/orvfuzz-lines-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0) std::abort();
        close(fd);
        std::string made = pattern;
        std::atexit([] { std::remove(InputPath().c_str()); });
        return made;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvan;
    FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (!file) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    store::TextFile lines(InputPath());
    if (lines.open(store::AccessMode::ReadOnly) != store::kOk) std::abort();
    for (std::string line; lines.next_line(line) == store::kOk;) {
        if (line.size() > 400) std::abort(); // the reader's promise
        tables::Accessory accessory;
        store::clear_record(tables::Accessory::layout(), reinterpret_cast<uint8_t*>(&accessory));
        tables::ReadAccessoryLine(line, accessory);
        tables::Receivable receivable;
        store::clear_record(tables::Receivable::layout(), reinterpret_cast<uint8_t*>(&receivable));
        tables::ReadReceivableLine(line, receivable);
        // Every text field the line filled is read back through its accessor.
        (void)accessory.DESCRICAO.view();
        (void)receivable.SALDO.value();
    }
    lines.close();
    return 0;
}
