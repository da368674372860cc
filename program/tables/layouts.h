// The record layouts of every table the program reads or writes: one struct per layout, each field in its
// stored order under its stored name, of exactly the record size (checked at compile time), with its keys.
// Local and exchange tables share a layout; tables.h names the files and prefixes.
#pragma once

#include "layout.h"

namespace orvan::tables {

using namespace ::orvan::store;

// The layouts keep one field to a line in stored order, as the formatter would not.
// clang-format off

// Settings record vestocfg: one record, the first, says who this installation is.
#define ORVAN_SETTINGS_FIELDS(F) \
    F(ADMINISTRADOR, Byte) \
    F(VERSAO, String<4>) \
    F(NOME_USUARIO, String<50>) \
    F(ID_REPRESENTANTE, Byte) \
    F(PONTO_INSTALACAO, String<1>) \
    F(FTP_SERVER, CString<40>) \
    F(FTP_USER, CString<20>) \
    F(FTP_SENHA, CString<20>) \
    F(SENHA_USUARIO, String<20>) \
    F(CD_PRECO, Byte) \
    F(PASTA_DADOS, CString<200>) \
    F(ID_TES_FORA, Long) \
    F(ID_TES_FORA_CF, Long) \
    F(ID_TES_DENTRO, Long) \
    F(ID_TES_DENTRO_CF, Long) \
    F(ID_TES_FORA_RV, Long) \
    F(ID_TES_FORA_CF_RV, Long) \
    F(ID_TES_DENTRO_RV, Long) \
    F(ID_TES_DENTRO_CF_RV, Long) \
    F(ACEITA_ACESSORIOS, Byte)
// Settings is the only layout whose key list is empty. Its ID_REPRESENTANTE is a Byte, the same
// type as Representative's ID.
#define ORVAN_SETTINGS_KEYS(K)
// 391 is the record size that the compile-time check holds these twenty fields to.
ORVAN_RECORD(Settings, 391, ORVAN_SETTINGS_FIELDS, ORVAN_SETTINGS_KEYS);

// Products.
#define ORVAN_PRODUCT_FIELDS(F) \
    F(ID_EMPRESA, Long) \
    F(ID, Long) \
    F(NOME, String<40>) \
    F(DESCR_DET, String<150>) \
    F(REFER, String<20>) \
    F(ATIVO, Byte) \
    F(CATEG, Byte) \
    F(UNIDA, String<3>) \
    F(GRUPO, Long) \
    F(SUBGR, Long) \
    F(MARCA, Long) \
    F(PRAZO, String<15>) \
    F(PRECO, Decimal<7, 4>) \
    F(PRAZ2, String<15>) \
    F(JURO2, Decimal<3, 2>) \
    F(PREC2, Decimal<7, 4>) \
    F(PRAZ3, String<15>) \
    F(JURO3, Decimal<3, 2>) \
    F(PREC3, Decimal<7, 4>) \
    F(PROMOC, Byte) \
    F(CTREP, Decimal<7, 4>) \
    F(MARGE, Decimal<4, 2>) \
    F(MARG2, Decimal<4, 2>) \
    F(DATAP, Date) \
    F(ST, Long) \
    F(EST1, Decimal<7, 3>) \
    F(EST2, Decimal<7, 3>) \
    F(AEST1, Decimal<7, 3>) \
    F(AEST2, Decimal<7, 3>) \
    F(VAL1, Decimal<7, 2>) \
    F(VAL2, Decimal<7, 2>) \
    F(AVAL1, Decimal<7, 2>) \
    F(AVAL2, Decimal<7, 2>) \
    F(COMIS, Decimal<3, 2>) \
    F(CF, String<1>) \
    F(PESOL, Decimal<7, 3>) \
    F(PESOB, Decimal<7, 3>) \
    F(ID_EST, Long) \
    F(IND_EST, Decimal<7, 3>) \
    F(DATA, Date) \
    F(ALIQIPI, Decimal<4, 2>) \
    F(SIT_ATUAL, Byte) \
    F(PERMITE_ACESSORIOS, String<1>)
// KEYID lists ID before ID_EMPRESA, the reverse of the stored order, and is unique only as a pair,
// so one ID can recur under different companies. The other four keys allow repeats.
#define ORVAN_PRODUCT_KEYS(K) \
    K(KEYID, kUniquePrimary, "ID", "ID_EMPRESA") \
    K(KEYNOME, kDuplicates, "NOME") \
    K(KEYGRUPO, kDuplicates, "GRUPO") \
    K(KEYSUBGR, kDuplicates, "SUBGR") \
    K(KEYREFER, kDuplicates, "REFER")
// PRECO here is a Decimal<7, 4>, unlike Accessory's Decimal<7, 2> field of the same name. Upgrade
// defaults and former names are looked up per registered table, so the shared name does not mix
// them.
ORVAN_RECORD(Product, 426, ORVAN_PRODUCT_FIELDS, ORVAN_PRODUCT_KEYS);

// Accessories.
#define ORVAN_ACCESSORY_FIELDS(F) \
    F(ID_EMPRESA, Long) \
    F(ID_ACESSORIO, Long) \
    F(ID_SUBGRUPO, Long) \
    F(DESCRICAO, String<40>) \
    F(PRECO, Decimal<7, 2>) \
    F(DESCR_SUBGRUPO, String<40>) \
    F(ATIVO, Byte)
// The primary key is ID_ACESSORIO alone; unlike Product's KEYID, it leaves ID_EMPRESA out.
#define ORVAN_ACCESSORY_KEYS(K) \
    K(PK_ACESSORIO, kUniquePrimary, "ID_ACESSORIO")
// ATIVO is stored last here, while Product, Seller and Client store it near the front.
ORVAN_RECORD(Accessory, 100, ORVAN_ACCESSORY_FIELDS, ORVAN_ACCESSORY_KEYS);

// Payment forms.
#define ORVAN_PAYMENT_FORM_FIELDS(F) \
    F(ID, Long) \
    F(DESCR, String<30>) \
    F(DESCO, Real) \
    F(ACRESC, Real) \
    F(NUMPARC, Byte) \
    F(FRETE, Byte) \
    F(IPI, Byte) \
    F(ARRED, Real) \
    F(COBR_BAN, Byte) \
    F(SIT_ATUAL, Byte)
// DESCO, ACRESC and ARRED are Real rather than Decimal, like the amounts of Order and OrderItem.
#define ORVAN_PAYMENT_FORM_KEYS(K) \
    K(KEYID, kUniquePrimary, "ID") \
    K(KEYDESCR, kDuplicates, "DESCR")
// SIT_ATUAL also appears in Product, Deletion, Seller and Client.
ORVAN_RECORD(PaymentForm, 63, ORVAN_PAYMENT_FORM_FIELDS, ORVAN_PAYMENT_FORM_KEYS);

// Municipalities.
#define ORVAN_MUNICIPALITY_FIELDS(F) \
    F(ID, Long) \
    F(COD_RAIS, Long) \
    F(CODIGO, Long) \
    F(NOME, String<30>) \
    F(ESTADO, String<2>) \
    F(ID_REGIAO, Long) \
    F(CST_FRETE_M3, Decimal<6, 2>)
// ID, COD_RAIS and CODIGO are each unique on their own, so none of the three codes may be shared
// between municipalities. NOME and ID_REGIAO may repeat.
#define ORVAN_MUNICIPALITY_KEYS(K) \
    K(KEYID, kUniquePrimary, "ID") \
    K(KEYCOD_RAIS, kUnique, "COD_RAIS") \
    K(KEYCODIGO, kUnique, "CODIGO") \
    K(KEYNOME, kDuplicates, "NOME") \
    K(KEYID_REGIAO, kDuplicates, "ID_REGIAO")
// CST_FRETE_M3 is the only Decimal field of this layout.
ORVAN_RECORD(Municipality, 54, ORVAN_MUNICIPALITY_FIELDS, ORVAN_MUNICIPALITY_KEYS);

// Companies.
#define ORVAN_COMPANY_FIELDS(F) \
    F(ID_EMPRESA, Long) \
    F(NOME, String<50>) \
    F(ENDER, String<50>) \
    F(MUNIC, String<30>) \
    F(BAIRR, String<25>) \
    F(UF, String<2>) \
    F(FONE, String<15>) \
    F(FAX, String<15>) \
    F(CNPJ, String<18>) \
    F(IE, String<15>) \
    F(DIR_PRODUTOS, CString<300>) \
    F(ID_EMP_GERENCIAL, Long)
// The one key is kUnique, not kUniquePrimary, on ID_EMPRESA, a field several other layouts also
// store.
#define ORVAN_COMPANY_KEYS(K) \
    K(KEYID, kUnique, "ID_EMPRESA")
// DIR_PRODUTOS, a CString<300>, is the longest CString of all the layouts.
ORVAN_RECORD(Company, 528, ORVAN_COMPANY_FIELDS, ORVAN_COMPANY_KEYS);

// Deletion registry: records deleted at the head office, by table name and id.
#define ORVAN_DELETION_FIELDS(F) \
    F(TABELA, String<10>) \
    F(ID_REGISTRO, Long) \
    F(SIT_ATUAL, Byte)
// The key pairs TABELA with ID_REGISTRO, so one id can be registered once under each table name.
#define ORVAN_DELETION_KEYS(K) \
    K(KEYID, kUniquePrimary, "TABELA", "ID_REGISTRO")
ORVAN_RECORD(Deletion, 15, ORVAN_DELETION_FIELDS, ORVAN_DELETION_KEYS);

// Sellers.
#define ORVAN_SELLER_FIELDS(F) \
    F(ID, Long) \
    F(ATIVO, Byte) \
    F(NOME, String<40>) \
    F(ENDER, String<40>) \
    F(BAIRRO, String<25>) \
    F(MUNIC, String<30>) \
    F(UF, String<2>) \
    F(CEP, String<9>) \
    F(IE, String<20>) \
    F(CGCPF, String<18>) \
    F(CONTATO, String<20>) \
    F(FONE, String<30>) \
    F(FAX, String<15>) \
    F(E_MAIL, String<40>) \
    F(COM_VEN, Real) \
    F(COM_REC, Real) \
    F(DATA, Long) \
    F(ID_REPRESENTANTE, Byte) \
    F(SIT_ATUAL, Byte)
// Only ID is unique; NOME and the Byte ID_REPRESENTANTE may repeat between sellers.
#define ORVAN_SELLER_KEYS(K) \
    K(KEYID, kUniquePrimary, "ID") \
    K(KEYNOME, kDuplicates, "NOME") \
    K(KEYID_REPRESENTANTE, kDuplicates, "ID_REPRESENTANTE")
// DATA is a Long here, not a Date as in Product; Client and Order also keep DATA and other dates
// as Long.
ORVAN_RECORD(Seller, 316, ORVAN_SELLER_FIELDS, ORVAN_SELLER_KEYS);

// Clients, with the three memos I_BAN, I_COM and OBS.
#define ORVAN_CLIENT_FIELDS(F) \
    F(ID, Long) \
    F(ATIVO, Byte) \
    F(PESSO, Byte) \
    F(CONSFINAL, Byte) \
    F(CGCPF, String<18>) \
    F(INSCR, String<18>) \
    F(NOME, String<40>) \
    F(RAZAO, String<65>) \
    F(ENDER, String<50>) \
    F(CXPOSTAL, Long) \
    F(COMPL, String<25>) \
    F(BAIRR, String<20>) \
    F(ID_MUNICIPIO, Long) \
    F(MUNIC, String<30>) \
    F(ESTAD, String<2>) \
    F(CEP, String<9>) \
    F(E_ENDER, String<50>) \
    F(E_BAIRR, String<20>) \
    F(E_MUNIC, String<30>) \
    F(E_ESTAD, String<2>) \
    F(E_CEP, String<9>) \
    F(C_ENDER, String<50>) \
    F(C_BAIRR, String<20>) \
    F(C_MUNIC, String<30>) \
    F(C_ESTAD, String<2>) \
    F(C_CEP, String<9>) \
    F(E_MAIL, String<40>) \
    F(GRUPO_ECO, String<30>) \
    F(DT_CONST, Long) \
    F(NO_REG, String<10>) \
    F(DT_REG, Long) \
    F(HOR_DESCARGA, String<15>) \
    F(FAT_ANUL, Real) \
    F(CAP_SOCIAL, Real) \
    F(CAP_REALIZ, Real) \
    F(CAP_ABERTO, Byte) \
    F(CON_AC_PRIVADO, Byte) \
    F(CON_AC_NACIONAL, Byte) \
    F(RAMO_ATIV, String<50>) \
    F(COD_ATIV_IR, Long) \
    F(NO_EMPREGADOS, Long) \
    F(IMPORTA, Byte) \
    F(P_IMPORTA, Long) \
    F(EXPORTA, Byte) \
    F(P_EXPORTA, Long) \
    F(PRINC_PRODU, std::array<String<35>, 3>) \
    F(PERC_VENDAS, std::array<Byte, 3>) \
    F(N_SUFRAMA, String<10>) \
    F(WWW, String<40>) \
    F(PRACA, String<40>) \
    F(CEPPRACA, String<9>) \
    F(BANC1, Long) \
    F(BANC2, Long) \
    F(BANC3, Long) \
    F(AGEN1, String<8>) \
    F(AGEN2, String<8>) \
    F(AGEN3, String<8>) \
    F(NAGEN1, String<30>) \
    F(NAGEN2, String<30>) \
    F(NAGEN3, String<30>) \
    F(CT_NU, Long) \
    F(CT_SE, Long) \
    F(CI1, String<2>) \
    F(CI2, Long) \
    F(ORGEX, String<5>) \
    F(UF, String<2>) \
    F(DTEMI, Long) \
    F(DDD, String<4>) \
    F(TELEF, String<35>) \
    F(FAX, String<8>) \
    F(DATA, Long) \
    F(VENDE, Long) \
    F(CONTA, String<25>) \
    F(C_DM_NASCTO, Long) \
    F(C_FONE, String<20>) \
    F(CON_F, String<25>) \
    F(F_DM_NASCTO, Long) \
    F(F_FONE, String<20>) \
    F(C_CTB, Long) \
    F(C_CTB_CONSIG, Long) \
    F(NASCT, Long) \
    F(SEXO, Byte) \
    F(E_CIV, Byte) \
    F(PAI, String<40>) \
    F(MAE, String<40>) \
    F(CONJU, String<40>) \
    F(OCUPA, String<30>) \
    F(C_SPC, String<10>) \
    F(NATUR, String<20>) \
    F(T_SER, Long) \
    F(L_TRA, String<40>) \
    F(T_END, Long) \
    F(INSCR_PRO, String<15>) \
    F(FLAG, Byte) \
    F(CLASSE, String<1>) \
    F(LIMCRED, Real) \
    F(TOLATR, Long) \
    F(LIB_CRED, Byte) \
    F(FORMA_PAG, Long) \
    F(SIT_ATUAL, Byte) \
    F(ALERTA, Byte) \
    F(ID_TIPO, Long) \
    F(INSCR_SUFRAMA, String<15>)
// Only ID and CGCPF are unique. KEYFANTA orders by NOME and KEYRAZAO by RAZAO.
#define ORVAN_CLIENT_KEYS(K) \
    K(KEYID, kUniquePrimary, "ID") \
    K(KEYCGC, kUnique, "CGCPF") \
    K(KEYRAZAO, kDuplicates, "RAZAO") \
    K(KEYMUNIC, kDuplicates, "ID_MUNICIPIO") \
    K(KEYVENDE, kDuplicates, "VENDE") \
    K(KEYFANTA, kDuplicates, "NOME")
// PRINC_PRODU and PERC_VENDAS are arrays of three elements. The three memos are not fields;
// ClientMemo below numbers them.
ORVAN_RECORD(Client, 1520, ORVAN_CLIENT_FIELDS, ORVAN_CLIENT_KEYS);

// Partners of a client.
#define ORVAN_PARTNER_FIELDS(F) \
    F(ID_CLIENTE, Long) \
    F(NOME, String<40>) \
    F(CPF, String<14>) \
    F(NACIONA, String<20>) \
    F(MA_ENTRADA, Long) \
    F(VL_QUOTAS, Real) \
    F(FUNCAO, String<20>)
// The only key allows duplicates, so no key picks out a single partner record.
#define ORVAN_PARTNER_KEYS(K) \
    K(KEYID_CLIENTE, kDuplicates, "ID_CLIENTE")
ORVAN_RECORD(Partner, 110, ORVAN_PARTNER_FIELDS, ORVAN_PARTNER_KEYS);

// Orders.
#define ORVAN_ORDER_FIELDS(F) \
    F(ID, Long) \
    F(ID_EMPRESA, Long) \
    F(NUMER, Long) \
    F(SITUA, Byte) \
    F(DATA, Long) \
    F(CLIEN, Long) \
    F(VENDE, Long) \
    F(E_ENDER, String<50>) \
    F(E_BAIRR, String<20>) \
    F(E_MUNIC, String<30>) \
    F(E_ESTAD, String<2>) \
    F(E_CEP, String<9>) \
    F(CONTA, String<20>) \
    F(FORMAPAG, Long) \
    F(TOTPR, Real) \
    F(IPI, Real) \
    F(FCONTA, Byte) \
    F(FRETE, Real) \
    F(TOTAL, Real) \
    F(TIPOV, Byte) \
    F(PED_V, Long) \
    F(DESCP, Real) \
    F(DESCP2, Real) \
    F(DESCP3, Real) \
    F(DESCP4, Real) \
    F(DESCV, Real) \
    F(ACREP, Real) \
    F(ACREV, Real) \
    F(COMIS, Real) \
    F(CTR, Long) \
    F(V_ENT, Real) \
    F(V_FIN, Real) \
    F(AVIST, Byte) \
    F(OBS, String<50>) \
    F(PRZ_CON, Long) \
    F(TRANSP, Long) \
    F(REDESP, Long) \
    F(INF_USUARIO, Byte) \
    F(EXP_TANDRO, Byte) \
    F(TX_FRETE, Decimal<7, 2>)
// KEYNUMER makes NUMER unique across the whole table, with no ID_EMPRESA in the key; the other
// five keys allow repeats.
#define ORVAN_ORDER_KEYS(K) \
    K(KEYID, kUniquePrimary, "ID") \
    K(KEYNUMER, kUnique, "NUMER") \
    K(KEYDATA, kDuplicates, "DATA") \
    K(KEYCLIEN, kDuplicates, "CLIEN") \
    K(KEYVENDE, kDuplicates, "VENDE") \
    K(KEYFORMAPAG, kDuplicates, "FORMAPAG") \
    K(KEYPED_V, kDuplicates, "PED_V")
// TX_FRETE is the only Decimal field; FRETE, TOTAL and the other amounts are Real.
ORVAN_RECORD(Order, 354, ORVAN_ORDER_FIELDS, ORVAN_ORDER_KEYS);

// Order items.
#define ORVAN_ORDER_ITEM_FIELDS(F) \
    F(ID_VENDASI, Long) \
    F(ID_VENDA, Long) \
    F(PRODU, Long) \
    F(QTD, Real) \
    F(PRUNI, Real) \
    F(DESCP, Real) \
    F(DESCV, Real) \
    F(IPI, Real) \
    F(TOTAL, Real) \
    F(COMIS, Real) \
    F(OBS, String<45>) \
    F(CUSTO, Real) \
    F(STATUS, Byte) \
    F(VALOR_PRODUTO, Decimal<8, 4>) \
    F(VALOR_ACESSORIOS, Decimal<7, 2>)
// KEYID covers no ID field. It is unique on ID_VENDA, PRODU and OBS together, so a product repeats
// under one ID_VENDA only with different OBS text. KEYID_VENDASI is the primary key.
#define ORVAN_ORDER_ITEM_KEYS(K) \
    K(KEYID_VENDASI, kUniquePrimary, "ID_VENDASI") \
    K(KEYID, kUnique, "ID_VENDA", "PRODU", "OBS") \
    K(KEYPRODU, kDuplicates, "PRODU")
// VALOR_PRODUTO and VALOR_ACESSORIOS are Decimal, while QTD, PRUNI and the other amounts are Real.
ORVAN_RECORD(OrderItem, 137, ORVAN_ORDER_ITEM_FIELDS, ORVAN_ORDER_ITEM_KEYS);

// Accessories of an order item.
#define ORVAN_ITEM_ACCESSORY_FIELDS(F) \
    F(ID_VENDASI, Long) \
    F(ID_ACESSORIO, Long) \
    F(VALOR, Decimal<7, 2>)
// KEYID_ACESSORIO puts ID_ACESSORIO before ID_VENDASI, the reverse of the stored order, and makes
// the pair unique. The layout has no primary key.
#define ORVAN_ITEM_ACCESSORY_KEYS(K) \
    K(KEYID_VENDASI, kDuplicates, "ID_VENDASI") \
    K(KEYID_ACESSORIO, kUnique, "ID_ACESSORIO", "ID_VENDASI")
// A record is only two ids and a value; KEYID_VENDASI allows many rows per ID_VENDASI.
ORVAN_RECORD(ItemAccessory, 15, ORVAN_ITEM_ACCESSORY_FIELDS, ORVAN_ITEM_ACCESSORY_KEYS);

// Order consultations: head-office orders sent to the representatives to look up.
#define ORVAN_CONSULT_ORDER_FIELDS(F) \
    F(ID_EMPRESA, Long) \
    F(NUMERO, Long) \
    F(DATA_PEDIDO, Date) \
    F(DATA_PREV_FATUR, Date) \
    F(DATA_FATUR, Date) \
    F(SITUACAO, Byte) \
    F(ID_CLIENTE, Long) \
    F(CONTATO, String<20>) \
    F(ID_VENDEDOR, Long) \
    F(PRAZO, String<20>) \
    F(VALOR_TOTAL, Decimal<7, 2>) \
    F(OBS, String<40>) \
    F(TIPOV, Byte) \
    F(NUM_PED_ORVAN, Long)
// DATA_PEDIDO in KEYID_CLIENTE is the only key field written with a leading minus; KEYID_VENDEDOR
// names the same field without it. KEYNUMERO puts NUMERO before ID_EMPRESA.
#define ORVAN_CONSULT_ORDER_KEYS(K) \
    K(KEYNUMERO, kUnique, "NUMERO", "ID_EMPRESA") \
    K(KEYID_CLIENTE, kDuplicates, "ID_CLIENTE", "-DATA_PEDIDO") \
    K(KEYID_VENDEDOR, kDuplicates, "ID_VENDEDOR", "DATA_PEDIDO")
// The three dates here are Date fields, unlike the Long dates of Order.
ORVAN_RECORD(ConsultOrder, 121, ORVAN_CONSULT_ORDER_FIELDS, ORVAN_CONSULT_ORDER_KEYS);

// Order consultation items.
#define ORVAN_CONSULT_ITEM_FIELDS(F) \
    F(ID_EMPRESA, Long) \
    F(NUM_PEDIDO, Long) \
    F(ID_PRODUTO, Long) \
    F(COMPLE, String<40>) \
    F(QTDADE, Decimal<7, 2>) \
    F(DESCP, Decimal<5, 2>) \
    F(PRECO_UNIT, Decimal<7, 4>)
// The key uses the same field order as ConsultOrder's KEYNUMERO, order number then ID_EMPRESA, but
// allows duplicates.
#define ORVAN_CONSULT_ITEM_KEYS(K) \
    K(KEYNUM_PEDIDO, kDuplicates, "NUM_PEDIDO", "ID_EMPRESA")
// PRECO_UNIT has the same Decimal<7, 4> type as Product's PRECO.
ORVAN_RECORD(ConsultItem, 71, ORVAN_CONSULT_ITEM_FIELDS, ORVAN_CONSULT_ITEM_KEYS);

// Representative configuration: one record per representative.
#define ORVAN_REPRESENTATIVE_FIELDS(F) \
    F(ID, Byte) \
    F(VERSAO, String<4>) \
    F(NOME, String<50>) \
    F(ENDER, String<50>) \
    F(COMPL, String<30>) \
    F(MUNIC, String<30>) \
    F(BAIRR, String<25>) \
    F(UF, String<2>) \
    F(CEP, String<9>) \
    F(FONE, String<15>) \
    F(FAX, String<15>) \
    F(CGC, String<18>) \
    F(IE, String<15>) \
    F(I_MUNIC, String<15>) \
    F(IDNF, Long) \
    F(NVENDA, Long) \
    F(NENTRADA, Long) \
    F(DOCVENDA, Byte) \
    F(JURODIA, Real) \
    F(DT_ATCRED, Long) \
    F(DIAS_ATCRED, Long) \
    F(LIM_CRED, Byte) \
    F(DOCPARCELAS, Byte) \
    F(PRVENDA, Byte) \
    F(DOCENTRADA, Byte) \
    F(DESCR_SERV, Byte) \
    F(COM_VENDA, Byte) \
    F(COM_RECBTO, Byte) \
    F(DT_EST1, Long) \
    F(VINC2BASE, Byte) \
    F(DIRET_VINC, CString<100>) \
    F(NFSTFRETE, Long) \
    F(NFNUMERO1, Long) \
    F(NFNUMERO2, Long) \
    F(NFSERIE1, String<2>) \
    F(NFSERIE2, String<2>) \
    F(NFLANCCTR, Byte) \
    F(NFQPROD, Long) \
    F(ID_AEST, Byte) \
    F(GRADE_PED, Byte) \
    F(C_PRVENDA, Byte) \
    F(DTEMI_NF, Long) \
    F(INFAUPD_EF, Byte) \
    F(CPO_TAM_FIB, Byte) \
    F(AVISO_EST_NEG, Byte) \
    F(ARQ_PEDIDO, CString<150>) \
    F(ARQ_VENDA, CString<150>) \
    F(ARQ_NF, CString<150>) \
    F(ARQ_NFC, CString<150>) \
    F(ARQ_DUPLIC, CString<150>) \
    F(ARQ_CARNE, CString<150>) \
    F(MASC_CONTA, String<15>) \
    F(CRED_ICMS, Byte) \
    F(CD_PRECO, Byte) \
    F(PRAZO2, String<15>) \
    F(COM_IR, Real) \
    F(COM_IR_MIN, Real) \
    F(FTP_SERVER, CString<40>) \
    F(SENHA, String<20>) \
    F(LIB_COMUNICA, Byte) \
    F(ULT_PONTO_INSTALACAO, String<20>) \
    F(TIPO, String<1>)
// ID is a Byte, the type of ID_REPRESENTANTE in Settings and Seller; NOME may repeat.
#define ORVAN_REPRESENTATIVE_KEYS(K) \
    K(KEYID, kUniquePrimary, "ID") \
    K(KEYNOME, kDuplicates, "NOME")
// The six ARQ_ fields are CString<150>, and FTP_SERVER has the same CString<40> type as in
// Settings.
ORVAN_RECORD(Representative, 1481, ORVAN_REPRESENTATIVE_FIELDS, ORVAN_REPRESENTATIVE_KEYS);

// Receivables of the representatives' local table.
#define ORVAN_RECEIVABLE_FIELDS(F) \
    F(ID_EMPRESA, Long) \
    F(NUMER, String<8>) \
    F(DOCTO, String<10>) \
    F(DEVED, Long) \
    F(EMISS, Date) \
    F(VECTO, Date) \
    F(VALOR, Decimal<8, 2>) \
    F(JUROS, Decimal<8, 2>) \
    F(DESP_COBRANCA, Decimal<8, 2>) \
    F(DATA_RECBTO, Date) \
    F(RECBT, Decimal<8, 2>) \
    F(DESCO, Decimal<8, 2>) \
    F(SALDO, Decimal<8, 2>) \
    F(JUDIA, Decimal<8, 2>) \
    F(BCOMIS, Decimal<8, 2>) \
    F(COMIS, Decimal<5, 2>) \
    F(PORTADOR, String<20>) \
    F(CARTEIRA, String<20>)
// The primary key pairs the String<8> NUMER with ID_EMPRESA. KEYDEVED sorts by DEVED then VECTO,
// and KEYVENCTO by VECTO alone.
#define ORVAN_RECEIVABLE_KEYS(K) \
    K(KEYNUMERO, kUniquePrimary, "NUMER", "ID_EMPRESA") \
    K(KEYDEVED, kDuplicates, "DEVED", "VECTO") \
    K(KEYVENCTO, kDuplicates, "VECTO")
// The amounts are Decimal<8, 2> and COMIS is Decimal<5, 2>, where Order uses Real.
ORVAN_RECORD(Receivable, 147, ORVAN_RECEIVABLE_FIELDS, ORVAN_RECEIVABLE_KEYS);

// Supervisor-to-seller links.
#define ORVAN_SUPERVISOR_LINK_FIELDS(F) \
    F(ID_SUPERVISOR, Long) \
    F(ID_VENDEDOR, Long)
// The only key is unique on the pair, so a supervisor can have many sellers and a seller many
// supervisors, each pair stored once.
#define ORVAN_SUPERVISOR_LINK_KEYS(K) \
    K(KEYSUPXVEN, kUnique, "ID_SUPERVISOR", "ID_VENDEDOR")
// The record is just two Long fields.
ORVAN_RECORD(SupervisorLink, 8, ORVAN_SUPERVISOR_LINK_FIELDS, ORVAN_SUPERVISOR_LINK_KEYS);

// Receivables, a row of the head-office database table tandro.ctr (column names are the field names in lower case).
#define ORVAN_DB_RECEIVABLE_FIELDS(F) \
    F(ID_CTR, Long) \
    F(ID_EMPRESA, Long) \
    F(PREFIXO, String<3>) \
    F(NUMERO, String<15>) \
    F(DOCTO, String<15>) \
    F(PORTA, Long) \
    F(DEVED, Long) \
    F(EMISS, Date) \
    F(VECTO, Date) \
    F(VALOR, Decimal<8, 2>) \
    F(RECBT, Decimal<8, 2>) \
    F(SALDO, Decimal<8, 2>) \
    F(DESCO, Decimal<8, 2>) \
    F(JUROS, Decimal<8, 2>) \
    F(COD_VENDEDOR, Long) \
    F(BASE_COMISSAO, Decimal<8, 2>) \
    F(TAXA_COMISSAO, Decimal<4, 2>) \
    F(ID_PEDIDO, Long) \
    F(ID_NF, Long) \
    F(ESPECIE, String<5>) \
    F(NBANCO, String<20>) \
    F(JUDIA, Decimal<8, 2>) \
    F(DESPCART, Decimal<8, 2>) \
    F(OBS, String<80>) \
    F(ID_CONTA, Long) \
    F(DATA_DESCONTO, Date) \
    F(ID_REMESSA, Long) \
    F(COBR_CARTORIO, Byte) \
    F(COD_CARTEIRA, Long) \
    F(DT_PREV_RECBTO, Date) \
    F(ID_OS, Long) \
    F(NEGATIVAR, Byte) \
    F(SITUACAO, String<1>) \
    F(NUM_PARCELA, Long) \
    F(DT_BAIXA, Date) \
    F(DATA_RECOMPRA, Date) \
    F(SIT_DESCONTO, String<1>) \
    F(NUM_FATURA, Long) \
    F(ID_CTC, Long)
// Only ID_CTR is keyed; ID_EMPRESA, DEVED and COD_VENDEDOR carry no key.
#define ORVAN_DB_RECEIVABLE_KEYS(K) \
    K(KEYID, kUniquePrimary, "ID_CTR")
// NUMERO and DOCTO are String<15> here, against String<8> NUMER and String<10> DOCTO in
// Receivable.
ORVAN_RECORD(DbReceivable, 290, ORVAN_DB_RECEIVABLE_FIELDS, ORVAN_DB_RECEIVABLE_KEYS);

// Receipts, a row of the head-office database table tandro.recbtos (column names are the field names in lower case).
#define ORVAN_DB_RECEIPT_FIELDS(F) \
    F(ID_RECBTO, Long) \
    F(ORIGEM, String<1>) \
    F(ID_CTR, Long) \
    F(ID_PEDIDO, Long) \
    F(DATA, Date) \
    F(FORMA, Byte) \
    F(VALOR, Decimal<8, 2>) \
    F(BANCO, Long) \
    F(DATA_CREDITO, Date) \
    F(DOCTO, Long) \
    F(TARIFA, Decimal<7, 2>) \
    F(BOM, Date) \
    F(ID_CHEQUE, Long) \
    F(OBS, String<40>) \
    F(ID_NATUREZA, Long) \
    F(REC_EMITIDO, Byte)
// The layout's ID_CTR field has no key, though it is DbReceivable's primary key field name.
#define ORVAN_DB_RECEIPT_KEYS(K) \
    K(KEYID_RECBTO, kUniquePrimary, "ID_RECBTO")
// DOCTO is a Long in this layout but a string in both receivable layouts.
ORVAN_RECORD(DbReceipt, 98, ORVAN_DB_RECEIPT_FIELDS, ORVAN_DB_RECEIPT_KEYS);

// Bank carriers of the head office (portador.tps).
#define ORVAN_BANK_CARRIER_FIELDS(F) \
    F(ID, Long) \
    F(ID_EMPRESA, Long) \
    F(NOME_CORRENTISTA, String<50>) \
    F(NOME, String<40>) \
    F(BANCO, String<35>) \
    F(BANCO_NUM, Long) \
    F(AGENC, String<35>) \
    F(AGENCIA_NUM, Long) \
    F(AGENCIA_DV, String<2>) \
    F(ENDER, String<40>) \
    F(MUNIC, String<30>) \
    F(UF, String<2>) \
    F(CEP, String<9>) \
    F(BAIRR, String<30>) \
    F(CC_NUM, Long) \
    F(CC_DV, String<2>) \
    F(C_CTB, Long) \
    F(PORTA, Byte) \
    F(COBRA, Byte) \
    F(CC, Byte) \
    F(MOD_BLOQ, CString<200>) \
    F(NCOL_BLOQ, Byte) \
    F(PRE_N_NR, String<15>) \
    F(SEQ_N_NR, Long) \
    F(DESP_COBR_CTB, Byte) \
    F(COBR_CODEMPRESA, String<20>) \
    F(COBR_CONVENIO, Long) \
    F(COBR_CARTEIRA, Long) \
    F(COBR_VARIACAO, Long) \
    F(SI_FLUXO_CAIXA, Byte) \
    F(USUARIOS_LANCTOS, String<1050>) \
    F(DATA_BLOQ_LANCTO, Date) \
    F(ATIVO, Byte) \
    F(CNPJ_CORRENTISTA, String<18>) \
    F(DT_INI_CONTAB, Date)
// Only ID is keyed; ID_EMPRESA is stored but is not part of any key.
#define ORVAN_BANK_CARRIER_KEYS(K) \
    K(KEYID, kUniquePrimary, "ID")
// USUARIOS_LANCTOS, a String<1050>, is the longest field of any layout, and 1633 is the largest
// record size here.
ORVAN_RECORD(BankCarrier, 1633, ORVAN_BANK_CARRIER_FIELDS, ORVAN_BANK_CARRIER_KEYS);

// Coded descriptions of the head office (auxiliar.tps).
#define ORVAN_CODED_DESCRIPTION_FIELDS(F) \
    F(ID, Long) \
    F(TIPO, String<3>) \
    F(CODIGO, Long) \
    F(DESCRICAO, String<40>) \
    F(SIGLA, String<20>) \
    F(GRUPO, String<5>) \
    F(VALOR, Decimal<6, 2>) \
    F(ATIVO, Byte) \
    F(AGRUPAR, Byte)
// The key is unique on CODIGO then TIPO, so one CODIGO can recur under different TIPO values. ID
// is stored but has no key.
#define ORVAN_CODED_DESCRIPTION_KEYS(K) \
    K(KEYCODIGO, kUnique, "CODIGO", "TIPO")
// Like Company, this layout has a kUnique key and no kUniquePrimary one.
ORVAN_RECORD(CodedDescription, 84, ORVAN_CODED_DESCRIPTION_FIELDS, ORVAN_CODED_DESCRIPTION_KEYS);

// The memos of a client record, in their stored order.
enum ClientMemo : int { CLIENT_MEMO_I_BAN, CLIENT_MEMO_I_COM, CLIENT_MEMO_OBS };

// clang-format on

} // namespace orvan::tables
