// The Win32 windows, driven as a person would through the windows' own message loop: keys are posted to the
// control that has the focus and the loop takes them; boxes of the windows go to a recorder that answers
// them. The configuration window's rules are the core's (tested there); these tests show that the window
// applies them, and that texts with accents cross the window's edge unchanged.
#include "common/file_errors.h"
#include "common/text.h"
#include "config_window.h"
#include "form.h"
#include "keys_window.h"
#include "main_window.h"
#include "progress_window.h"
#include "recording_ui.h"
#include "security/keys.h"
#include "settings/config.h"
#include "settings/representatives.h"
#include "startup/startup.h"
#include "status_window.h"
#include "table.h"
#include "tables.h"
#include "wide_text.h"
#include "win32_user_interface.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace orvan::testing {
namespace {

using namespace orvan::win32;

// Posts a key to the control that has the focus (with Ctrl held when asked) and lets the loop take it.
void Press(WORD key, bool ctrl = false) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE control = keys[VK_CONTROL];
    if (ctrl) {
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
    }
    HWND focus = GetFocus();
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(focus, WM_KEYDOWN, key, 1 | scan);
    PostMessageW(focus, WM_KEYUP, key, 1 | scan | 0xC0000000);
    Form::PumpMessages();
    if (ctrl) {
        keys[VK_CONTROL] = control;
        SetKeyboardState(keys);
    }
}

// Types a text into an entry as the keyboard would (the entry then counts as changed).
void Type(HWND edit, const std::string& text) {
    SetFocus(edit);
    SetControlText(edit, "");
    for (wchar_t c : Wide(text)) PostMessageW(edit, WM_CHAR, c, 1);
    Form::PumpMessages();
}

void Click(HWND button) {
    SendMessageW(button, BM_CLICK, 0, 0);
    Form::PumpMessages();
}

class Win32WindowsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(StartProgram(ui)); }

    // The configuration window filled with a representative's valid values; a test changes one of them.
    void FillValid(ConfigWindow& window) {
        SetControlText(window.representativeEdit, "05");
        SetControlText(window.pointEdit, "B");
        SetControlText(window.serverEdit, "ftp.exemplo.com.br");
        SetControlText(window.userEdit, "vendas");
        SetControlText(window.ftpPasswordEdit, "segredo");
        SetControlText(window.userPasswordEdit, "açúcar é ótimo");
    }

    WorkFolder folder_;
    RecordingUi ui;
};

// Each refusal of "&Ok" through the real window: the focus goes to the control the rule names, with the
// box the rule gives (or none), and nothing is stored.
TEST_F(Win32WindowsTest, ConfigWindowRefusesWhatTheRulesRefuse) {
    struct Case {
        const char* what;
        HWND ConfigWindow::*control; // the entry changed, and where the focus must end
        const char* text;
        bool typed;      // typed (the point is checked when left after a change) or set
        const char* box; // the box's text, null for none
    };
    const Case cases[] = {
        {"representative 0", &ConfigWindow::representativeEdit, "00", false, nullptr},
        {"no server", &ConfigWindow::serverEdit, "", false, nullptr},
        {"no FTP password", &ConfigWindow::ftpPasswordEdit, "", false, nullptr},
        {"a blank user password", &ConfigWindow::userPasswordEdit, "   ", false, nullptr},
        {"a lower-case point", &ConfigWindow::pointEdit, "c", true, kPointMessage},
        {"a user in the server's place", &ConfigWindow::serverEdit, "vendas@ftp.exemplo", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.boxes.clear();
        ConfigWindow window(ui, nullptr);
        window.show();
        FillValid(window);
        if (c.typed) Type(window.*c.control, c.text);
        else SetControlText(window.*c.control, c.text);
        Click(window.okButton);
        EXPECT_EQ(GetFocus(), window.*c.control);
        if (!c.box) {
            EXPECT_TRUE(ui.boxes.empty());
        } else {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].caption, "Verifique");
            if (*c.box) {
                EXPECT_EQ(ui.boxes[0].text, c.box);
            }
        }
        ConfigForm stored;
        EXPECT_FALSE(LoadConfigForm(stored)) << "nothing may be stored";
    }
}

// What the window stores is what was typed, accents included; "&Cancelar" discards what was typed since.
TEST_F(Win32WindowsTest, ConfigWindowStoresWhatWasTypedAndCancelDiscards) {
    {
        ConfigWindow window(ui, nullptr);
        window.show();
        FillValid(window);
        Click(window.okButton);
        EXPECT_TRUE(ui.boxes.empty());
    }
    ConfigForm stored;
    ASSERT_TRUE(LoadConfigForm(stored));
    EXPECT_EQ(stored.representative, 5);
    EXPECT_EQ(stored.point, "B");
    EXPECT_EQ(stored.ftp_server, "ftp.exemplo.com.br");
    EXPECT_EQ(TrimRight(stored.user_password), "açúcar é ótimo");

    ConfigWindow window(ui, nullptr);
    window.show();
    EXPECT_EQ(ControlText(window.userPasswordEdit), "açúcar é ótimo") << "the stored record is shown";
    SetControlText(window.serverEdit, "outro.servidor");
    Click(window.cancelButton);
    EXPECT_EQ(ControlText(window.serverEdit), "ftp.exemplo.com.br");
    ASSERT_TRUE(LoadConfigForm(stored));
    EXPECT_EQ(stored.ftp_server, "ftp.exemplo.com.br");
}

// Ctrl+K frees the head-office box; marking it locks the representative's fields, and the head office is
// stored with representative 0.
TEST_F(Win32WindowsTest, ConfigWindowCtrlKMakesAHeadOffice) {
    ConfigWindow window(ui, nullptr);
    window.show();
    FillValid(window);
    EXPECT_FALSE(IsWindowEnabled(window.administratorCheckBox));
    SetFocus(window.serverEdit);
    Press('K', true);
    ASSERT_TRUE(IsWindowEnabled(window.administratorCheckBox));
    EXPECT_TRUE(IsWindowEnabled(window.keysButton));
    Click(window.administratorCheckBox);
    EXPECT_TRUE(Checked(window.administratorCheckBox));
    EXPECT_FALSE(IsWindowEnabled(window.representativeEdit));
    EXPECT_FALSE(IsWindowEnabled(window.pointEdit));
    Click(window.okButton);
    ConfigForm stored;
    ASSERT_TRUE(LoadConfigForm(stored));
    EXPECT_TRUE(stored.administrator);
    EXPECT_EQ(stored.representative, 0);
}

// The keys window makes no pair until its button is pressed, then shows this installation's key and enrols
// a head office key pasted into it; a line that is no key is refused with a box.
TEST_F(Win32WindowsTest, KeysWindowEnrolsTheHeadOfficeKey) {
    KeysWindow window(ui, nullptr);
    window.show();
    std::string error;
    EXPECT_FALSE(LoadKeyPair(error)) << "opening the window makes no pair";
    EXPECT_EQ(ControlText(window.ownKeyEdit), "");
    Click(window.createButton);
    std::optional<KeyPair> made = LoadKeyPair(error);
    ASSERT_TRUE(made) << error;
    const std::string own = ControlText(window.ownKeyEdit);
    ASSERT_EQ(own, PublicKeyText(made->pub));
    EXPECT_EQ(ControlText(window.fingerprintLabel), "Impressão digital: " + KeyFingerprint(made->pub));
    ui.boxes.clear();
    SetControlText(window.headOfficeKeyEdit, "orvan1:não é chave");
    Click(window.trustButton);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Verifique");
    EXPECT_EQ(GetFocus(), window.headOfficeKeyEdit);

    SetControlText(window.headOfficeKeyEdit, own); // any valid key stands for the head office's
    Click(window.trustButton);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text.rfind(
                  "Chave da matriz cadastrada (impressão digital " + KeyFingerprint(made->pub) + ").", 0),
              0u)
        << ui.boxes[1].text;
    TrustStore trusted;
    ASSERT_TRUE(LoadTrustStore(trusted, error)) << error;
    ASSERT_TRUE(trusted.contains(std::string(kHeadOfficeName)));
    EXPECT_EQ(PublicKeyText(trusted.at(std::string(kHeadOfficeName))), own);
}

// The head office's status window tells each installation in the words of orvancom-cli status, also when
// the server cannot be reached; at a representative's installation it stays closed after its box.
TEST_F(Win32WindowsTest, StatusWindowShowsTheInstallationsOfTheHeadOffice) {
    ConfigForm representative{5, false, "A", "127.0.0.1:1", "vendas", "segredo", "senha"};
    ASSERT_TRUE(StoreConfigForm(ui, representative));
    {
        StatusWindow window(ui, nullptr);
        EXPECT_FALSE(window.refresh());
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].caption, "Erro");
    }
    ui.boxes.clear();
    ConfigForm head_office{0, true, "", "127.0.0.1:1", "vendas", "segredo", "pxlvoqremta"};
    head_office.tls.mode = FtpTlsMode::Off;
    ASSERT_TRUE(StoreConfigForm(ui, head_office));
    {
        store::Table reps(tables::kRepresentante);
        ASSERT_TRUE(OpenChecked(ui, reps));
        ASSERT_EQ(AddRepresentative(reps, {1, "Ana Lúcia", std::nullopt, "B", "a"}), 0);
        ASSERT_EQ(AddRepresentative(reps, {2, "Bruno", std::nullopt, "", "b"}), 0);
    }
    StatusWindow window(ui, nullptr);
    window.clock = [] { return LocalTime{2026, 12, 14, 8, 0, 0}; };
    ASSERT_TRUE(window.refresh());
    EXPECT_TRUE(ui.boxes.empty());
    window.show();
    std::string text = ControlText(window.statusEdit);
    for (const char* heading : {"01A Ana Lúcia", "01B Ana Lúcia", "02 Bruno"})
        EXPECT_NE(text.find(heading), std::string::npos) << heading << " in:\n" << text;
    EXPECT_NE(text.find("\r\n"), std::string::npos) << "lines break in the window";
    Click(window.closeButton);
    EXPECT_FALSE(IsWindowVisible(window.hwnd()));
}

// Enter moves on as Tab does, over the entries in their order, and presses the button that has the focus.
TEST_F(Win32WindowsTest, EnterMovesToTheNextControlAndPressesButtons) {
    ConfigWindow window(ui, nullptr);
    window.show();
    FillValid(window);
    SetFocus(window.serverEdit);
    Press(VK_RETURN);
    EXPECT_EQ(GetFocus(), window.userEdit);
    Press(VK_RETURN);
    EXPECT_EQ(GetFocus(), window.ftpPasswordEdit);
    Press(VK_RETURN);
    EXPECT_EQ(GetFocus(), window.userPasswordEdit);
    SetFocus(window.okButton);
    Press(VK_RETURN);
    ConfigForm stored;
    EXPECT_TRUE(LoadConfigForm(stored)) << "Enter on \"&Ok\" stores the record";
}

// A form that asks for the keypad's comma gets "," from the decimal key; another gets the key's own
// character.
TEST_F(Win32WindowsTest, KeypadDecimalTypesACommaWhereTheFormAsks) {
    struct Entry : Form {
        explicit Entry(bool comma) : Form("Valor", nullptr, {.keypad_comma = comma, .on_ctrl_k = {}}) {
            edit = addEdit(10, 8, 8, 120, editHeight());
            setClientSize(136, editHeight() + 16);
        }
        HWND edit;
    };
    for (bool comma : {true, false}) {
        Entry form(comma);
        form.show();
        SetFocus(form.edit);
        Press('1');
        Press(VK_DECIMAL);
        Press('5');
        EXPECT_EQ(ControlText(form.edit), comma ? "1,5" : "1.5");
    }
}

// The main window by role and by "Só Receber / Não Transmitir"; Ctrl+K frees "Co&nfigurações"; "&OK"
// logs the options, runs, and a completed run closes the window.
TEST_F(Win32WindowsTest, MainWindowShowsTheOptionsByRole) {
    RunOptions options;
    options.NOME_USUARIO = "00A-Matriz São Paulo";
    MainWindowSetup head_office{true, "Orvan 2008.3.1C - Comunicação"};
    MainWindow window(ui, options, head_office);
    window.show();
    EXPECT_EQ(ControlText(window.userLabel), "00A-Matriz São Paulo");
    wchar_t caption[80] = L"";
    GetWindowTextW(window.hwnd(), caption, 80);
    EXPECT_EQ(Narrow(caption), "Orvan 2008.3.1C - Comunicação");
    for (HWND box : window.optionCheckBoxes) EXPECT_TRUE(IsWindowVisible(box));
    EXPECT_TRUE(Checked(window.optionCheckBoxes[0]));
    for (int i = 1; i <= 6; ++i) EXPECT_FALSE(IsWindowEnabled(window.optionCheckBoxes[i])) << i;
    EXPECT_TRUE(IsWindowEnabled(window.optionCheckBoxes[7])) << "the logo box stays free";
    EXPECT_FALSE(IsWindowEnabled(window.representativeEdit));

    Click(window.optionCheckBoxes[0]);
    EXPECT_EQ(options.SO_RECEBER, 0);
    for (int i = 1; i <= 6; ++i) EXPECT_TRUE(IsWindowEnabled(window.optionCheckBoxes[i])) << i;
    EXPECT_TRUE(IsWindowEnabled(window.representativeEdit));

    EXPECT_FALSE(IsWindowEnabled(window.configButton));
    SetFocus(window.optionCheckBoxes[1]);
    Press('K', true);
    EXPECT_TRUE(IsWindowEnabled(window.configButton));

    Click(window.optionCheckBoxes[2]);
    SetControlText(window.representativeEdit, "07");
    int runs = 0;
    window.runExchange = [&] {
        ++runs;
        EXPECT_EQ(options.TODOS_CLIENTES, 1);
        EXPECT_EQ(options.ID_REPRESENTANTE, 7);
        return runs == 2; // the first run fails, the second completes
    };
    Click(window.okButton);
    EXPECT_TRUE(IsWindowVisible(window.hwnd())) << "a failed run keeps the window";
    Click(window.okButton);
    EXPECT_FALSE(IsWindowVisible(window.hwnd())) << "a completed run closes it";
    EXPECT_EQ(runs, 2);

    MainWindowSetup representative{false, head_office.caption};
    MainWindow representative_window(ui, options, representative);
    representative_window.show();
    for (HWND box : representative_window.optionCheckBoxes) EXPECT_FALSE(IsWindowVisible(box));
    EXPECT_FALSE(IsWindowVisible(representative_window.representativeEdit));
    EXPECT_TRUE(IsWindowVisible(representative_window.okButton));
}

// What the box that AnswerNo answered showed.
struct SeenBox {
    std::wstring caption, text;
    bool busy = true;
};
SeenBox g_seen;

// Reads the box in front and presses its "No".
void CALLBACK AnswerNo(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    HWND box = GetActiveWindow();
    wchar_t text[200] = L"";
    GetWindowTextW(box, text, 200);
    g_seen.caption = text;
    GetDlgItemTextW(box, 0xFFFF, text, 200); // the box's text control
    g_seen.text = text;
    g_seen.busy = BusyCursor();
    SendMessageW(GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
}

// A real box: caption and text with accents and a line break, the busy cursor lifted while it waits, and
// the button pressed coming back.
TEST_F(Win32WindowsTest, MessageBoxShowsTheTextAndReturnsTheButton) {
    SetBusyCursor(true);
    SetTimer(nullptr, 0, 200, AnswerNo);
    BoxAnswer answer = ShowMessageBox("Atenção", "Ação não concluída.|Tentar de novo?", BoxIcon::Question,
                                      BoxButtons::YesNo);
    EXPECT_EQ(answer, BoxAnswer::No);
    EXPECT_EQ(Narrow(g_seen.caption), "Atenção");
    EXPECT_EQ(Narrow(g_seen.text), "Ação não concluída.\r\nTentar de novo?");
    EXPECT_FALSE(g_seen.busy) << "the box shows the arrow";
    EXPECT_TRUE(BusyCursor()) << "and the busy cursor comes back after it";
    SetBusyCursor(false);
}

// A run in the progress window whose server cannot be reached: the history list holds the driver's lines
// in order with the newest selected, the box says why, and the run is not completed.
TEST_F(Win32WindowsTest, ProgressWindowShowsARunThatCannotConnect) {
    ConfigForm form{5, false, "A", "127.0.0.1:1", "vendas", "segredo", "senha"};
    form.tls.mode = FtpTlsMode::Off;
    ASSERT_TRUE(StoreConfigForm(ui, form));
    RunOptions options;
    ProgressWindow progress(ui, options, nullptr, nullptr);
    EXPECT_FALSE(progress.run());
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes[0].caption, "Erro");
    EXPECT_NE(ui.boxes[0].text.find("ao conectar 127.0.0.1:1"), std::string::npos) << ui.boxes[0].text;

    std::vector<std::string> lines = ListLines(progress.historyList);
    LRESULT count = static_cast<LRESULT>(lines.size());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Lendo arquivo de configuração...");
    EXPECT_EQ(lines[1], "Arquivo de configuração foi lido com sucesso.");
    EXPECT_EQ(lines[2], "Iniciando funções da internet...");
    EXPECT_EQ(lines[3], "Funções da internet iniciadas com sucesso.");
    EXPECT_EQ(lines[4], "Conectando a 127.0.0.1:1...");
    EXPECT_EQ(SendMessageW(progress.historyList, LB_GETCURSEL, 0, 0), count - 1);
    EXPECT_EQ(ControlText(progress.actionLabel), "Finalizando serviços da internet...") << "the last action";
}

} // namespace
} // namespace orvan::testing
