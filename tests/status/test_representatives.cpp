// The head office's representatives: the rules a new or changed record must follow, adding and changing a
// record in a real table, and the installation points a record names.
#include "settings/representatives.h"
#include "tables.h"
#include "work_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvan::testing {
namespace {

// Each case lists the expected problems, one line per field in the order id, name, enabled flag,
// last point, password. When adding, a name and a password are required. When changing, an absent
// field is left alone, which is why the third case passes with only the id.
TEST(Representatives, RulesOfTheValuesOneLineEachInTheOrderOfTheFields) {
    struct Case {
        RepresentativeChange change;
        bool adding;
        std::vector<std::string> problems;
    };
    // The limits count characters, not bytes: the second case accepts fifty as a name, while the
    // fifth refuses fifty + "x" at 51 characters. The password works the same way: 20 characters
    // ending in é pass and 21 fail.
    const std::string fifty = std::string(49, 'a') + "ç"; // 50 characters, 51 bytes
    // The id must be in 1..99, so 0 and 100 fail. A value of only spaces counts as blank. A point
    // must be a single letter from A to J, so "K", lowercase "a" and "AB" are refused. The arrow
    // in "€uro→" has no Windows-1252 form, and neither does Ō.
    const Case cases[] = {
        {{5, "Ana", std::nullopt, "", "senha"}, true, {}},
        {{99, fifty, true, "J", std::string(19, 's') + "é"}, true, {}},
        {{5, std::nullopt, false, std::nullopt, std::nullopt}, false, {}},
        {{0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         true,
         {"ID Representante: um número de 1 a 99 (--id N).",
          "Nome: é preciso dar o nome do representante (--name).",
          "Senha do usuário: é preciso dar a senha do representante (--password-file)."}},
        {{100, fifty + "x", std::nullopt, "K", std::string(21, 's')},
         false,
         {"ID Representante: um número de 1 a 99 (--id N).", "Nome: no máximo 50 caracteres.",
          "Pontos de instalação: Ponto de Instalação tem que estar entre \"A\" e \"J\"!",
          "Senha do usuário: no máximo 20 caracteres."}},
        {{5, "   ", std::nullopt, "a", "    "},
         false,
         {"Nome: não pode ficar em branco (--name).",
          "Pontos de instalação: Ponto de Instalação tem que estar entre \"A\" e \"J\"!",
          "Senha do usuário: não pode ficar em branco (--password-file)."}},
        {{5, "Ōta", std::nullopt, "AB", "€uro→"},
         false,
         {"Nome: tem caracteres que o Windows-1252 não representa.",
          "Pontos de instalação: Ponto de Instalação tem que estar entre \"A\" e \"J\"!",
          "Senha do usuário: tem caracteres que o Windows-1252 não representa."}},
        {{5, "Ana|OK", std::nullopt, std::nullopt, std::nullopt},
         false,
         {"Nome: não pode ter \"|\", quebras de linha nem caracteres de controle."}},
        {{5, "Ana\nSilva", std::nullopt, std::nullopt, std::nullopt},
         false,
         {"Nome: não pode ter \"|\", quebras de linha nem caracteres de controle."}},
    };
    // Printing the id and name shows which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(RepresentativeChangeProblems(c.change, c.adding), c.problems)
            << c.change.id << " " << c.change.name.value_or("-");
}

TEST(Representatives, AddAndChangeKeepEveryOtherFieldAndRefuseTakenOrMissingNumbers) {
    WorkFolder folder;
    std::filesystem::create_directory("dados");
    store::Table table(tables::kRepresentante);
    // Both create() and open() return 0 on success; the table is created empty.
    ASSERT_EQ(table.create(), 0);
    ASSERT_EQ(table.open(), 0);

    ASSERT_EQ(AddRepresentative(table, {7, "João", std::nullopt, "B", "sénha"}), 0);
    // Adding an id already present is refused with kDuplicateKey rather than overwriting the
    // record.
    EXPECT_EQ(AddRepresentative(table, {7, "Outro", std::nullopt, "", "x"}), store::kDuplicateKey);
    // Changing never creates: id 8 was never added, so the call reports kRecordNotFound.
    EXPECT_EQ(ChangeRepresentative(table, {8, "Ninguém", std::nullopt, std::nullopt, std::nullopt}),
              store::kRecordNotFound);

    // Fields the head office's own application keeps in the record stay as they are.
    table.clear();
    table.rec<tables::Representative>().ID = 7;
    // get() loads record 7 into the buffer, so update() writes back the whole record with TIPO and
    // MUNIC changed instead of a mostly blank one.
    ASSERT_EQ(table.get(tables::Representative::KEYID), 0);
    table.rec<tables::Representative>().TIPO = "S";
    table.rec<tables::Representative>().MUNIC = "Campinas";
    ASSERT_EQ(table.update(), 0);

    // Only the flag (set to false) and the last point (cleared with "") are given; the name and
    // password stay absent and must survive.
    ASSERT_EQ(ChangeRepresentative(table, {7, std::nullopt, false, "", std::nullopt}), 0);
    std::vector<tables::Representative> reps = ReadRepresentatives(table);
    ASSERT_EQ(reps.size(), 1u);
    const tables::Representative& rep = reps[0];
    // The record keeps names in Windows-1252, so the ã of "João" reads back as one byte.
    EXPECT_EQ(rep.NOME.view(), "Jo\xe3o");
    // The password field is padded with spaces to 20 bytes: "s\xe9nha" is 5 bytes, plus 15 spaces.
    EXPECT_EQ(rep.SENHA.raw(), "s\xe9nha" + std::string(15, ' ')) << "as the window stores the user's";
    EXPECT_EQ(rep.LIB_COMUNICA, 0);
    EXPECT_EQ(rep.ULT_PONTO_INSTALACAO.view(), "");
    // Neither this test nor the change sets CD_PRECO, so the 2 comes from AddRepresentative.
    EXPECT_EQ(rep.CD_PRECO, 2);
    EXPECT_EQ(rep.TIPO.view(), "S");
    EXPECT_EQ(rep.MUNIC.view(), "Campinas");
}

// An empty last point gives one unnamed point "". A letter gives every point from A up to it, and
// a lowercase letter is taken as uppercase. A non-letter such as "1" falls back to the single
// unnamed point, and in "BX" only the first letter counts.
TEST(Representatives, InstallationPointsFromTheLastPointLetter) {
    struct Case {
        const char* last;
        std::vector<std::string> points;
    } const cases[] = {
        {"", {""}}, {"A", {"A"}}, {"C", {"A", "B", "C"}}, {"b", {"A", "B"}}, {"1", {""}}, {"BX", {"A", "B"}},
    };
    for (const Case& c : cases) {
        // Value-initialised, so every other field starts zeroed.
        tables::Representative rep{};
        rep.ULT_PONTO_INSTALACAO = c.last;
        EXPECT_EQ(InstallationPoints(rep), c.points) << c.last;
    }
}

} // namespace
} // namespace orvan::testing
