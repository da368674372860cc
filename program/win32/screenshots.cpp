// Takes pictures of the Win32 windows, for a person to look at (layout, accents):
//   orvancom-screenshots OUTPUT_FOLDER
//       the windows with sample contents, run in a scratch work folder (it makes dados/, tmp/ and bkp/
//       there). Each window is shown, painted and copied from the screen into OUTPUT_FOLDER/NAME.bmp
//       (scripts/screenshots --windows turns them into PNG): the main window at the head office, receiving
//       and sending, and at a representative; the configuration window with a box it shows and the keys
//       window; the progress window with a history; the status window of a head office whose server cannot
//       be reached.
//   orvancom-screenshots OUTPUT_FOLDER --run INSTALLATION NAME [--send]
//       one real exchange run of the installation through its main window, as a person presses "&OK"
//       (with --send, at the head office, "Só Receber / Não Transmitir" unmarked first). Every box is
//       answered with its default button, as a person pressing Enter would, and written to standard error
//       as orvancom-cli writes its boxes; the run's history goes to standard output, a line each.
//       OUTPUT_FOLDER/NAME.bmp is the screen under the window that was in front when the run's last box
//       came up, with that box over it. The exit status is 0 when the run completed.
#include "common/file_errors.h"
#include "config_window.h"
#include "keys_window.h"
#include "main_window.h"
#include "progress_window.h"
#include "services/archive_hooks.h"
#include "settings/representatives.h"
#include "startup/main_window_setup.h"
#include "startup/startup.h"
#include "status_window.h"
#include "table.h"
#include "tables.h"
#include "wide_text.h"
#include "win32_user_interface.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using orvan::win32::Form;

std::string g_out; // the output folder, with a trailing separator

// Writes the screen's pixels in `rect` as a 24-bit BMP file OUTPUT_FOLDER/NAME.bmp.
bool SaveScreen(const RECT& rect, const std::string& name) {
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up, as a BMP file holds its rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    SelectObject(memory, old);
    DWORD row = static_cast<DWORD>((width * 3 + 3) & ~3);
    DWORD image = row * static_cast<DWORD>(height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + image;
    info.bmiHeader.biSizeImage = image;
    std::string path = g_out + name + ".bmp";
    bool written = false;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                  std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
                  std::fwrite(bits, image, 1, out) == 1;
        written = std::fclose(out) == 0 && written;
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!written) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return written;
}

// The window as it is on the screen, frame and caption included.
bool SaveWindow(HWND window, const std::string& name) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return SaveScreen(rect, name);
}

// Shows the form, lets it paint, and takes its picture.
bool Save(Form& form, const std::string& name) {
    form.show();
    for (int i = 0; i < 5; ++i) {
        Form::PumpMessages();
        Sleep(60);
    }
    return SaveWindow(form.hwnd(), name);
}

// A box's picture, taken once it is on the screen, then answered with its default button.
const char* g_box_name = nullptr;
void CALLBACK TakeBox(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    HWND box = GetActiveWindow();
    if (!box) box = GetForegroundWindow();
    if (box && g_box_name) SaveWindow(box, g_box_name);
    if (box) PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
}

// --- One real run through the main window. ----------------------------------------------------------------

// The window that was in front when the latest box was asked for, and the name of the run's picture.
HWND g_front = nullptr;
std::string g_run_picture;

// Once the box is up: the picture of the front window with the box over it (the union of the two on the
// screen; a later box's picture replaces it), then the box's default button is pressed.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = GetActiveWindow();
    wchar_t type[16] = L"";
    if (box) GetClassNameW(box, type, 16);
    if (!box || std::wcscmp(type, L"#32770") != 0) return; // not up yet: the timer comes again
    KillTimer(nullptr, timer);
    RECT area{};
    GetWindowRect(box, &area);
    if (g_front && IsWindowVisible(g_front)) {
        RECT front{};
        GetWindowRect(g_front, &front);
        UnionRect(&area, &area, &front);
    }
    SaveScreen(area, g_run_picture);
    LRESULT id = SendMessageW(box, DM_GETDEFID, 0, 0);
    HWND button = HIWORD(id) == DC_HASDEFID ? GetDlgItem(box, LOWORD(id)) : nullptr;
    if (button) SendMessageW(button, BM_CLICK, 0, 0);
    else PostMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
}

// The program's interface, its boxes answered by AnswerBox and written to standard error.
class AnsweringUi : public orvan::win32::Win32UserInterface {
  public:
    orvan::BoxAnswer message_box(std::string_view caption, std::string_view text, orvan::BoxIcon icon,
                                 orvan::BoxButtons buttons) override {
        g_front = GetActiveWindow();
        SetTimer(nullptr, 0, 300, AnswerBox);
        orvan::BoxAnswer answer = Win32UserInterface::message_box(caption, text, icon, buttons);
        std::string shown =
            caption.empty() ? std::string(text) : std::string(caption) + ": " + std::string(text);
        for (char& c : shown)
            if (c == '|') c = '\n';
        if (answer == orvan::BoxAnswer::Yes) shown += "\n(Sim)";
        if (answer == orvan::BoxAnswer::No) shown += "\n(Não)";
        std::fprintf(stderr, "%s\n", shown.c_str());
        std::fflush(stderr);
        return answer;
    }
};

int RealRun(const char* folder, const std::string& name, bool send) {
    if (!SetCurrentDirectoryA(folder)) {
        std::fprintf(stderr, "cannot use the folder %s\n", folder);
        return 2;
    }
    g_run_picture = name;
    AnsweringUi ui;
    orvan::InstallArchiveHooks(ui);
    if (!orvan::StartProgram(ui)) return 1;
    orvan::RunOptions options;
    orvan::MainWindowSetup setup;
    if (!orvan::PrepareMainWindow(ui, options, setup)) return 1;
    bool completed = false;
    if (!ui.ended()) {
        orvan::win32::MainWindow window(ui, options, setup);
        // The run in its progress window, as the window runs it; the history is read from the window's
        // list once the run has ended.
        window.runExchange = [&] {
            orvan::win32::ProgressWindow progress(ui, options, setup.database.get(), window.hwnd());
            completed = progress.run();
            for (const std::string& line : orvan::win32::ListLines(progress.historyList))
                std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            // A failed run leaves the main window open, as it would for a person; the tool closes it.
            if (!completed) PostMessageW(window.hwnd(), WM_CLOSE, 0, 0);
            return completed;
        };
        window.openWindow();
        if (send && setup.administrator) {
            orvan::win32::SetChecked(window.optionCheckBoxes[0], false);
            SendMessageW(window.hwnd(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                         reinterpret_cast<LPARAM>(window.optionCheckBoxes[0]));
        }
        // "&OK" pressed once the window's loop runs.
        PostMessageW(window.hwnd(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                     reinterpret_cast<LPARAM>(window.okButton));
        if (!ui.ended()) window.exec();
    }
    orvan::CloseMainWindow(setup);
    return completed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[2], "--run") == 0 && argc <= 6) {
        g_out = argv[1];
        if (!g_out.empty() && g_out.back() != '\\' && g_out.back() != '/') g_out += '\\';
        return RealRun(argv[3], argv[4], argc == 6 && std::strcmp(argv[5], "--send") == 0);
    }
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: orvancom-screenshots OUTPUT_FOLDER [--run INSTALLATION NAME [--send]]\n");
        return 2;
    }
    g_out = argv[1];
    if (!g_out.empty() && g_out.back() != '\\' && g_out.back() != '/') g_out += '\\';
    orvan::win32::Win32UserInterface ui;
    if (!orvan::CreateWorkingFolders(ui)) return 1;
    bool saved = true;

    orvan::RunOptions options;
    options.NOME_USUARIO = "00A-Matriz São Paulo";
    orvan::MainWindowSetup setup{true, "Orvan 2008.3.1C - Comunicação"};
    {
        orvan::win32::MainWindow main_window(ui, options, setup);
        saved &= Save(main_window, "main");
        orvan::win32::SetChecked(main_window.optionCheckBoxes[0], false);
        SendMessageW(main_window.hwnd(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                     reinterpret_cast<LPARAM>(main_window.optionCheckBoxes[0]));
        orvan::win32::SetChecked(main_window.optionCheckBoxes[2], true);
        saved &= Save(main_window, "main-sending");
    }
    {
        orvan::MainWindowSetup representative{false, setup.caption};
        options.NOME_USUARIO = "05A-João Araújo";
        orvan::win32::MainWindow representative_window(ui, options, representative);
        saved &= Save(representative_window, "main-representative");
    }
    {
        orvan::win32::ConfigWindow config(ui, nullptr);
        orvan::win32::SetControlText(config.representativeEdit, "05");
        orvan::win32::SetControlText(config.pointEdit, "A");
        orvan::win32::SetControlText(config.serverEdit, "ftp.exemplo.com.br");
        orvan::win32::SetControlText(config.userEdit, "vendas");
        orvan::win32::SetControlText(config.ftpPasswordEdit, "segredo");
        orvan::win32::SetControlText(config.userPasswordEdit, "senha");
        saved &= Save(config, "config");
        // The box of a refused installation point, over the window.
        g_box_name = "config-point";
        SetTimer(nullptr, 0, 400, TakeBox);
        ui.message_box("Verifique", orvan::kPointMessage, orvan::BoxIcon::Exclamation, orvan::BoxButtons::Ok);
        // The keys of a secure network, opened from the unlocked window (the scratch folder gets a key pair).
        orvan::win32::KeysWindow keys(ui, config.hwnd());
        saved &= Save(keys, "keys");
    }
    {
        orvan::win32::ProgressWindow progress(ui, options, nullptr, nullptr);
        progress.set_progress_caption("Conectado a ftp.exemplo.com.br");
        progress.set_action("Autenticando usuário...");
        for (const char* line :
             {"Lendo arquivo de configuração...", "Arquivo de configuração foi lido com sucesso.",
              "Iniciando funções da internet...", "Funções da internet iniciadas com sucesso.",
              "Conectando a ftp.exemplo.com.br...", "Conectado com sucesso a ftp.exemplo.com.br.",
              "Trocando para a pasta de dados \"vesto\"...", "Troca de pasta efetuada com sucesso.",
              "Recebendo arquivo 05_config.adm para ftp.exemplo.com.br...",
              "Arquivo de configurações recebido com sucesso.", "Senha do usuário é valida."})
            progress.add_history(line);
        saved &= Save(progress, "progress");
    }
    {
        // The status of a network whose server cannot be reached: what the head office knows itself.
        orvan::ConfigForm head_office{0, true, "", "127.0.0.1:1", "vendas", "segredo", "pxlvoqremta"};
        head_office.tls.mode = orvan::FtpTlsMode::Off;
        orvan::store::Table reps(orvan::tables::kRepresentante);
        if (orvan::StoreConfigForm(ui, head_office) && orvan::OpenChecked(ui, reps)) {
            orvan::AddRepresentative(reps, {1, "Ana Lúcia", std::nullopt, "B", "a"});
            orvan::AddRepresentative(reps, {2, "João Araújo", std::nullopt, "", "b"});
            reps.close();
            orvan::win32::StatusWindow status(ui, nullptr);
            if (status.refresh()) saved &= Save(status, "status");
        }
    }
    return saved ? 0 : 1;
}
