// Structure-upgrade registrations of the local and the exchange tables.
#include "tables.h"

#include "upgrade.h"

namespace orvan::tables {

// Each using_file call names the table's label, the prefix its field names carry and its current
// structure version, and returns the registration, so set_if_new and alternate_field_name chain on
// it; the prefixes match the ones in the chained field names, as CLI in CLI:ATIVO.
void RegisterLocalTables() {
    store::UpgradeRegistry& r = store::UpgradeRegistry::instance();
    r.using_file("acessorio", "acessorio", 2);
    r.using_file("clientes", "CLI", 3).set_if_new("CLI:ATIVO", "1");
    r.using_file("ctr", "ctr", 15);
    r.using_file("empresa", "emp", 22);
    r.using_file("formapag", "FORPAG", 0).set_if_new("FORPAG:ARRED", "0.01");
    r.using_file("municip", "mun", 101);
    r.using_file("pedacessorio", "pedacessorio", 2);
    r.using_file("pedcon", "pedcon", 6);
    r.using_file("pedicon", "pedicon", 3);
    r.using_file("prazopag", "PRA", 0);
    // Calls on one registration apply in the order written; produto gets two pairs of field names
    // and one set_if_new value.
    r.using_file("produto", "PRO", 5)
        .alternate_field_name("PRO:CATEG", "PRO:TIPO")
        .alternate_field_name("PRO:ST", "PRO:CT")
        .set_if_new("PRO:permite_acessorios", "N");
    r.using_file("representante", "rep", 5).set_if_new("rep:CD_PRECO", "2");
    r.using_file("rex", "REX", 0);
    r.using_file("vestocfg", "vestocfg", 10)
        .set_if_new("vestocfg:ftp_user", kDefaultFtpUser)
        .set_if_new("vestocfg:cd_preco", "2");
    r.using_file("socios", "SOC", 0);
    r.using_file("supxven", "supxven", 0);
    r.using_file("vendas", "vda", 4).set_if_new("vda:exp_tandro", "1");
    r.using_file("vendas_i", "vdai", 2)
        .set_if_new("vdai:id_vendasi", store::kNumbered)
        .alternate_field_name("vdai:id_venda", "vdai:id")
        .set_if_new("vdai:STATUS", "1")
        .alternate_field_name("vdai:valor_produto", "vdai:pruni");
    r.using_file("vendedor", "VEN", 2).set_if_new("VEN:ATIVO", "1");
}

void RegisterExchangeTables() {
    store::UpgradeRegistry& r = store::UpgradeRegistry::instance();
    // All fourteen exchange tables in the list share this one version.
    constexpr int kVersion = 104;
    for (const char* label : {"vdacom", "vdicom", "pedacom", "clicom", "soccom", "muncom", "empcom", "cfgcom",
                              "procom", "fpcom", "vencom", "rexcom", "pedcon_com", "pedicon_com"}) {
        store::Registration& reg = r.using_file(label, label, kVersion);
        // Converting to string_view compares the characters, where comparing the two char pointers
        // would compare addresses; only vdicom gets an alternate field name.
        if (std::string_view(label) == "vdicom") reg.alternate_field_name("vdicom:id_venda", "vdicom:id");
    }
}

} // namespace orvan::tables
