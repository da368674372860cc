// The head office's own tables: companies, municipalities, sellers, representatives with the supervisor's
// links, the deletion registry, the order consultations, and the bank carriers and portfolios of its data
// folder. Products, accessories and payment forms are the catalog's; clients and partners the clients'.
#pragma once

#include "catalog.h"
#include "plan.h"

#include <filesystem>

namespace orvan::sample {

// Writes the tables below `head_office` (dados/*.tps) and portador.tps and auxiliar.tps in `data_folder`.
bool WriteHeadOfficeTables(const NetworkPlan& plan, const Catalog& catalog, const std::string& ftp_server,
                           const std::filesystem::path& head_office, const std::filesystem::path& data_folder,
                           NetworkReport& report);

} // namespace orvan::sample
