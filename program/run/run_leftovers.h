// What a run leaves in tmp/ while it works, and its removal. A run downloads into "<name>.part" files,
// writes the representative's settings file tmp/config.sap, the exchange tables (tmp/*.sap, with the
// "-wal", "-shm" or "-journal" files SQLite keeps beside a table while it is open) and the packages
// (tmp/*.adm, tmp/*.usr), and in a secure network the sealed copy of an upload ("<name>.selado") and the
// opened copy of a download ("<name>.aberto"), which holds a package in clear; the head office sets a
// representative's exchange tables aside in a folder named by its two digits (tmp/07/) while its package goes
// out. None of it is of use once the run is over: a package still on the server is downloaded again, and the
// exchange tables are written anew for every package. A run that ends normally removes them; one that was
// killed leaves them, and the next run removes them at its start, under the run lock, before it makes any of
// its own.
//
// The picture tmp/logo2.wmf stays: the representative's applications show it, and the head office packs it.
// The local tables in dados/ are never touched: the sales applications may hold them open, and SQLite
// folds a table's log back into it when its last connection closes.
#pragma once

#include <string_view>

namespace orvan {

// Whether a file name of tmp/ is of a kind that only a run makes (a download in progress, an exchange file
// with its SQLite companions, a package).
bool IsRunLeftover(std::string_view name);

// Whether a folder of tmp/ is of the kind that only a run makes (two digits: a representative's tables
// set aside).
bool IsRunLeftoverFolder(std::string_view name);

// Removes every such file from tmp/ of the current folder, and from such folders, and the folders left
// empty. Call it only while holding the run lock.
void RemoveRunLeftovers();

} // namespace orvan
