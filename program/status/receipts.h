// Receipts: every package one side of the exchange sends names, by name and content digest, what that side
// loaded from the other lately. The head office's package for a representative names the ".usr" packages of
// the representative's installations it imported; a representative's ".usr" names the ".adm" packages and
// the settings file NN_config.adm it loaded. A sender that sees no receipt for what it sent knows the
// package never arrived (the server lost it, someone deleted it) and sends it again.
//
// The receipts travel inside the package as one more item, "recibos.txt", a small text file:
//
//   # recibos orvancom 1
//   # 01_20261213_110205.adm
//   01A_20261213_104951.usr 6f0c2a9d41b7e3c58a1f0e2d9b6c4a37
//   01_config.adm 0d41b7e3c58a1f0e2d9b6c4a376f0c2a
//
// the package it travels in, as it was named when it was made (so that no two packages have the same
// content, however little they carry, while a package sent again keeps its content), then one package per
// line, its name on the server and the digest of its content (the archive itself, or the
// settings table, after a secure network's seal is opened). Readers take the items they know by name, so a
// peer from before receipts never extracts this one, and a package from such a peer has none: nothing is
// acknowledged, and what was sent to it is sent again only as often as the rules below allow. In a secure
// network the item is inside what is sealed and signed, with the rest of the package.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The item's name in a package, and where it is written and extracted (tmp/).
inline constexpr std::string_view kReceiptsItem = "recibos.txt";

struct Receipt {
    std::string name;   // the package's name on the server (or NN_config.adm)
    std::string digest; // ContentDigest of what was loaded
};

// Receipts carried per installation: the newest this many. Acknowledging again what was acknowledged
// before costs a line; a package that lost its receipts (it vanished too) is made good by the next one.
inline constexpr std::size_t kReceiptsPerInstallation = 10;

// The digest of a file's content, 32 hexadecimal digits (BLAKE2b, 128 bits); empty when it cannot be read.
std::string ContentDigest(const std::string& path);

// Writes the receipts of the package `package` to `path` (replacing it). False when it cannot be written.
bool WriteReceipts(const std::string& path, const std::string& package, const std::vector<Receipt>& receipts);

// The receipts of a file that came from the other side, read as data from outside: at most 16 KB and 200
// lines are read, and only lines of a plain package name (letters, digits, "_", "-", ".", at most 64) and a
// digest of 32 hexadecimal digits are taken. Nothing for a missing file.
std::vector<Receipt> ReadReceipts(const std::string& path);

} // namespace orvan
