// The sample's products, accessories and payment forms.
#include "catalog.h"

#include "random.h"
#include "table_file.h"
#include "tables.h"

#include <cstdio>

namespace orvan::sample {

namespace {

using namespace tables;

// A product line: its group, the kinds of piece in it, their price range and whether a piece takes
// accessories (feet, cushions, arms ...).
struct ProductLine {
    // Group number, written as GRUPO; times ten plus the kind's 1-based position it also gives the
    // subgroup SUBGR.
    int group;
    const char* code; // the reference's prefix
    // The kind names a product chooses from by index. That index also sets SUBGR and, for group 3,
    // the unit.
    std::vector<const char*> kinds;
    // Price bounds in cents. WriteProducts divides both by 100, draws whole units between them and
    // multiplies back by 100, so any cents in a bound are dropped.
    int64_t low_cents;
    int64_t high_cents;
    // Written as PERMITE_ACESSORIOS: "S" when true, "N" when false.
    bool accessories;
};

// Built once, on the first call, as a function-local static. A product line is chosen by its index
// in this vector, so reordering the lines changes which line a draw lands on.
const std::vector<ProductLine>& ProductLines() {
    static const std::vector<ProductLine> lines{
        {1,
         "SOF",
         {"Sofá 2 Lugares", "Sofá 3 Lugares", "Sofá Retrátil", "Sofá de Canto", "Sofá-cama"},
         180000,
         750000,
         true},
        {2, "POL", {"Poltrona Decorativa", "Poltrona do Papai", "Poltrona Giratória"}, 60000, 250000, true},
        {3, "CAD", {"Cadeira de Jantar", "Cadeira Estofada", "Banqueta Alta"}, 15000, 90000, false},
        {4,
         "MES",
         {"Mesa de Jantar 4 Lugares", "Mesa de Jantar 6 Lugares", "Mesa de Centro", "Mesa Lateral"},
         40000,
         400000,
         false},
        {5,
         "CAM",
         {"Cama Box Casal", "Cama Box Queen", "Cabeceira Estofada", "Beliche"},
         90000,
         600000,
         true},
        {6, "EST", {"Estante para TV", "Rack", "Painel para TV", "Aparador", "Cômoda"}, 50000, 350000, false},
    };
    return lines;
}

// Model and finish names are joined after the kind's name to form NOME, and again, with "em"
// between them, to form DESCR_DET.
const char* const kModels[] = {"Veneza", "Florença", "Lisboa",   "Toscana", "Milão",     "Sevilha",
                               "Bahia",  "Gramado",  "Paraty",   "Ipanema", "Búzios",    "Itaúna",
                               "Olinda", "Maragogi", "Trancoso", "Canela",  "Garibaldi", "Pirenópolis"};
const char* const kFinishes[] = {
    "Linho Cinza", "Suede Bege", "Couro Marrom", "Veludo Azul",       "Chenille Grafite",
    "Imbuia",      "Carvalho",   "Freijó",       "Branco Laca",       "Nogueira",
    "Tabaco",      "Off-White",  "Linho Areia",  "Veludo Verde Musgo"};
// Used only in the detailed description, after the finish and before the foam density.
const char* const kStructures[] = {"estrutura em eucalipto de reflorestamento", "estrutura em pinus tratado",
                                   "estrutura em MDF de 18 mm", "estrutura em aço carbono"};

// The price in units of 4 places (PRO:PRECO) of a price in cents.
int64_t PriceUnits(int64_t cents) { return cents * 100; }

// Writes products 1 to plan.products in id order and pushes each price to catalog.price_cents, so
// id i's price sits at [i - 1]. WriteConsultations indexes that vector by product id. The clear
// keeps a second call from appending after earlier prices. The first failing create, add or finish
// returns false, with report.error passed to the writer.
bool WriteProducts(const NetworkPlan& plan, const std::filesystem::path& head_office, Catalog& catalog,
                   NetworkReport& report) {
    TableWriter writer(kProduto, head_office / "dados/produto.tps");
    if (!writer.create(report.error)) return false;
    // Each table builds its own generator from the plan's seed and its own label, instead of
    // sharing one across tables.
    Random random(plan.seed, "produto");
    const std::vector<ProductLine>& lines = ProductLines();
    catalog.price_cents.clear();
    for (int id = 1; id <= plan.products; ++id) {
        const ProductLine& line = lines[random.below(static_cast<uint32_t>(lines.size()))];
        int kind = static_cast<int>(random.below(static_cast<uint32_t>(line.kinds.size())));
        std::string model = random.pick(kModels);
        std::string finish = random.pick(kFinishes);
        // Draws whole units between the line's bounds and then adds 0, 90 or 50 cents, with 0
        // listed twice. For "SOF" the bounds are 1800 to 7500 units, so a draw of 2345 plus 90
        // gives 234590 cents.
        int64_t cents =
            random.between64(line.low_cents / 100, line.high_cents / 100) * 100 + random.pick({0, 0, 90, 50});
        // Pushed in id order, which keeps the [id - 1] indexing that the consultations rely on.
        catalog.price_cents.push_back(cents);

        // The record returned by fresh is filled field by field here, and add below writes it.
        Product& p = writer.fresh<Product>();
        p.ID_EMPRESA = kCompany;
        p.ID = id;
        Put(p.NOME, std::string(line.kinds[static_cast<size_t>(kind)]) + " " + model + " " + finish);
        Put(p.DESCR_DET, std::string(line.kinds[static_cast<size_t>(kind)]) + " " + model + " em " + finish +
                             ", " + random.pick(kStructures) + ", espuma D" +
                             std::to_string(random.between(23, 45)) + ".");
        // 24 characters hold the three-letter code, the dash, the id padded to six digits and the
        // terminator. For example, "SOF-000042" is 10 characters. A longer id only widens the
        // number and still fits.
        char refer[24];
        std::snprintf(refer, sizeof refer, "%s-%06d", line.code, id);
        p.REFER = refer;
        p.ATIVO = random.percent(95) ? 1 : 0;
        p.CATEG = 1;
        // Only the first kind of group 3 is counted by the piece ("PÇ"). Every other product uses
        // "UN".
        Put(p.UNIDA, line.group == 3 && kind == 0 ? "PÇ" : "UN");
        p.GRUPO = line.group;
        // Example: "MES" is group 4 and "Mesa de Centro" is kind index 2, so SUBGR is 4 * 10 + 2 +
        // 1 = 43.
        p.SUBGR = line.group * 10 + kind + 1;
        p.MARCA = random.between(1, 4);
        Put(p.PRAZO, "30/60/90");
        // PriceUnits multiplies cents by 100: 234590 cents becomes 23459000.
        PutUnits(p.PRECO, PriceUnits(cents));
        Put(p.PRAZ2, "30/60/90/120");
        PutUnits(p.JURO2, 250);
        // PRECO raised by 25 per thousand, matching JURO2 above. Integer division truncates:
        // 23459000 * 1025 / 1000 = 24045475.
        PutUnits(p.PREC2, PriceUnits(cents) * 1025 / 1000);
        Put(p.PRAZ3, "10 vezes");
        PutUnits(p.JURO3, 490);
        // The same rule at 49 per thousand, matching JURO3 above.
        PutUnits(p.PREC3, PriceUnits(cents) * 1049 / 1000);
        p.PROMOC = random.percent(10) ? 1 : 0;
        // CTREP is 55 percent of the price in the same units, truncated.
        PutUnits(p.CTREP, PriceUnits(cents) * 55 / 100);
        PutUnits(p.MARGE, 4500);
        PutUnits(p.MARG2, 3800);
        // plan.today is a day count, so subtracting n gives the day n days earlier.
        PutDay(p.DATAP, plan.today - random.between(1, 180));
        p.ST = 0;
        PutUnits(p.EST1, random.between(0, 250) * 1000);
        PutUnits(p.EST2, random.between(0, 40) * 1000);
        PutUnits(p.COMIS, random.pick({300, 400, 500}));
        p.CF = "A";
        // The second weight is always the first plus 1500.
        int64_t grams = random.between(4000, 95000);
        PutUnits(p.PESOL, grams);
        PutUnits(p.PESOB, grams + 1500);
        // DATA lies 200 to 2000 days back while DATAP lies 1 to 180 days back, so DATA always
        // comes before DATAP.
        PutDay(p.DATA, plan.today - random.between(200, 2000));
        PutUnits(p.ALIQIPI, random.pick({0, 500, 1000}));
        p.SIT_ATUAL = 1;
        p.PERMITE_ACESSORIOS = line.accessories ? "S" : "N";
        // A failed add returns at once, and the table is never finished.
        if (!writer.add(report.error)) return false;
    }
    // The count is recorded before finish, so it is in the report even when finish fails.
    report.table_counts.push_back({"dados/produto.tps", writer.added()});
    return writer.finish(report.error);
}

// Writes the fixed accessory list with ids 1, 2, ... in list order. catalog.accessories receives
// the number written, 18 when every add succeeds.
bool WriteAccessories(const NetworkPlan& plan, const std::filesystem::path& head_office, Catalog& catalog,
                      NetworkReport& report) {
    struct Item {
        int subgroup;
        const char* subgroup_name;
        const char* description;
        int64_t cents;
        bool active;
    };
    // Subgroups 11 to 16, each with its name repeated on every item. "Braço reto" costs 0, and the
    // price rule below keeps it at 0.
    static const Item kItems[] = {
        {11, "Pés", "Pés de madeira torneados", 18000, true},
        {11, "Pés", "Pés de alumínio escovado", 24500, true},
        {11, "Pés", "Pés palito em imbuia", 15990, true},
        {11, "Pés", "Pés cromados com regulagem", 31000, false},
        {12, "Almofadas", "Almofada decorativa 45x45", 8990, true},
        {12, "Almofadas", "Almofada lombar em veludo", 11990, true},
        {12, "Almofadas", "Jogo de almofadas de encosto", 39900, true},
        {13, "Braços", "Braço reto", 0, true},
        {13, "Braços", "Braço curvo com porta-copos", 27000, true},
        {13, "Braços", "Braço de madeira maciça", 46000, true},
        {14, "Tecidos especiais", "Tecido impermeabilizado", 52000, true},
        {14, "Tecidos especiais", "Tratamento antimanchas", 19900, true},
        {14, "Tecidos especiais", "Couro legítimo no assento", 149000, true},
        {15, "Espumas e molas", "Espuma D45 no assento", 36000, true},
        {15, "Espumas e molas", "Molas ensacadas", 48000, true},
        {15, "Espumas e molas", "Encosto reclinável elétrico", 125000, true},
        {16, "Serviços", "Montagem no local", 15000, true},
        {16, "Serviços", "Garantia estendida de 2 anos", 29900, true},
    };
    TableWriter writer(kAcessorio, head_office / "dados/acessori.tps");
    if (!writer.create(report.error)) return false;
    Random random(plan.seed, "acessori");
    int id = 0;
    for (const Item& item : kItems) {
        Accessory& a = writer.fresh<Accessory>();
        a.ID_EMPRESA = kCompany;
        a.ID_ACESSORIO = ++id;
        a.ID_SUBGRUPO = item.subgroup;
        Put(a.DESCRICAO, item.description);
        // Prices move a little with the seed, so that another seed gives other tables.
        PutUnits(a.PRECO, item.cents == 0 ? 0 : item.cents + random.between(0, 20) * 100);
        Put(a.DESCR_SUBGRUPO, item.subgroup_name);
        a.ATIVO = item.active ? 1 : 0;
        if (!writer.add(report.error)) return false;
    }
    // writer.added() is the count of successful adds, the same figure recorded in the report.
    catalog.accessories = writer.added();
    report.table_counts.push_back({"dados/acessori.tps", writer.added()});
    return writer.finish(report.error);
}

// Writes the nine payment forms with ids 1 to 9 in list order. FillClient draws FORMA_PAG between
// 1 and 9, so the two ranges must stay in step.
bool WritePaymentForms(const NetworkPlan& plan, const std::filesystem::path& head_office, Catalog& catalog,
                       NetworkReport& report) {
    struct Form {
        const char* description;
        // A percent such as 5.0, copied as it stands into DESCO; increase goes to ACRESC the same
        // way.
        double discount;
        double increase;
        int installments;
        bool bank;
    };
    static const Form kForms[] = {
        {"À vista", 5.0, 0, 1, false},
        {"30 dias", 0, 0, 1, true},
        {"30/60 dias", 0, 1.5, 2, true},
        {"30/60/90 dias", 0, 2.5, 3, true},
        {"Cartão de crédito 3x", 0, 0, 3, false},
        {"Cartão de crédito 10x", 0, 4.9, 10, false},
        {"Boleto 28 dias", 0, 0, 1, true},
        {"Cheque pré-datado 30/60", 0, 1.0, 2, false},
        {"Depósito antecipado", 3.0, 0, 1, false},
    };
    TableWriter writer(kFormapag, head_office / "dados/formapag.tps");
    if (!writer.create(report.error)) return false;
    Random random(plan.seed, "formapag");
    int id = 0;
    for (const Form& form : kForms) {
        PaymentForm& f = writer.fresh<PaymentForm>();
        f.ID = ++id;
        Put(f.DESCR, form.description);
        f.DESCO = form.discount;
        f.ACRESC = form.increase;
        // Installment counts here are small (at most 10), so the uint8_t cast keeps them.
        f.NUMPARC = static_cast<uint8_t>(form.installments);
        f.FRETE = random.percent(30) ? 1 : 0;
        f.IPI = 1;
        f.ARRED = 0.01;
        // COBR_BAN is set only for the forms flagged as bank collection.
        f.COBR_BAN = form.bank ? 1 : 0;
        f.SIT_ATUAL = 1;
        if (!writer.add(report.error)) return false;
    }
    catalog.payment_forms = writer.added();
    report.table_counts.push_back({"dados/formapag.tps", writer.added()});
    return writer.finish(report.error);
}

} // namespace

// Products are written first, so catalog.price_cents is filled before anything reads it. The &&
// chain stops at the first false, leaving the later tables unwritten and the catalog only partly
// filled.
bool WriteCatalog(const NetworkPlan& plan, const std::filesystem::path& head_office, Catalog& catalog,
                  NetworkReport& report) {
    return WriteProducts(plan, head_office, catalog, report) &&
           WriteAccessories(plan, head_office, catalog, report) &&
           WritePaymentForms(plan, head_office, catalog, report);
}

} // namespace orvan::sample
