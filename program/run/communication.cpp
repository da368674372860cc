// The communication driver RunCommunication and the progress window's part of a run.
#include "run/communication.h"
#include "common/file_errors.h"
#include "common/log.h"
#include "common/text.h"
#include "cp1252.h"
#include "flows/flows.h"
#include "flows/sealing.h"
#include "flows/steps.h"
#include "run/run_leftovers.h"
#include "run/run_lock.h"
#include "run/run_status.h"
#include "run/run_tables.h"
#include "security/password.h"
#include "services/archive_hooks.h"
#include "services/ftp_session.h"
#include "settings/ftp_tls_settings.h"
#include "settings/settings_record.h"
#include "status/receipts.h"
#include "table.h"
#include "tables.h"

#include <filesystem>
#include <string>
#include <utility>

namespace orvan {

namespace {

// Ends the run with an error box.
void Fail(RunContext& ctx, const std::string& text) { ShowError(ctx.ui, text); }

// Ends the run with an error box, then closes the connection and the session.
void FailAndDisconnect(RunContext& ctx, const std::string& text) {
    ShowError(ctx.ui, text);
    CloseInternet(ctx);
}

// Ends the run with the error box of a server step that failed and its cause, then closes the connection
// and the session.
void FtpFailAndDisconnect(RunContext& ctx, const std::string& text) {
    FtpErrorBox(ctx, text);
    CloseInternet(ctx);
}

// The head office's password check: the fixed password, exact and case-sensitive, trailing blanks aside.
bool CheckHeadOfficePassword(RunContext& ctx) {
    AddHistory(ctx, "Verificando senha do usuário...");
    if (ctx.settings.SENHA_USUARIO.view() != kHeadOfficePassword) {
        FailAndDisconnect(ctx, "Senha do usuário inválida.");
        return false;
    }
    return true;
}

// In a secure network the settings file comes sealed to this installation and signed by the head office,
// newer than the last one taken or that one again: opened in its place, or the run ends with the reason
// and a copy of the file in bkp/. A file that is refused changes nothing here. Its sequence is recorded at
// once: loading the same file again, as every run does while it stays on the server, changes nothing.
bool OpenSettingsFile(RunContext& ctx) {
    // Opened as a received package is, under its own name in tmp/.
    const std::string received = TmpPath(ctx.remote_file);
    std::error_code ec;
    std::filesystem::rename(ctx.local_file, received, ec);
    ReceivedSeal seal;
    if (ec) seal.refused = "o arquivo recebido não pôde ser lido";
    else seal = OpenReceivedFile(ctx, ctx.remote_file, std::string(kHeadOfficeName), kSettingsTrack);
    if (seal.failed) {
        CloseInternet(ctx);
        return false;
    }
    if (!seal.refused) {
        std::filesystem::rename(received, ctx.local_file, ec);
        if (ec) seal.refused = "o arquivo aberto não pôde ser gravado";
        else if (!RecordReceivedSeal(ctx, seal)) {
            CloseInternet(ctx);
            return false;
        }
    }
    if (!seal.refused) return true;
    std::string text = "Erro ao receber arquivo de configurações.|O arquivo " + ctx.remote_file +
                       " foi recusado: " + *seal.refused + ".";
    WriteLog(ctx.ui, "O arquivo " + ctx.remote_file + " foi recusado: " + *seal.refused);
    if (LocalFileExists(received) && CopyToBackup(ctx, ctx.remote_file))
        text += " Uma cópia foi guardada em " + BackupPath(ctx.remote_file) + ".";
    DeleteLocalFile(received);
    FailAndDisconnect(ctx, text);
    return false;
}

// The representative's password check against the settings file the head office publishes for it.
bool CheckRepresentativePassword(RunContext& ctx) {
    ctx.local_file = kRepresentativeConfigFile;
    ctx.remote_file = TwoDigits(ctx.settings.ID_REPRESENTANTE) + "_config.adm";
    AddHistory(ctx, "Recebendo arquivo " + ctx.remote_file + " para " + ctx.server + "...");
    if (!FtpGetFile(ctx.connection, ctx.remote_file, ctx.local_file, kMaxSettingsFileBytes)) {
        std::string text = "Erro ao receber arquivo de configurações.";
        if (FtpLastError(ctx.connection) == kFtpFileTooLarge)
            text += "|" + TooLargeText(ctx.remote_file, kMaxSettingsFileBytes);
        FtpFailAndDisconnect(ctx, text);
        return false;
    }
    AddHistory(ctx, "Arquivo de configurações recebido com sucesso.");
    if (ctx.secure.active && !OpenSettingsFile(ctx)) return false;
    ctx.CFGCOM_digest = ContentDigest(ctx.local_file); // the file goes once read
    if (!ReadRepresentativeConfig(ctx.ui, ctx.local_file, ctx.CFGCOM)) {
        // The file is no sound table of ours: its box has been shown; the run ends.
        CloseInternet(ctx);
        return false;
    }
    // Both passwords are 20 characters, compared as they are stored, blanks included; in a secure network
    // the file carries a verifier of the password instead of the password.
    const bool matches = ctx.secure.active
                             ? PasswordMatches(ctx.CFGCOM.SENHA.raw(), ctx.settings.SENHA_USUARIO.raw())
                             : ctx.CFGCOM.SENHA.raw() == ctx.settings.SENHA_USUARIO.raw();
    if (!matches) {
        FailAndDisconnect(ctx, "Senha do usuário inválida.");
        return false;
    }
    return true;
}

// What a connect that failed on TLS means for the user, as a second line of the box; empty for another
// failure.
std::string TlsFailure(const RunContext& ctx) {
    switch (ctx.last_error) {
    case kFtpTlsRefused: return "O servidor não oferece conexão segura (TLS), que a configuração exige.";
    case kFtpCertificateNotTrusted:
        return "O certificado do servidor não foi reconhecido: não é assinado por uma autoridade confiável" +
               std::string(ctx.tls.ca_file.empty() ? "" : " (" + ctx.tls.ca_file + ")") +
               " ou não é deste servidor.";
    case kFtpCertificateChanged:
        return "O certificado do servidor mudou: a chave aceita na primeira conexão era " +
               FingerprintText(ctx.tls.pinned) + "; o servidor apresentou agora " +
               FingerprintText(FtpLastFailure(ctx.session).fingerprint) +
               ". Se a troca foi feita pela empresa, apague a linha deste servidor em [Certificados] de " +
               kConnectionSettingsFile + ".";
    case kFtpCaFileUnreadable:
        return "Não foi possível ler os certificados da autoridade (CA) em " + ctx.tls.ca_file + ".";
    case kFtpTlsHandshakeFailed: return "A conexão segura (TLS) com o servidor falhou.";
    default: return {};
    }
}

// The run's steps, from reading the settings to closing the connection; `ctx.incomplete` stays set unless
// every one succeeded.
void RunSteps(RunContext& ctx) {

    SetAction(ctx, "Preparando comunicação...");
    AddHistory(ctx, "Lendo arquivo de configuração...");
    if (int error = ReadSettings(ctx.settings); error != 0) {
        Fail(ctx, "Erro (" + std::to_string(error) + " ao ler arquivo de configuração.");
        return;
    }
    AddHistory(ctx, "Arquivo de configuração foi lido com sucesso.");
    if (std::string error; !LoadSecureNetwork(ctx.settings.ADMINISTRADOR == 1, ctx.secure, error)) {
        Fail(ctx, "Erro ao ler as chaves da rede segura: " + error + ".");
        return;
    }
    ctx.server = cp1252_to_utf8(TrimRight(ctx.settings.FTP_SERVER.view()));
    // The FTP accounts were set up with the stored bytes (Windows-1252): the login goes out unconverted.
    ctx.user = ctx.settings.FTP_USER.str();
    ctx.password = ctx.settings.FTP_SENHA.str();
    ctx.folder = "vesto";
    // An installation from before TLS, without its settings, connects as it always did.
    ctx.tls = ReadFtpTlsSettings(FtpTls{FtpTlsMode::Off, {}});
    ctx.tls.pinned = ReadTrustedFingerprint(ctx.server);

    SetAction(ctx, "Iniciando serviços da internet...");
    AddHistory(ctx, "Iniciando funções da internet...");
    ctx.agent = "Comunicação";
    ctx.session = OpenFtpSession(ctx.ui, ctx.agent);
    if (!ctx.session) {
        Fail(ctx, "Erro ao iniciar funções da internet.");
        return;
    }
    FtpSetMaxRate(ctx.session, ReadMaxRate() * 1024);
    // Passive from the start where active mode failed before (a router in front of this installation).
    if (ReadRememberedPassive(ctx.server).value_or(false)) FtpSetPassive(ctx.session, true);

    AddHistory(ctx, "Funções da internet iniciadas com sucesso.");
    AddHistory(ctx, "Conectando a " + ctx.server + "...");
    ctx.connection = ConnectFtp(ctx.session, ctx.server, ctx.user, ctx.password, ctx.tls);
    if (!ctx.connection) {
        ctx.last_error = FtpLastError(ctx.session);
        std::string text = "Erro (" + std::to_string(ctx.last_error) + ") ao conectar " + ctx.server;
        if (std::string why = ctx.tls.mode == FtpTlsMode::Off ? "" : TlsFailure(ctx); !why.empty())
            text += "|" + why;
        else if (RefusedForWantOfTls(FtpLastFailure(ctx.session)))
            text += "|O servidor só aceita o login por conexão segura (TLS), que a configuração não usa "
                    "(\"Conexão segura (TLS)\": try ou require).";
        FtpFailAndDisconnect(ctx, text);
        return;
    }

    if (const std::string key = FtpTrustedFingerprint(ctx.connection); !key.empty() && key != ctx.tls.pinned)
        if (!RememberTrustedFingerprint(ctx.server, key))
            Log(ctx,
                std::string("A chave do servidor não pôde ser gravada em ") + kConnectionSettingsFile + ".");
    ctx.without_tls = ctx.tls.mode == FtpTlsMode::Try && !FtpConnectionSecured(ctx.connection);
    AddHistory(ctx, "Conectado com sucesso a " + ctx.server + ".");
    ctx.ui.set_progress_caption("Conectado a " + ctx.server);
    AddHistory(ctx, "Trocando para a pasta de dados \"vesto\"...");
    if (!FtpChangeFolder(ctx.connection, ctx.folder)) {
        FtpFailAndDisconnect(ctx, "Erro ao trocar para a pasta \"vesto\".");
        return;
    }

    AddHistory(ctx, "Troca de pasta efetuada com sucesso.");
    SetAction(ctx, "Autenticando usuário...");
    bool head_office = ctx.settings.ADMINISTRADOR == 1;
    // The settings file is signed by the head office's key of now: a rotation is followed before it.
    if (!head_office && ctx.secure.active && !FollowHeadOfficeKeyRotation(ctx)) {
        CloseInternet(ctx);
        return;
    }
    if (!(head_office ? CheckHeadOfficePassword(ctx) : CheckRepresentativePassword(ctx))) return;
    AddHistory(ctx, "Senha do usuário é valida.");
    AddHistory(ctx, "Pronto para receber e transmitir arquivos...");
    // What an earlier run of this installation left half-written on the server goes first.
    RemoveUnfinishedUploads(ctx);
    // The keys of the secure network on the server: a head office takes down the settings files it
    // published in clear before it was secure and publishes its key rotation; an installation follows it.
    if (head_office && ctx.secure.active && !(RemovePlainSettingsFiles(ctx) && PublishKeyRotation(ctx))) {
        CloseInternet(ctx);
        return;
    }

    // The flows of the role, in order; a flow that fails has shown its message and set FALHA.
    using Flow = void (*)(RunContext&);
    Flow head_office_flows[] = {ReceiveUserPackages, SendAdminPackages};
    Flow representative_flows[] = {ReceiveAdminPackages, SendUserPackage};
    for (Flow flow : head_office ? head_office_flows : representative_flows) {
        flow(ctx);
        if (ctx.FALHA) {
            // Orders leave even when the line cannot bring the head office's package down: after a
            // receive that the line failed (cut short again and again, or a server that stopped
            // answering), the representative's orders still go; the run ends not completed all the same,
            // with the receive's box, and the next run continues the package where it stopped.
            if (flow == ReceiveAdminPackages && FtpLineFailure(FtpLastError(ctx.connection))) {
                Log(ctx, "O recebimento falhou por causa da linha; os pedidos seguem assim mesmo.");
                ctx.FALHA = 0;
                SendUserPackage(ctx);
            }
            CloseInternet(ctx);
            return;
        }
    }

    CloseInternet(ctx);
    ctx.incomplete = false;
    std::string text = "Comunicação concluída com sucesso.";
    if (!ctx.set_aside.empty()) {
        text = "Comunicação concluída, mas estes arquivos recebidos não foram importados:";
        for (const std::string& line : ctx.set_aside) text += "|" + line;
    }
    if (ctx.without_tls) text += "|" + std::string(kWithoutTlsText);
    ctx.ui.message_box("Aviso", text, BoxIcon::Exclamation, BoxButtons::Ok);
}

} // namespace

void RunCommunication(RunContext& ctx) {
    tables::RegisterExchangeTables();
    ctx.incomplete = true;
    // The archive libraries' boxes are boxes of the run too: they reach the log through its interface.
    ArchiveHooksScope library_boxes(ctx.ui);
    RunSteps(ctx);
    // The run's outcome as the last line it writes, whatever ended it.
    Log(ctx, ctx.incomplete ? kRunFailedLine : kRunCompletedLine);
}

void CloseInternet(RunContext& ctx) {
    SetAction(ctx, "Finalizando serviços da internet...");
    if (ctx.connection) {
        // The mode the session ended in worked or was the last one left: the next run starts in it. Over
        // TLS the session is passive whatever the server's path back, which says nothing of plain FTP.
        const bool passive = FtpPassive(ctx.session);
        if (!FtpConnectionSecured(ctx.connection) &&
            passive != ReadRememberedPassive(ctx.server).value_or(false))
            RememberPassive(ctx.server, passive);
        AddHistory(ctx, "Desconectando de " + ctx.server + "...");
        if (CloseFtpConnection(ctx.connection))
            AddHistory(ctx, "Desconectado com sucesso de " + ctx.server + ".");
        else ShowError(ctx.ui, "Erro ao desconectar de " + ctx.server);
        ctx.connection = nullptr;
    }
    if (ctx.session) {
        AddHistory(ctx, "Finalizando funções da internet...");
        if (CloseFtpSession(ctx.session)) AddHistory(ctx, "Funções da internet finalizadas com sucesso.");
        else ShowError(ctx.ui, "Erro ao finalizar funções da internet.");
        ctx.session = nullptr;
    }
}

bool RunProgress(UserInterface& ui, const RunOptions& options, Database* database,
                 std::vector<std::string>* set_aside, Clock clock) {
    RunLock lock;
    if (!lock.acquire(ui)) return false;
    RemoveRunLeftovers(); // of a run that was killed
    RunTables tables;
    if (!tables.open(ui)) return false;
    RunContext ctx(ui, options, &tables, database);
    ctx.clock = std::move(clock);
    RunCommunication(ctx);
    RemoveRunLeftovers();
    if (set_aside) *set_aside = ctx.set_aside;
    return !ctx.incomplete;
}

} // namespace orvan
