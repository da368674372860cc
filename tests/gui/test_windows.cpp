// The windows, driven with QTest on the offscreen platform: the first start in an empty folder, the
// options by role and by "Só Receber / Não Transmitir", Ctrl+K, Enter as Tab, the keypad comma, the
// installation point check, the order of the checks of "&Ok", "&Cancelar" discarding what was typed, a
// run in the progress window, and the message boxes, busy cursor and wait window of the Qt interface.
#include "common/file_errors.h"
#include "common/log.h"
#include "config_window.h"
#include "ftp_test_server.h"
#include "key_handling.h"
#include "keys_window.h"
#include "main_window.h"
#include "progress_window.h"
#include "qt_user_interface.h"
#include "recording_ui.h"
#include "run/run_lock.h"
#include "security/keys.h"
#include "settings/ftp_tls_settings.h"
#include "settings/representatives.h"
#include "settings/settings_record.h"
#include "startup/main_window_setup.h"
#include "startup/startup.h"
#include "status/exchange_record.h"
#include "status_window.h"
#include "tables.h"
#include "work_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvan::testing {
namespace {

using namespace orvan::gui;

// Shows a window and waits until it has the focus, as a person would see it.
void ShowActive(QWidget& window) {
    // Showing alone does not give the window the focus, and later key clicks and focus checks
    // depend on it; an ASSERT in a void helper ends only the helper, so the calling test goes on
    // after a recorded failure.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Marks or clears a check box with the space bar, as a person tabbing through the window would (two quick
// mouse clicks on different boxes could be taken for a double click).
void Toggle(QCheckBox* box) {
    // The focus is set first so the key event reaches this box; the space bar toggles it through
    // Qt's own handling, so the window's toggled and clicked reactions run as they would for a
    // user.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
}

// Fills the configuration window's entries (null: leave as it is).
void Type(QLineEdit* edit, const QString& text) {
    // Selecting everything first makes the typed text replace what the entry holds instead of
    // being added to it; keyClicks sends one key event per character, so the entry's validators
    // and edit handlers see each one.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// A stored representative record, as the configuration window would leave it.
void StoreRepresentative(RecordingUi& ui, int number, const char* password = "senha") {
    // The second field is false here, so the stored form is a representative's installation; the
    // forms below that set it to true are the head office's.
    ConfigForm form{number, false, "B", "ftp.exemplo", "vendas", "segredo", password};
    ASSERT_TRUE(StoreConfigForm(ui, form));
}

// A recorder that also lets the test act at the moment a box comes up, in the middle of the work.
struct WatchingUi : RecordingUi {
    // An empty function means no action, and the box is simply recorded and answered.
    std::function<void()> on_box;
    BoxAnswer message_box(std::string_view caption, std::string_view text, BoxIcon icon,
                          BoxButtons buttons) override {
        // The hook runs before the recorder answers, so it sees the windows as they are while the
        // box is up and the work that raised it is still waiting for its answer.
        if (on_box) on_box();
        return RecordingUi::message_box(caption, text, icon, buttons);
    }
};

// Each test gets a new work folder, and the tests use relative paths such as "dados", so they run
// inside it; `folder` is built before `ui`, and SetUp runs only after both exist.
class Windows : public ::testing::Test {
  protected:
    // If the program cannot start, the ASSERT fails the test here and its body never runs.
    void SetUp() override { ASSERT_TRUE(StartProgram(ui)); }
    WorkFolder folder;
    RecordingUi ui;
};

// The first test checks that dados, tmp and bkp already exist right after SetUp, so StartProgram
// makes them in an empty folder.
TEST_F(Windows, FirstStartInAnEmptyFolderOpensTheConfigurationWindowAndEndsWhenItIsCancelled) {
    for (const char* name : {"dados", "tmp", "bkp"}) EXPECT_TRUE(std::filesystem::is_directory(name)) << name;
    // The hook stands in for the configuration window the program would open; it types a server
    // and then cancels, so that server must not reach the settings table.
    ui.on_config_window = [&] {
        ConfigWindow window(ui);
        ShowActive(window);
        Type(window.serverEdit, "ftp.exemplo");
        QTest::mouseClick(window.cancelButton, Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
    };
    RunOptions options;
    MainWindowSetup setup;
    // Cancelling the first configuration ends the start: no main window is opened.
    EXPECT_FALSE(OpenMainWindow(ui, options, setup));
    // CloseMainWindow is called even after a failed open, the same pairing the window runs use.
    CloseMainWindow(setup);
    EXPECT_EQ(ui.config_windows, 1);
    EXPECT_TRUE(std::filesystem::exists(tables::kVestocfg.path))
        << "the settings table is created on the first start";
    tables::Settings record;
    // ReadSettings gives 0 only for a stored record; the 33 seen here is also the result the later
    // tests expect whenever nothing was stored.
    EXPECT_EQ(ReadSettings(record), 33) << "cancelling stores nothing";
    EXPECT_FALSE(std::filesystem::exists(kLogFileName)) << "no main window, no \"Iniciado\" line";
    EXPECT_TRUE(ui.boxes.empty());
}

// Only the representative, point, server and the two passwords are typed; the FTP user is left
// empty.
TEST_F(Windows, FirstStartStoresTheTypedSettingsAndOpensTheMainWindow) {
    ui.on_config_window = [&] {
        ConfigWindow window(ui);
        ShowActive(window);
        // The configuration window opens with the focus on the representative entry, so a person
        // can type at once.
        EXPECT_EQ(QApplication::focusWidget(), window.representativeEdit);
        Type(window.representativeEdit, "7");
        Type(window.pointEdit, "C");
        Type(window.serverEdit, "ftp.exemplo");
        Type(window.ftpPasswordEdit, "segredo");
        Type(window.userPasswordEdit, "minhasenha");
        QTest::mouseClick(window.okButton, Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
    };
    RunOptions options;
    MainWindowSetup setup;
    ASSERT_TRUE(OpenMainWindow(ui, options, setup));
    CloseMainWindow(setup);
    // The caption takes the point letter typed in the form: point "C" gives "Orvan 2008.C -
    // Comunicação".
    EXPECT_EQ(setup.caption, "Orvan 2008.C - Comunicação");
    EXPECT_FALSE(setup.administrator);
    // The user name is built from the stored record: representative 7 padded to two digits, then
    // the point "C" and a dash, giving "07C-".
    EXPECT_EQ(options.NOME_USUARIO, "07C-");

    tables::Settings record;
    ASSERT_EQ(ReadSettings(record), 0);
    EXPECT_EQ(record.ID_REPRESENTANTE, 7);
    EXPECT_EQ(record.PONTO_INSTALACAO.view(), "C");
    EXPECT_EQ(record.FTP_SERVER.view(), "ftp.exemplo");
    EXPECT_EQ(record.FTP_USER.view(), "") << "an empty FTP user is accepted";
    // The raw field has a fixed width: the ten letters of "minhasenha" are padded with ten blanks
    // to twenty characters.
    EXPECT_EQ(record.SENHA_USUARIO.raw(), "minhasenha          ");
    // Nothing was typed for the price code, yet the stored record holds 2.
    EXPECT_EQ(record.CD_PRECO, 2);
    std::string log = ReadBytes(kLogFileName);
    // The log is written in a single-byte encoding, where \xe7 and \xe3 are ç and ã in Latin-1,
    // and its lines end in CR LF.
    EXPECT_NE(log.find(" - Iniciado - Orvan 2008.C - Comunica\xe7\xe3o\r\n"), std::string::npos) << log;
}

TEST_F(Windows, OptionsAreShownByRoleAndEnabledByReceiveOnly) {
    RunOptions options;
    // The first field is the administrator flag and the second the caption, so this window is a
    // representative's.
    MainWindowSetup representative{false, "Orvan 2008.C - Comunicação"};
    {
        // The scope destroys the representative's window before the head office's window is built,
        // so only one window is shown at a time.
        MainWindow window(ui, options, representative);
        ShowActive(window);
        for (QCheckBox* box : window.optionCheckBoxes)
            EXPECT_FALSE(box->isVisible()) << box->text().toStdString();
        EXPECT_FALSE(window.representativeLabel->isVisible());
        EXPECT_FALSE(window.representativeEdit->isVisible());
        EXPECT_FALSE(window.statusButton->isVisible()) << "the status of the network is the head office's";
        for (QWidget* w :
             {static_cast<QWidget*>(window.userGroup), static_cast<QWidget*>(window.configButton),
              static_cast<QWidget*>(window.okButton), static_cast<QWidget*>(window.cancelButton)})
            EXPECT_TRUE(w->isVisible());
    }

    MainWindowSetup head_office{true, "Orvan 2008.C - Comunicação"};
    MainWindow window(ui, options, head_office);
    ShowActive(window);
    EXPECT_EQ(window.windowTitle(), "Orvan 2008.C - Comunicação");
    // The tests set no icon themselves, so this one comes from the window.
    EXPECT_FALSE(window.windowIcon().isNull());
    for (QCheckBox* box : window.optionCheckBoxes) EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(window.representativeEdit->isVisible());
    EXPECT_TRUE(window.statusButton->isVisible());
    // At the start only "Só Receber / Não Transmitir" is marked; the six update boxes and the
    // representative entry wait for it to be cleared, "Atualizar Logo" does not.
    EXPECT_TRUE(window.optionCheckBoxes[0]->isChecked());
    // Box 0 is "Só Receber / Não Transmitir"; while it is marked, boxes 1 to 6 are disabled and
    // box 7, "Atualizar Logo", stays enabled.
    for (int i = 1; i <= 6; ++i) EXPECT_FALSE(window.optionCheckBoxes[i]->isEnabled()) << i;
    EXPECT_FALSE(window.representativeEdit->isEnabled());
    EXPECT_TRUE(window.optionCheckBoxes[7]->isEnabled());

    // Clearing the box is written into the options passed by reference at once, before any "&OK",
    // so SO_RECEBER is already 0.
    Toggle(window.optionCheckBoxes[0]);
    EXPECT_EQ(options.SO_RECEBER, 0);
    for (int i = 1; i <= 7; ++i) EXPECT_TRUE(window.optionCheckBoxes[i]->isEnabled()) << i;
    EXPECT_TRUE(window.representativeEdit->isEnabled());

    // Marking the box again disables the six update boxes once more; this step checks nothing
    // else.
    Toggle(window.optionCheckBoxes[0]);
    for (int i = 1; i <= 6; ++i) EXPECT_FALSE(window.optionCheckBoxes[i]->isEnabled()) << i;
}

// The text of a cell of the status window's table.
std::string Cell(const StatusWindow& window, int row, StatusWindow::Column column) {
    QTableWidgetItem* item = window.table->item(row, column);
    return item ? item->text().toStdString() : "<none>";
}

TEST_F(Windows, StatusWindowShowsEveryInstallationAndWhetherItsPackageWaitsOnTheServer) {
    FtpTestServer server;
    ASSERT_TRUE(server.running()) << server.error();
    // The package placed in the server's vesto folder is what the status window must report as
    // waiting for installation 02.
    std::filesystem::create_directory(server.home() / "vesto");
    WriteBytes(server.home() / "vesto" / "02_20261213_100000.adm", "pacote");
    // This is a head office form pointed at the test server, so the status window may read that
    // server.
    ConfigForm head_office{0, true, "", server.address(), "vendas", "segredo", "pxlvoqremta"};
    ASSERT_TRUE(StoreConfigForm(ui, head_office));
    {
        // The table lives in its own scope so that it is closed before the status window reads the
        // representatives.
        store::Table reps(tables::kRepresentante);
        ASSERT_TRUE(OpenChecked(ui, reps));
        // AddRepresentative returns 0 on success; Ana's point "B" gives the two rows 01A and 01B,
        // while Bruno's empty point gives the single row 02.
        ASSERT_EQ(AddRepresentative(reps, {1, "Ana", std::nullopt, "B", "a"}), 0);
        ASSERT_EQ(AddRepresentative(reps, {2, "Bruno", std::nullopt, "", "b"}), 0);
    }
    // The sent package has no receipt recorded, so row 01A shows "sem recibo" and not
    // "aguardando".
    RecordSentPackage(ui, "01A_20261212_080000.adm", {2026, 12, 12, 8, 0, 0});
    // The 3 and the 1 appear as row 01A's sixth and seventh columns, and its eighth column shows
    // 09:00:00, the time in the package's name, not the 09:30 of this record.
    RecordReceivedPackage(ui, "01A_20261212_090000.usr", {2026, 12, 12, 9, 30, 0}, 3, 1, true);

    StatusWindow window(ui);
    // The clock is fixed, so any column counted from today does not depend on the day the test
    // runs.
    window.clock = [] { return LocalTime{2026, 12, 14, 8, 0, 0}; };
    // refresh() reads the tables and the server before the window is shown, and returns false when
    // it has nothing to show.
    ASSERT_TRUE(window.refresh());
    ShowActive(window);
    EXPECT_EQ(window.windowTitle(), "Situação da rede");
    EXPECT_NE(window.summaryLabel->text().toStdString().find("com o servidor consultado"), std::string::npos);
    // There are three rows, one for each installation the two representatives have.
    ASSERT_EQ(window.table->rowCount(), 3);
    const std::vector<std::vector<std::string>> rows = {
        {"01A", "Ana", "01A_20261212_080000.adm", "sem recibo", "01A_20261212_090000.usr", "3", "1",
         "12/12/2026 09:00:00", "2", "0"},
        {"01B", "Ana", "", "", "", "", "", "nunca", "", "0"},
        {"02", "Bruno", "02_20261213_100000.adm", "aguardando", "", "", "", "nunca", "", "0"},
    };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < StatusWindow::kColumns; ++column)
            EXPECT_EQ(Cell(window, row, StatusWindow::Column(column)), rows[row][column])
                << row << "," << column;
    // The waiting row carries a tooltip that explains the state shown in its cell.
    EXPECT_NE(window.table->item(2, 0)->toolTip().toStdString().find("a instalação não o recolheu"),
              std::string::npos);

    // Without the server, "&Atualizar" still shows what the head office knows, and says why it is all.
    server.stop();
    // Once the server is stopped, the error reaches only the summary line, and no box comes up.
    QTest::mouseClick(window.refreshButton, Qt::LeftButton);
    EXPECT_NE(
        window.summaryLabel->text().toStdString().find("Servidor FTP não consultado (Erro (7) ao conectar"),
        std::string::npos)
        << window.summaryLabel->text().toStdString();
    // What the head office's own records hold still fills the table.
    EXPECT_EQ(Cell(window, 0, StatusWindow::kOrders), "3");
    // Without the server, nobody can know whether the package is still waiting, so the cell shows
    // "?" and not "aguardando".
    EXPECT_EQ(Cell(window, 2, StatusWindow::kWaiting), "?");
    EXPECT_TRUE(ui.boxes.empty());
    QTest::mouseClick(window.closeButton, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

// At a representative's installation, refresh() raises one error box and returns false, and the
// window is never shown.
TEST_F(Windows, StatusWindowAtARepresentativesInstallationSaysItIsTheHeadOfficesAndStaysClosed) {
    StoreRepresentative(ui, 5);
    StatusWindow window(ui);
    EXPECT_FALSE(window.refresh());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro");
    EXPECT_EQ(ui.boxes[0].text,
              "Esta instalação é de um representante: a situação da rede é vista na matriz.");
}

TEST_F(Windows, OkLogsTheNineOptionLinesAndAFailedRunKeepsTheWindowAndTheOptions) {
    RunOptions options;
    MainWindowSetup head_office{true, "Orvan 2008.C - Comunicação"};
    MainWindow window(ui, options, head_office);
    ShowActive(window);
    Toggle(window.optionCheckBoxes[0]);
    Toggle(window.optionCheckBoxes[2]);
    Toggle(window.optionCheckBoxes[7]);
    Type(window.representativeEdit, "12");
    int runs = 0;
    // The stub replaces the real exchange; the comma expression counts the call and then reports a
    // run that did not complete.
    window.runExchange = [&] { return ++runs, false; };
    QTest::mouseClick(window.okButton, Qt::LeftButton);

    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(window.isVisible()) << "a run that did not complete leaves the main window open";
    // The marks the user made survive the failed run, so "&OK" can be pressed again without
    // marking them anew.
    EXPECT_TRUE(window.optionCheckBoxes[2]->isChecked());
    std::string log = ReadBytes(kLogFileName);
    const char* expected[] = {"S\xf3 Receber / N\xe3o Transmitir=0",  "Atualizar todos os Produtos=0",
                              "Atualizar todos os Clientes=1",        "Atualizar todos os Pedidos Consulta=0",
                              "Atualizar todas as Formas de Pagto=0", "Atualizar todos os Municipios=0",
                              "Atualizar todas as Empresas=0",        "Atualizar Logo=1",
                              "Atualizar somente o Representante=12"};
    // Each search starts where the last match was found, so the nine lines must appear in this
    // order.
    size_t at = 0;
    for (const char* line : expected) {
        at = log.find(std::string(" - ") + line + "\r\n", at);
        ASSERT_NE(at, std::string::npos) << line << " missing or out of order in:\n" << log;
    }

    // A run that completes makes the same button close the window.
    window.runExchange = [] { return true; };
    QTest::mouseClick(window.okButton, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible()) << "a completed run closes the main window";
}

// The head office's opening: the window is on the screen before the database is opened (whose box says
// that none is configured), and the "Iniciado" line follows.
TEST_F(Windows, MainWindowIsShownBeforeTheDatabaseIsOpened) {
    // A watching recorder is used so the test can look at the main window at the moment its box
    // comes up.
    WatchingUi watching;
    ConfigForm form{0, true, "A", "ftp.exemplo", "vendas", "segredo", "pxlvoqremta"};
    ASSERT_TRUE(StoreConfigForm(watching, form));
    RunOptions options;
    MainWindowSetup setup;
    // Preparing the window opens nothing: no box comes up until openWindow.
    ASSERT_TRUE(PrepareMainWindow(watching, options, setup));
    EXPECT_TRUE(watching.boxes.empty()) << "nothing is opened before the window";
    {
        MainWindow window(watching, options, setup);
        bool shown_at_box = false;
        // The hook is set after the window is built, so it captures whether the window is already
        // on the screen when the database box comes up.
        watching.on_box = [&] { shown_at_box = window.isVisible(); };
        // openWindow shows the window, then tries the database, whose box is recorded, and then
        // writes the "Iniciado" line.
        window.openWindow();
        ASSERT_EQ(watching.boxes.size(), 1u);
        EXPECT_EQ(watching.boxes[0].text, "Banco de dados não configurado!");
        EXPECT_TRUE(shown_at_box) << "the box comes up over the main window";
        EXPECT_NE(ReadBytes(kLogFileName).find(" - Iniciado - Orvan 2008."), std::string::npos);
    }
    // The window's scope has ended, so setup is closed after the window is gone, in the same order
    // as a normal run.
    CloseMainWindow(setup);
}

TEST_F(Windows, CtrlKUnlocksTheConfigurationButtonAndTheHeadOfficeSwitch) {
    StoreRepresentative(ui, 5);
    RunOptions options;
    // "x" is only a caption; the false flag makes this a representative's main window.
    MainWindowSetup setup{false, "x"};
    MainWindow window(ui, options, setup);
    ShowActive(window);
    // A representative's configuration button stays locked until Ctrl+K.
    EXPECT_FALSE(window.configButton->isEnabled());
    // The shortcut is sent to the window itself, not to a child widget.
    QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(window.configButton->isEnabled());

    // The configuration window: Ctrl+K frees "Administrador do sistema"; marking it locks the
    // representative's fields, and "&Ok" then stores the head office with representative 0.
    bool checked = false;
    // The hook runs when the configuration button opens its window, and it works that window
    // before control returns to the click.
    ui.on_config_window = [&] {
        ConfigWindow config(ui);
        ShowActive(config);
        // Inside the configuration window Ctrl+K is needed a second time, for the administrator
        // box.
        EXPECT_FALSE(config.administratorCheckBox->isEnabled());
        QTest::keyClick(&config, Qt::Key_K, Qt::ControlModifier);
        ASSERT_TRUE(config.administratorCheckBox->isEnabled());
        Toggle(config.administratorCheckBox);
        EXPECT_FALSE(config.representativeEdit->isEnabled());
        EXPECT_FALSE(config.pointEdit->isEnabled());
        Toggle(config.administratorCheckBox);
        // Unmarking the box leaves the representative and point entries locked, and the third
        // toggle marks it again before "&Ok".
        EXPECT_FALSE(config.representativeEdit->isEnabled()) << "unmarking leaves the fields as they are";
        Toggle(config.administratorCheckBox);
        QTest::mouseClick(config.okButton, Qt::LeftButton);
        checked = true;
    };
    QTest::mouseClick(window.configButton, Qt::LeftButton);
    ASSERT_TRUE(checked);
    tables::Settings record;
    ASSERT_EQ(ReadSettings(record), 0);
    EXPECT_EQ(record.ADMINISTRADOR, 1);
    // Whatever representative was stored before, a head office is stored with 0.
    EXPECT_EQ(record.ID_REPRESENTANTE, 0) << "a head office is stored with representative 0";
    // The main window follows the new role.
    EXPECT_TRUE(window.optionCheckBoxes[0]->isVisible());
}

// The keys behind Ctrl+K: no pair is made by opening the window, only by its button (the same pair shown
// ever after, with its fingerprint), a mistyped head office key refused with a box, a whole one trusted.
TEST_F(Windows, KeysWindowShowsThisInstallationsKeyAndTakesTheHeadOfficesAfterCtrlK) {
    StoreRepresentative(ui, 5);
    ConfigWindow config(ui);
    ShowActive(config);
    // The keys button stays locked until Ctrl+K in the configuration window.
    EXPECT_FALSE(config.keysButton->isEnabled());
    QTest::keyClick(&config, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(config.keysButton->isEnabled());

    KeysWindow keys(ui, &config);
    std::string error;
    // LoadKeyPair returns an empty result when no pair exists, so creating the window made none.
    EXPECT_FALSE(LoadKeyPair(error)) << "opening the window makes no pair";
    EXPECT_TRUE(keys.ownKeyEdit->text().isEmpty());
    ASSERT_TRUE(keys.createButton->isEnabled());
    // Only this button creates the pair; it then shows the pair's fingerprint in a box and locks
    // itself.
    QTest::mouseClick(keys.createButton, Qt::LeftButton);
    std::optional<KeyPair> own = LoadKeyPair(error);
    ASSERT_TRUE(own) << error;
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].text.find(KeyFingerprint(own->pub)), std::string::npos) << ui.boxes[0].text;
    EXPECT_EQ(ToCore(keys.ownKeyEdit->text()), PublicKeyText(own->pub));
    EXPECT_FALSE(keys.createButton->isEnabled());
    // A second window shows the same public key, so the pair is read back and not made again.
    KeysWindow again(ui);
    EXPECT_EQ(ToCore(again.ownKeyEdit->text()), PublicKeyText(own->pub)) << "the same pair again";
    EXPECT_EQ(ToCore(again.fingerprintLabel->text()), "Impressão digital: " + KeyFingerprint(own->pub));
    // The boxes are cleared so the counts below start from zero.
    ui.boxes.clear();

    // A freshly generated public key stands in for the head office's key as the user would paste
    // it.
    const std::string office = PublicKeyText(KeyPair::generate().pub);
    // With its last character dropped, the key is refused with a "Verifique" box, and the trust
    // store stays empty.
    Type(keys.headOfficeKeyEdit, FromCore(office.substr(0, office.size() - 1)));
    QTest::mouseClick(keys.trustButton, Qt::LeftButton);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Verifique");
    TrustStore trusted;
    ASSERT_TRUE(LoadTrustStore(trusted, error));
    EXPECT_TRUE(trusted.empty());

    // The whole key is trusted under the name "matriz".
    Type(keys.headOfficeKeyEdit, FromCore(office));
    QTest::mouseClick(keys.trustButton, Qt::LeftButton);
    ASSERT_TRUE(LoadTrustStore(trusted, error));
    ASSERT_TRUE(trusted.contains("matriz"));
    EXPECT_EQ(PublicKeyText(trusted.at("matriz")), office);
    // A temporary window reads the trusted key back into the head office entry when it opens.
    EXPECT_EQ(ToCore(KeysWindow(ui).headOfficeKeyEdit->text()), office)
        << "shown when the window opens again";
}

// A head office revokes a stolen laptop's key from the window: a name that is no installation is refused,
// the question shows the key's fingerprint, "Não" leaves it trusted, "Sim" revokes it.
TEST_F(Windows, KeysWindowRevokesAnInstallationsKeyAfterAQuestion) {
    std::string error;
    const PublicKey stolen = KeyPair::generate().pub;
    // The key is trusted under the two-digit name "05".
    ASSERT_TRUE(TrustKey("05", stolen, error)) << error;
    KeysWindow keys(ui);
    // "5" is refused with a "Verifique" box although the key is trusted as "05".
    Type(keys.revokeEdit, QStringLiteral("5"));
    QTest::mouseClick(keys.revokeButton, Qt::LeftButton);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Verifique");

    // "Não" comes first so that the key is still trusted when "Sim" is tried; each answer is
    // queued for the revocation question.
    for (BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
        ui.boxes.clear();
        ui.answers = {answer};
        Type(keys.revokeEdit, QStringLiteral("05"));
        QTest::mouseClick(keys.revokeButton, Qt::LeftButton);
        // At least one box comes up, and the first one is the question with the key's fingerprint;
        // more may follow after "Sim".
        ASSERT_GE(ui.boxes.size(), 1u);
        EXPECT_NE(ui.boxes[0].text.find(KeyFingerprint(stolen)), std::string::npos) << ui.boxes[0].text;
        TrustStore trusted;
        KeyList revoked;
        ASSERT_TRUE(LoadTrustStore(trusted, error) && LoadRevokedKeys(revoked, error)) << error;
        // "Não" keeps the key in the trust store with nothing revoked; "Sim" takes it out of the
        // trust store and puts exactly one key in the revoked list.
        EXPECT_EQ(trusted.contains("05"), answer == BoxAnswer::No);
        EXPECT_EQ(revoked.size(), answer == BoxAnswer::Yes ? 1u : 0u);
    }
}

TEST_F(Windows, OkChecksInOrderAndMovesTheFocusWithoutAMessage) {
    ConfigWindow window(ui);
    ShowActive(window);
    // Each step types into one entry, presses "&Ok", and names the entry that must then hold the
    // focus.
    struct Step {
        QLineEdit* fill_before; // what the user types before pressing "&Ok" again
        const char* text;
        QLineEdit* focus_after; // null: stored and closed
    } steps[] = {
        {nullptr, "", window.representativeEdit},
        {window.representativeEdit, "05", window.serverEdit},
        {window.serverEdit, "ftp.exemplo", window.ftpPasswordEdit},
        {window.ftpPasswordEdit, "segredo", window.userPasswordEdit},
        {window.userPasswordEdit, "    ", window.userPasswordEdit}, // all blanks is no password
        {window.userPasswordEdit, "senha", nullptr},
    };
    // The order is representative, server, FTP password, user password; the point and the FTP user
    // are never typed, yet the record is stored.
    for (const Step& step : steps) {
        if (step.fill_before) Type(step.fill_before, step.text);
        // Moving the focus to "&Cancelar" first makes sure the focus seen after the click was
        // placed by "&Ok" and not left over from typing.
        window.cancelButton->setFocus();
        QTest::mouseClick(window.okButton, Qt::LeftButton);
        if (step.focus_after) {
            EXPECT_TRUE(window.isVisible()) << step.text;
            EXPECT_EQ(QApplication::focusWidget(), step.focus_after)
                << "after typing \"" << step.text << "\"";
        } else {
            EXPECT_FALSE(window.isVisible());
        }
    }
    // Every refusal was shown only by moving the focus, with no box.
    EXPECT_TRUE(ui.boxes.empty());
    tables::Settings record;
    ASSERT_EQ(ReadSettings(record), 0);
    EXPECT_EQ(record.ID_REPRESENTANTE, 5);
}

TEST_F(Windows, CancelDiscardsWhatWasTypedAndKeepsTheStoredRecord) {
    StoreRepresentative(ui, 5);
    ConfigWindow window(ui);
    ShowActive(window);
    // The stored representative 5 is shown padded to two digits.
    EXPECT_EQ(window.representativeEdit->text(), "05");
    Type(window.representativeEdit, "09");
    Type(window.serverEdit, "outro.servidor");
    QTest::mouseClick(window.cancelButton, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    // After cancelling, the entries show the stored values again, not what was typed.
    EXPECT_EQ(window.representativeEdit->text(), "05");
    EXPECT_EQ(window.serverEdit->text(), "ftp.exemplo");
    tables::Settings record;
    ASSERT_EQ(ReadSettings(record), 0);
    EXPECT_EQ(record.ID_REPRESENTANTE, 5);
    EXPECT_EQ(record.FTP_SERVER.view(), "ftp.exemplo");
}

// A server the run could not use is explained in a "Verifique" box after the checks of "&Ok", its field
// gets the focus, and nothing is stored until it is mended.
TEST_F(Windows, OkRefusesAServerTheRunCouldNotUseWithAMessage) {
    ConfigWindow window(ui);
    ShowActive(window);
    Type(window.representativeEdit, "05");
    Type(window.ftpPasswordEdit, "segredo");
    Type(window.userPasswordEdit, "senha");
    // Each server is typed in turn into a form that is otherwise complete.
    struct Step {
        const char* server;
        const char* box; // null: stored and closed
    } steps[] = {
        {"vendas@ftp.exemplo",
         "Servidor FTP: informe só o nome ou o endereço do servidor, e :PORTA se for outra "
         "que 21 (sem usuário, \"@\", \"/\" ou espaços)."},
        {"ftp.exemplo:99999", "Servidor FTP: a porta tem que estar entre 1 e 65535."},
        {"ftp.exemplo:2121", nullptr},
    };
    // This counts the boxes expected so far, so each refused step must add exactly one.
    size_t shown = 0;
    for (const Step& step : steps) {
        Type(window.serverEdit, step.server);
        window.cancelButton->setFocus();
        QTest::mouseClick(window.okButton, Qt::LeftButton);
        if (step.box) {
            ASSERT_EQ(ui.boxes.size(), ++shown) << step.server;
            EXPECT_EQ(ui.boxes.back().caption, "Verifique");
            EXPECT_EQ(ui.boxes.back().text, step.box);
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(QApplication::focusWidget(), window.serverEdit);
            tables::Settings record;
            // A refused server leaves the settings table as it was before, with no record stored.
            EXPECT_EQ(ReadSettings(record), 33) << "nothing stored";
        } else {
            EXPECT_EQ(ui.boxes.size(), shown);
            EXPECT_FALSE(window.isVisible());
        }
    }
    tables::Settings record;
    ASSERT_EQ(ReadSettings(record), 0);
    // A port other than 21 is kept as part of the stored server text.
    EXPECT_EQ(record.FTP_SERVER.view(), "ftp.exemplo:2121");
}

// The connection's security: a new configuration shows "try"; the choice and the CA file are stored in
// dados/conexao.cfg; a CA file without a certificate is explained and gets the focus, and nothing is
// stored; an installation configured before TLS shows "off".
TEST_F(Windows, TlsChoiceAndCaFileAreStoredAndACaFileWithoutACertificateIsExplained) {
    // The files are written to the current folder, which is the test's work folder, as the paths
    // built from folder.path() below show.
    WriteBytes("nada.pem", "não é um certificado\n");
    WriteBytes("empresa.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    {
        ConfigWindow window(ui);
        ShowActive(window);
        // The combo box's entries follow the order of FtpTlsMode, so an index compares with a
        // mode.
        EXPECT_EQ(window.tlsComboBox->currentIndex(), static_cast<int>(FtpTlsMode::Try));
        Type(window.representativeEdit, "05");
        Type(window.serverEdit, "ftp.exemplo");
        Type(window.ftpPasswordEdit, "segredo");
        Type(window.userPasswordEdit, "senha");
        window.tlsComboBox->setCurrentIndex(static_cast<int>(FtpTlsMode::Require));
        const std::string nothing = (folder.path() / "nada.pem").string();
        Type(window.caFileEdit, QString::fromStdString(nothing));
        QTest::mouseClick(window.okButton, Qt::LeftButton);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].caption, "Verifique");
        EXPECT_EQ(ui.boxes[0].text,
                  "Certificados da autoridade (CA): não há certificado PEM que se possa ler em " + nothing +
                      ".");
        // The refused CA file's field gets the focus, as a refused server's field does.
        EXPECT_EQ(QApplication::focusWidget(), window.caFileEdit);
        tables::Settings record;
        EXPECT_EQ(ReadSettings(record), 33) << "nothing stored";

        const std::string company = (folder.path() / "empresa.pem").string();
        Type(window.caFileEdit, QString::fromStdString(company));
        QTest::mouseClick(window.okButton, Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        // The stored choice is read back from the connection settings, not from the window.
        FtpTls stored = ReadFtpTlsSettings({});
        EXPECT_EQ(stored.mode, FtpTlsMode::Require);
        EXPECT_EQ(stored.ca_file, company);
    }
    // Without the connection settings file, the window behaves as at an installation configured
    // before TLS, although the settings table is still there.
    std::filesystem::remove(kConnectionSettingsFile);
    ConfigWindow before_tls(ui);
    EXPECT_EQ(before_tls.tlsComboBox->currentIndex(), static_cast<int>(FtpTlsMode::Off));
    EXPECT_EQ(before_tls.caFileEdit->text(), "");
}

TEST_F(Windows, InstallationPointOutsideAToJIsRefusedWhenLeft) {
    ConfigWindow window(ui);
    ShowActive(window);
    // The lowercase "c" is refused; only the letters "A" to "J" pass.
    Type(window.pointEdit, "c");
    QTest::keyClick(window.pointEdit, Qt::Key_Tab);
    // The box comes up after the focus has left the entry, so QTRY_COMPARE keeps the event loop
    // running until it appears.
    QTRY_COMPARE(ui.boxes.size(), size_t(1));
    EXPECT_EQ(ui.boxes[0].caption, "Verifique");
    EXPECT_EQ(ui.boxes[0].text, "Ponto de Instalação tem que estar entre \"A\" e \"J\"!");
    EXPECT_EQ(ui.boxes[0].icon, BoxIcon::Exclamation);
    // After the box, the focus goes back to the refused point.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(window.pointEdit));

    Type(window.pointEdit, "J");
    QTest::keyClick(window.pointEdit, Qt::Key_Tab);
    // The short wait gives any deferred check time to run before the test asserts that no new box
    // came up.
    QTest::qWait(20);
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), window.serverEdit);

    // Leaving a refused point for "&Ok" itself: the point is refused and nothing is stored.
    Type(window.representativeEdit, "05");
    Type(window.serverEdit, "ftp.exemplo");
    Type(window.ftpPasswordEdit, "segredo");
    Type(window.userPasswordEdit, "senha");
    // Every other field is valid here, so only the point "K" can stop "&Ok".
    Type(window.pointEdit, "K");
    QTest::mouseClick(window.okButton, Qt::LeftButton);
    QTRY_COMPARE(ui.boxes.size(), size_t(2));
    EXPECT_EQ(ui.boxes[1].caption, "Verifique");
    EXPECT_TRUE(window.isVisible());
    tables::Settings record;
    EXPECT_EQ(ReadSettings(record), 33) << "nothing stored";
}

TEST_F(Windows, EnterMovesLikeTabAndPressesAFocusedButton) {
    StoreRepresentative(ui, 5);
    ConfigWindow window(ui);
    ShowActive(window);
    // Return moves the focus like Tab, skipping the locked administrator box.
    QTest::keyClick(window.representativeEdit, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), window.pointEdit) << "the locked head-office box is passed over";
    // The keypad's Enter moves the focus the same way.
    QTest::keyClick(window.pointEdit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.serverEdit);
    EXPECT_TRUE(window.isVisible());
    window.okButton->setFocus();
    // A stored record makes the form valid, so pressing the focused "&Ok" closes the window.
    QTest::keyClick(window.okButton, Qt::Key_Return);
    EXPECT_FALSE(window.isVisible()) << "Enter on \"&Ok\" presses it";
}

TEST(FormKeysTest, KeypadDecimalTypesACommaWhereAskedFor) {
    for (bool comma : {true, false}) {
        QWidget form;
        // The entry and the layout are owned by `form` through their parents, so each pass through
        // the loop deletes them with the form.
        auto* edit = new QLineEdit(&form);
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(edit);
        // FormKeys is installed on the whole form, so it handles the keys of every entry inside
        // it.
        new FormKeys(&form, {.keypad_comma = comma, .on_ctrl_k = {}});
        ShowActive(form);
        edit->setFocus();
        QTest::keyClicks(edit, "10");
        // Only the keypad's period becomes a comma, and only when keypad_comma is set; the main
        // period key below is always typed as a period.
        QTest::keyClick(edit, Qt::Key_Period, Qt::KeypadModifier);
        QTest::keyClicks(edit, "5");
        QTest::keyClick(edit, Qt::Key_Period);
        EXPECT_EQ(edit->text(), comma ? "10,5." : "10.5.");
    }
}

TEST_F(Windows, ProgressWindowShowsTheRunAndClosesWhenItEnds) {
    // A representative whose server does not answer: the run ends at the connection.
    ConfigForm form{5, false, "A", "127.0.0.1:1", "vendas", "segredo", "senha"};
    ASSERT_TRUE(StoreConfigForm(ui, form));
    RunOptions options;
    ProgressWindow window(ui, options);
    QStringList seen;
    // The timer fires inside run()'s event loop, while the window is on the screen, so it records
    // the title as the user saw it.
    QTimer::singleShot(0, [&] { seen << window.windowTitle(); });
    EXPECT_FALSE(window.run());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(seen, QStringList{"Comunicando"});
    // The history keeps the steps done before the connection failed: the first is reading the
    // configuration and the fourth is starting the internet functions.
    ASSERT_GE(window.historyList->count(), 4);
    EXPECT_EQ(window.historyList->item(0)->text(), "Lendo arquivo de configuração...");
    EXPECT_EQ(window.historyList->item(3)->text(), "Funções da internet iniciadas com sucesso.");
    EXPECT_EQ(window.historyList->currentRow(), window.historyList->count() - 1)
        << "the newest line is selected";
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Erro");
    // The check on rfind at position 0 asks whether the text begins with "Erro (".
    EXPECT_EQ(ui.boxes[0].text.rfind("Erro (", 0), 0u);
    EXPECT_NE(ui.boxes[0].text.find(") ao conectar 127.0.0.1:1"), std::string::npos);
}

// No key or close request of the user ends the progress window while the run goes on; it closes itself
// when the run ends.
TEST_F(Windows, ProgressWindowCannotBeClosedDuringTheRun) {
    WatchingUi watching;
    ConfigForm form{5, false, "A", "127.0.0.1:1", "vendas", "segredo", "senha"};
    ASSERT_TRUE(StoreConfigForm(watching, form));
    RunOptions options;
    ProgressWindow window(watching, options);
    bool open_after_escape = false, open_after_close = false;
    // The error box comes up while run() is still going, so both attempts to close the window
    // happen during the run.
    watching.on_box = [&] { // the connection's error box, in the middle of the run
        QTest::keyClick(&window, Qt::Key_Escape);
        open_after_escape = window.isVisible();
        window.close();
        open_after_close = window.isVisible();
    };
    EXPECT_FALSE(window.run());
    EXPECT_TRUE(open_after_escape);
    EXPECT_TRUE(open_after_close);
    // Once the run has ended, the window has closed itself.
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(watching.boxes.size(), 1u);
    EXPECT_NE(watching.boxes[0].text.find(") ao conectar 127.0.0.1:1"), std::string::npos);
}

// The window's run holds the installation's run lock from start to end: while another run holds it, the
// window's run is refused before it opens a table; during its own run nobody else gets it.
TEST_F(Windows, ProgressWindowRunsOnlyUnderTheFoldersRunLock) {
    WatchingUi watching;
    ConfigForm form{5, false, "A", "127.0.0.1:1", "vendas", "segredo", "senha"};
    ASSERT_TRUE(StoreConfigForm(watching, form));
    RunOptions options;
    {
        // The other run's lock lives only in this scope, so it is released before the second
        // window's run.
        RecordingUi other_ui;
        RunLock other;
        ASSERT_TRUE(other.acquire(other_ui));
        ProgressWindow refused(watching, options);
        EXPECT_FALSE(refused.run());
        ASSERT_EQ(watching.boxes.size(), 1u);
        EXPECT_EQ(watching.boxes[0].caption, "Erro");
        EXPECT_EQ(watching.boxes[0].text, kRunLockedMessage);
        // The refusal comes before anything else: no history line is written and no table is
        // created.
        EXPECT_EQ(refused.historyList->count(), 0) << "nothing of a run happened";
        EXPECT_FALSE(std::filesystem::exists("dados/clientes.tps")) << "no table of the run was opened";
    }
    watching.boxes.clear();
    ProgressWindow window(watching, options);
    bool free_during_run = true;
    // This tries to take the lock while the window's run is stopped at its error box.
    watching.on_box = [&] { // the connection's error box, in the middle of the run
        RecordingUi other_ui;
        RunLock other;
        free_during_run = other.acquire(other_ui);
    };
    EXPECT_FALSE(window.run());
    // The other attempt must fail because the window's run still holds the lock.
    EXPECT_FALSE(free_during_run) << "another run could start in the folder during this one";
    ASSERT_EQ(watching.boxes.size(), 1u);
    EXPECT_NE(watching.boxes[0].text.find(") ao conectar 127.0.0.1:1"), std::string::npos);
}

TEST(QtBoxes, CaptionIconButtonsAndLineBreaksReachTheBoxAndTheAnswerComesBack) {
    // Each case gives the interface's icon and buttons, the Qt icon the box must show, the button
    // to press, and the answer expected back.
    struct Case {
        BoxIcon icon;
        BoxButtons buttons;
        QMessageBox::Icon shown_icon;
        QMessageBox::StandardButton press;
        BoxAnswer answer;
    } cases[] = {
        {BoxIcon::Stop, BoxButtons::Ok, QMessageBox::Critical, QMessageBox::Ok, BoxAnswer::Ok},
        {BoxIcon::Exclamation, BoxButtons::OkCancel, QMessageBox::Warning, QMessageBox::Cancel,
         BoxAnswer::Cancel},
        {BoxIcon::Question, BoxButtons::YesNo, QMessageBox::Question, QMessageBox::No, BoxAnswer::No},
        {BoxIcon::None, BoxButtons::YesNoCancel, QMessageBox::NoIcon, QMessageBox::Yes, BoxAnswer::Yes},
    };
    // This is the real Qt interface, not a recorder, so each call opens a modal QMessageBox.
    QtUserInterface ui;
    for (const Case& c : cases) {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The timer fires once the box's modal loop has started; it reads what the box shows and
        // then presses the case's button, which ends message_box.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->button(c.press)->click();
        });
        // A "|" in the text becomes a line break in the box.
        EXPECT_EQ(ui.message_box("Atenção", "primeira linha|segunda", c.icon, c.buttons), c.answer);
        EXPECT_EQ(title, "Atenção");
        EXPECT_EQ(text, "primeira linha\nsegunda");
        EXPECT_EQ(icon, c.shown_icon);
    }
}

// Names and messages come from records, files and servers: one that looks like markup is shown as it
// stands, in a box, in the main window's user line and in the progress window's action line.
TEST_F(Windows, TextsThatLookLikeMarkupAreShownAsTheyStand) {
    // The text holds tags and entities; shown as markup, the tags would disappear and the entities
    // would become single characters.
    const std::string text = "Jo<b>s</b>é &lt;Filial&gt;";
    // If the label rendered markup, its size hint would be narrower than the plain text's advance,
    // so this check holds only when the text is shown as it stands.
    auto shown_whole = [&](QLabel* label) {
        return label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(FromCore(text));
    };

    QtUserInterface qt;
    bool box_whole = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The box's text label is found by the object name Qt gives it.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        box_whole = shown_whole(label);
        box->button(QMessageBox::Ok)->click();
    });
    qt.message_box("Erro", text, BoxIcon::Stop, BoxButtons::Ok);
    EXPECT_TRUE(box_whole) << "message box";

    RunOptions options;
    options.NOME_USUARIO = text;
    // The recorder `ui` is enough here, because the labels are measured without any box coming up.
    MainWindow window(ui, options, MainWindowSetup{false, "x"});
    EXPECT_TRUE(shown_whole(window.userLabel)) << "user line";
    ProgressWindow progress(ui, options);
    // The action line is set directly, without a run.
    progress.set_action(text);
    EXPECT_TRUE(shown_whole(progress.actionLabel)) << "action line";
}

// set_busy calls nest: each true must be matched by a false before the normal cursor comes back.
TEST(QtBoxes, BusyCursorNestsAndIsRestored) {
    QtUserInterface ui;
    ui.set_busy(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui.set_busy(true);
    ui.set_busy(false);
    // After two trues and one false the wait cursor is still in place.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    ui.set_busy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtBoxes, WaitWindowShowsItsTitleAndLinesUntilHidden) {
    QtUserInterface ui;
    // The wait window does not block, so the test can look at it while it is shown.
    ui.show_wait_window("Inicializando Banco de Dados...", "Aguarde! Conectando banco de dados...",
                        "Este processo pode demorar alguns segundos...");
    QWidget* shown = nullptr;
    // The window is found among the top-level widgets by its title and visibility.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == "Inicializando Banco de Dados...") shown = w;
    ASSERT_NE(shown, nullptr);
    QStringList lines;
    // The labels are expected in the order the window created them, the first line before the
    // second.
    for (QLabel* label : shown->findChildren<QLabel*>()) lines << label->text();
    EXPECT_EQ(lines, (QStringList{"Aguarde! Conectando banco de dados...",
                                  "Este processo pode demorar alguns segundos..."}));
    ui.hide_wait_window();
    // After hiding, no visible window has that title.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == "Inicializando Banco de Dados...");
}

} // namespace
} // namespace orvan::testing
