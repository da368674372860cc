// The run: the progress window's work and the communication driver RunCommunication, which reads the
// settings, connects to the FTP server, changes to its folder "vesto", checks the user's password, runs
// the flows of the installation's role and disconnects.
#pragma once

#include "run/run_context.h"

#include <string>
#include <vector>

namespace orvan {

// The head office's fixed user password.
inline constexpr const char* kHeadOfficePassword = "pxlvoqremta";

// The last line of every run in orvancom.log: its outcome, for whoever reads the log afterwards.
inline constexpr const char* kRunCompletedLine = "Resultado da comunicação: concluída.";
inline constexpr const char* kRunFailedLine = "Resultado da comunicação: não concluída.";

// One exchange run from start to end; every failure is shown in one message box. The outcome is the run
// context's incomplete flag: clear only when every step succeeded. A completed run ends with the box
// "Comunicação concluída com sucesso.", or, when it received something it did not load (set_aside), with
// one that lists each of them and where it is. Every run ends with its outcome's line in orvancom.log.
void RunCommunication(RunContext& ctx);

// Closes the run's FTP connection and internet session, whichever are open, with their history lines;
// a failure to close is shown and the handle is dropped all the same. Safe to call in any state.
void CloseInternet(RunContext& ctx);

// What the progress window does, for a front end without one: takes the installation's run lock (a second
// run is refused with a box), removes what a killed run left in tmp/ (run_leftovers.h), opens the local
// tables, runs RunCommunication on a fresh run context, removes what the run left in tmp/ and releases the
// tables and the lock. True when the run completed.
// The run reaches the head office's database through `database` (null: none). `set_aside`, when given,
// receives the run's lines of what it received and did not load (RunContext::set_aside). The run takes
// today and the time of day from `clock`.
bool RunProgress(UserInterface& ui, const RunOptions& options, Database* database = nullptr,
                 std::vector<std::string>* set_aside = nullptr, Clock clock = SystemLocalTime);

} // namespace orvan
