// The run context: everything one exchange run works on, owned by the progress window for the length of
// the run and handed to RunCommunication, CloseInternet, ShowStatus and the four flows.
//
// Texts are UTF-8 like every text of the user interface; the flows convert record texts (Windows-1252)
// when they put them here. The FTP user and password are the exception: they go to the server, which knows
// them as the record's bytes, so they keep those bytes. ACAO and the history buffer are cut to their widths
// (40 and 80 characters) when they are shown.
#pragma once

#include "common/user_interface.h"
#include "layouts.h"
#include "run/clock.h"
#include "run/logged_ui.h"
#include "run/run_options.h"
#include "run/run_tables.h"
#include "security/secure_network.h"
#include "services/ftp_session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvan {

// The FTP session's handles; the FTP client defines them. Null means closed.
struct FtpSession;
struct FtpConnection;
class Database;

struct RunContext {
    RunContext(UserInterface& front_end, const RunOptions& options_, RunTables* tables_ = nullptr,
               Database* database_ = nullptr)
        : logged_ui(front_end), options(options_), local_tables(tables_), database(database_) {}
    // The context of a run's second thread (run_worker.h): the run's options, tables, database, clock,
    // settings, keys and server, none of its state, and `relay` as its user interface as it is. The relay
    // carries the calls to the run's own user interface, which logs the boxes once, when they are shown.
    RunContext(const RunContext& run, UserInterface& relay)
        : logged_ui(relay), ui(relay), options(run.options), local_tables(run.local_tables),
          database(run.database), clock(run.clock), settings(run.settings), secure(run.secure),
          CFGCOM(run.CFGCOM), server(run.server), folder(run.folder) {}
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;

    LoggedUserInterface logged_ui; // the front end, with every box also written to orvancom.log
    UserInterface& ui = logged_ui; // the person watching the run: boxes, action line, history list
    const RunOptions& options;     // the main window's options for this run
    RunTables* local_tables;       // the local tables, open for the run (the progress window's)
    Database* database;            // the head office's database (the main window's); null when there is none
    Clock clock = SystemLocalTime; // today and the time of day for package names and date rules

    // The run's open local table of a definition of tables.h (run.table(tables::kClientes)).
    store::Table& table(const store::TableDef& def) { return local_tables->get(def); }

    tables::Settings settings{};     // the settings record vestocfg as read at the start of the run
    SecureNetwork secure;            // this installation's keys and whom it trusts, read with the settings
    tables::Representative CFGCOM{}; // a representative's configuration as the head office published it
                                     // (NN_config.adm), read before the password check
    std::string CFGCOM_digest;       // the content digest of that file as it was read, for the receipts

    std::string ACAO;        // action line: what is being done (40 characters shown)
    std::string history;     // the next history line, appended to HISTORICO by ShowStatus (80 shown)
    uint8_t FALHA = 0;       // set to 1 by a flow that failed after showing its own message
    bool incomplete = false; // set when the run starts, cleared only when every step succeeded
    // The head-office send writes the next representative's tables while a package goes out; false: only
    // once the package before is out and confirmed (the same work, one step at a time).
    bool send_ahead = true;
    // What the run received but did not load, one line each for its last box: a package kept aside in bkp/
    // ("NAME: guardado em bkp/NAME"), an entry left on the server ("NAME: deixado no servidor").
    std::vector<std::string> set_aside;

    // Internet session and FTP connection.
    std::string agent;                   // agent name of the session ("Comunicação")
    std::string proxy;                   // proxy name: empty, direct access
    std::string proxy_bypass;            // proxy bypass list: empty
    std::string server;                  // vestocfg FTP_SERVER without trailing blanks (may carry ":port")
    std::string user;                    // vestocfg FTP_USER as stored, Windows-1252 (may be empty)
    std::string password;                // vestocfg FTP_SENHA as stored, Windows-1252
    FtpTls tls;                          // how the connection is secured (dados/conexao.cfg)
    bool without_tls = false;            // `try` found no TLS: the login went in clear
    std::string folder;                  // the FTP data folder, "vesto"
    FtpSession* session = nullptr;       // open internet session, null when closed
    FtpConnection* connection = nullptr; // open FTP connection, null when closed
    uint32_t last_error = 0;             // the FTP client's error number of the last failed call

    std::string local_file;  // file being transferred, local name (as in "tmp/config.sap")
    std::string remote_file; // file being transferred, name on the server
};

} // namespace orvan
