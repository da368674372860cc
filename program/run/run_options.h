// The run options of the main window: program-wide, edited by the main window (or given as flags to
// orvancom-cli), never stored. Each start begins with "Só Receber / Não Transmitir" marked and everything
// else cleared.
#pragma once

#include <cstdint>
#include <string>

namespace orvan {

struct RunOptions {
    uint8_t SO_RECEBER = 1;       // "Só Receber / Não Transmitir": the head office only receives
    uint8_t TODOS_PRODUTOS = 0;   // "Atualizar todos os Produtos": every product, not only changed ones
    uint8_t TODOS_CLIENTES = 0;   // "Atualizar todos os Clientes"
    uint8_t TODOS_PEDIDOS = 0;    // "Atualizar todos os Pedidos Consulta"
    uint8_t TODAS_FORMAPAG = 0;   // "Atualizar todas as Formas de Pagto"
    uint8_t TODOS_MUNICIP = 0;    // "Atualizar todos os Municipios": without it no municipality is sent
    uint8_t TODAS_EMPRESAS = 0;   // "Atualizar todas as Empresas": without it no company is sent
    uint8_t AT_LOGO = 0;          // "Atualizar Logo": logged, and checked after a head-office send
    int32_t ID_REPRESENTANTE = 0; // "Atualizar somente o Representante: ": 0 every enabled representative

    // Who this installation is, for display: two-digit representative number, installation point, "-",
    // user name (UTF-8, at most 40 characters), as in "05A-Maria".
    std::string NOME_USUARIO;

    // Company number from orvan.cfg ([Orvan] Empresa, default 1); selects the head office's rows.
    int32_t company = 1;
};

} // namespace orvan
