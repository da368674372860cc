// What the head office sells: products (upholstery and furniture), the accessories a product may carry,
// and the payment forms.
#pragma once

#include "plan.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvan::sample {

struct Catalog {
    std::vector<int64_t> price_cents; // the price of product id i at [i - 1]
    int64_t accessories = 0;
    int64_t payment_forms = 0;
};

// Writes dados/produto.tps, dados/acessori.tps and dados/formapag.tps below `head_office`, every record
// with SIT_ATUAL 1 (to be sent). False, with the reason, on a write failure.
bool WriteCatalog(const NetworkPlan& plan, const std::filesystem::path& head_office, Catalog& catalog,
                  NetworkReport& report);

} // namespace orvan::sample
