// The program's start, shared by the Qt program and orvancom-cli: the working folders and the local
// tables' structure registrations, before anything else is opened.
#pragma once

#include "common/user_interface.h"

namespace orvan {

// Makes sure "dados", "tmp" and "bkp" exist below the current folder, in this order. When one cannot be
// created the user is told "Erro ao criar pasta "dados"." (or "tmp", "bkp") and false comes back: the
// program ends. tmp/ and the settings record dados/vestocfg.tps, when it exists, are then made readable by
// their owner only (also those of an installation from before); where that fails, orvancom.log says so.
bool CreateWorkingFolders(UserInterface& ui);

// Everything before the main window: the folders, then the local tables' structure registrations (a
// second start registers the same again). False when the program must end.
bool StartProgram(UserInterface& ui);

} // namespace orvan
