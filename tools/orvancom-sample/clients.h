// Clients and their partners: companies (CNPJ, legal and trading name, partners) and people (CPF), with an
// address in one of the sample's towns and the three memos (bank and commercial references, remarks).
// The head office's client table and the clients a representative adds are made here alike.
#pragma once

#include "layouts.h"
#include "plan.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace orvan::sample {

class Random;

using ClientMemos = std::array<std::string, 3>; // I_BAN, I_COM, OBS (Windows-1252)

// Fills an emptied client record and its memos. `document` is the client's CNPJ (a company) or CPF (a
// person), already formatted; `today` is the day the client was registered.
void FillClient(tables::Client& client, ClientMemos& memos, int id, int seller, const std::string& document,
                int32_t today, Random& random);

// How many partners a client gets: 1 to 3 for a company, none for a person.
int PartnerCount(const tables::Client& client, Random& random);
// Fills an emptied partner record of the client.
void FillPartner(tables::Partner& partner, int client_id, Random& random);

// A new CNPJ (70 in 100) or CPF that is not in `taken`; it is added there.
std::string NewDocument(Random& random, std::set<std::string>& taken);

// Writes dados/clientes.tps and dados/socios.tps below `head_office`: clients 1 to plan.clients, each with
// the seller the plan gives it, SIT_ATUAL 1.
bool WriteClients(const NetworkPlan& plan, const std::filesystem::path& head_office, NetworkReport& report);

} // namespace orvan::sample
