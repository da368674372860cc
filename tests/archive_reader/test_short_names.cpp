// The short (8.3) forms used on volumes without long names.
#include "short_names.h"

#include <gtest/gtest.h>

#include <set>

namespace orvan::testing {
namespace {

using vnl::reader::short_file_name;
using vnl::reader::short_folder_path;

TEST(ShortFileName, ConvertsNames) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"ABC.TXT", "ABC.TXT"},                       // fits: unchanged, case kept
        {"README", "README."},                        // no extension: a trailing dot
        {"my file.doc", "myfile.doc"},                // dropped spaces alone do not number the name
        {"LONGFILENAME.TXT", "longfi~1.txt"},         // too long: six characters, numbered, lower case
        {"a+b.Txt", "a_b~1.txt"},                     // a replaced character numbers the name
        {"archive.tar.gz", "archiv~1.gz"},            // split at the last dot; inner dots become '_'
        {".profile", "_profile~1."},                  // a leading dot is no extension
        {"12345678.extension", "12345678.extension"}, // the extension is never shortened
    };
    for (const Case& c : cases)
        EXPECT_EQ(short_file_name(c.name, [](const std::string&) { return false; }), c.expected) << c.name;
}

TEST(ShortFileName, NumbersPastExistingNames) {
    std::set<std::string> existing;
    for (int i = 1; i <= 9; ++i) existing.insert("LONGFI~" + std::to_string(i) + ".TXT");
    auto exists = [&](const std::string& candidate) { return existing.count(candidate) > 0; };
    EXPECT_EQ(short_file_name("LONGFILENAME.TXT", exists), "longf~10.txt"); // from 10 on, one character less

    existing.clear();
    existing.insert("LONGFI~1.TXT");
    EXPECT_EQ(short_file_name("LONGFILENAME.TXT", exists), "longfi~2.txt");

    // When every number is taken the count stops at 99.
    EXPECT_EQ(short_file_name("LONGFILENAME.TXT", [](const std::string&) { return true; }), "longf~99.txt");
}

TEST(ShortFolderPath, ConvertsEachComponent) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/data/Program Files/x/", "/data/ProgramF/x/"},
        {"C:\\LONGFOLDERNAME\\a.b.c\\", "C:\\LONGFOLD\\a_b.c\\"},
        {"/x/.hidden/", "/x/_hidden/"},
        {"/dir.longext/a+b/", "/dir.longext/a_b/"},
        {"/ends.with.dot./", "/ends_wit/"},
        {"relative/dir/", "relative/dir/"}, // not rooted: left as it is
    };
    for (const Case& c : cases) EXPECT_EQ(short_folder_path(c.path), c.expected) << c.path;
}

} // namespace
} // namespace orvan::testing
