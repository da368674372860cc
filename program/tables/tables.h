// The tables of the program: label, prefix, file and layout of every local table (dados/*.tps) and
// exchange table (tmp/*.sap), the two fixed-width text files, and the structure-upgrade registrations.
#pragma once

#include "layouts.h"
#include "table.h"

namespace orvan::tables {

using store::TableDef;

// Local tables, shared with the sales applications.
inline constexpr TableDef kAcessorio{"acessorio", "ACESSORIO", "dados/acessori.tps", &Accessory::layout};
inline constexpr TableDef kClientes{"clientes", "CLI", "dados/clientes.tps", &Client::layout};
inline constexpr TableDef kCtr{"ctr", "CTR", "./dados/ctr.tps", &Receivable::layout};
inline constexpr TableDef kEmpresa{"empresa", "EMP", "dados/empresa.tps", &Company::layout};
inline constexpr TableDef kFormapag{"formapag", "FORPAG", "dados/formapag.tps", &PaymentForm::layout};
inline constexpr TableDef kMunicip{"municip", "MUN", "dados/municip.tps", &Municipality::layout};
inline constexpr TableDef kPedacessorio{"pedacessorio", "PEDACESSORIO", "dados/pedacess.tps",
                                        &ItemAccessory::layout};
inline constexpr TableDef kPedcon{"pedcon", "PEDCON", "dados/pedcon.tps", &ConsultOrder::layout};
inline constexpr TableDef kPedicon{"pedicon", "PEDICON", "dados/pedicon.tps", &ConsultItem::layout};
inline constexpr TableDef kProduto{"produto", "PRO", "dados/produto.tps", &Product::layout};
inline constexpr TableDef kRepresentante{"representante", "REP", "dados/represen.tps",
                                         &Representative::layout};
inline constexpr TableDef kRex{"rex", "REX", "dados/rex.tps", &Deletion::layout};
inline constexpr TableDef kVestocfg{"vestocfg", "VESTOCFG", "dados/vestocfg.tps", &Settings::layout};
inline constexpr TableDef kSocios{"socios", "SOC", "dados/socios.tps", &Partner::layout};
inline constexpr TableDef kSupxven{"supxven", "SUPXVEN", "dados/supxven.tps", &SupervisorLink::layout};
inline constexpr TableDef kVendas{"vendas", "VDA", "dados/pedidos.tps", &Order::layout};
inline constexpr TableDef kVendasI{"vendas_i", "VDAI", "dados/peditens.tps", &OrderItem::layout};
inline constexpr TableDef kVendedor{"vendedor", "VEN", "dados/vendedor.tps", &Seller::layout};

// Head-office tables in the folder named by the settings' PASTA_DADOS: give the table its full name with
// set_name() before opening it.
inline constexpr TableDef kPortador{"portador", "POR", "portador.tps", &BankCarrier::layout};
inline constexpr TableDef kAuxiliar{"auxiliar", "AUX", "auxiliar.tps", &CodedDescription::layout};

// Exchange tables, packed into the packages.
inline constexpr TableDef kProcom{"procom", "PROCOM", "tmp/produto.sap", &Product::layout};
inline constexpr TableDef kFpcom{"fpcom", "FPCOM", "tmp/formapag.sap", &PaymentForm::layout};
inline constexpr TableDef kRexcom{"rexcom", "REXCOM", "tmp/rex.sap", &Deletion::layout};
inline constexpr TableDef kVencom{"vencom", "VENCOM", "tmp/vendedor.sap", &Seller::layout};
inline constexpr TableDef kClicom{"clicom", "CLICOM", "tmp/clientes.sap", &Client::layout};
inline constexpr TableDef kSoccom{"soccom", "SOCCOM", "tmp/socios.sap", &Partner::layout};
inline constexpr TableDef kPedconCom{"pedcon_com", "PEDCON_COM", "tmp/pedcon.sap", &ConsultOrder::layout};
inline constexpr TableDef kPediconCom{"pedicon_com", "PEDICON_COM", "tmp/pedicon.sap", &ConsultItem::layout};
inline constexpr TableDef kMuncom{"muncom", "MUNCOM", "tmp/municip.sap", &Municipality::layout};
inline constexpr TableDef kEmpcom{"empcom", "EMPCOM", "tmp/empresa.sap", &Company::layout};
inline constexpr TableDef kCfgcom{"cfgcom", "CFGCOM", "tmp/config.sap", &Representative::layout};
inline constexpr TableDef kVdacom{"vdacom", "VDACOM", "tmp/pedidos.sap", &Order::layout};
inline constexpr TableDef kVdicom{"vdicom", "VDICOM", "tmp/peditens.sap", &OrderItem::layout};
inline constexpr TableDef kPedacom{"pedacom", "PEDACOM", "tmp/pedacess.sap", &ItemAccessory::layout};

// Client ids from 900000 on were given on a representative machine: its first new client is 900000, and it
// sends every client from there on until the head office moves it to an id of its own. The head office
// gives such a client the next id above its highest, never below 900001, and never sends back a client
// above 900000.
inline constexpr int32_t kFirstRepresentativeClientId = 900000;
inline constexpr int32_t kFirstHeadOfficeIdOfRepresentativeClient = 900001;

// The fixed-width text files (text_lines.h).
inline constexpr std::string_view kAcessoriText = "tmp/acessori.sap";
inline constexpr std::string_view kCtrText = "tmp/ctr.sap";

// The user name that a vestocfg converted from a structure without FTP_USER gets.
inline constexpr std::string_view kDefaultFtpUser = "orvn";

// Registers the local tables with the structure-upgrade facility, with their current structure versions and
// what a converted table gets. Once per process, at start-up.
void RegisterLocalTables();

// Registers the exchange tables (structure version 104). At the start of every run.
void RegisterExchangeTables();

} // namespace orvan::tables
