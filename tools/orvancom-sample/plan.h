// The shape of a sample network, decided before any table is written: the representatives with their
// roles, passwords and sellers, the supervisor's links, and which seller serves each client. Every table
// writer reads it, so the tables agree with each other.
#pragma once

#include "sample.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvan::sample {

// The head office's companies: company 1 is the one orvan.cfg names; ID_EMP_GERENCIAL is its id in the
// management database, deliberately unlike ID_EMPRESA so that the two cannot be confused unnoticed.
inline constexpr int kCompany = 1;
inline constexpr int kCompanyManagementId = 10;
inline constexpr int kBranch = 2;
inline constexpr int kBranchManagementId = 20;

// The seller of the head office itself (ID_REPRESENTANTE 0): its clients go to no representative.
inline constexpr int kHouseSeller = 1;
// Seller k (1, 2) of representative r has the id r * 10 + k.
inline constexpr int kSellersPerRepresentative = 2;
inline int SellerId(int representative, int k) { return representative * 10 + k; }

// Head-office clients whose id ends in this digit carry no change to send (SIT_ATUAL 0).
inline constexpr int kUnchangedClientEvery = 7;

// Bank carriers (portador.tps ids) and portfolios (auxiliar.tps TIPO "CAR" codes) the receivables use.
inline constexpr int kCarriers = 6;
inline constexpr int kPortfolios = 4;

inline constexpr std::string_view kHeadOfficePassword = "pxlvoqremta";
inline constexpr std::string_view kVersion = "3.05"; // VERSAO of every settings record

struct RepresentativePlan {
    int number = 0;
    RepresentativeRole role = RepresentativeRole::Single;
    std::string password;     // REP:SENHA
    std::vector<int> sellers; // its own sellers (ID_REPRESENTANTE)
};

struct NetworkPlan {
    uint64_t seed = 0;
    int32_t today = 0; // day number
    int clients = 0;
    int products = 0;
    std::vector<RepresentativePlan> representatives;
    std::vector<int> sellers;                        // every seller id, the house seller first
    int supervisor = 0;                              // the supervisor's number
    std::vector<int> supervisor_links;               // sellers linked to it in supxven.tps
    std::vector<int> client_seller;                  // the seller of client id i at [i - 1]
    std::vector<std::vector<int>> clients_of_seller; // client ids of seller id s at [s]

    // A client of the seller, or any client when it has none.
    int ClientOf(int seller, class Random& random) const;
};

NetworkPlan MakePlan(const NetworkOptions& options, int32_t today);

} // namespace orvan::sample
