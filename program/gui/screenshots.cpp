// Takes pictures of the main, configuration and progress windows, for a person to look at (layout, accents).
//   orvancom-screenshots OUTPUT_FOLDER
//       the windows with sample contents (run in a scratch work folder);
//   orvancom-screenshots OUTPUT_FOLDER --run INSTALLATION NAME [--send]
//       one real exchange run of the installation through its main window, as a person presses "&OK": the
//       picture NAME.png shows the window that was in front when the run's last box came up (the progress
//       window of a completed run, the main window of a failed one) with that box over it. The box is
//       answered and the program ends as it would; the exit status is 0 when the run completed.
#include "config_window.h"
#include "main_window.h"
#include "progress_window.h"
#include "qt_user_interface.h"
#include "startup/main_window_setup.h"
#include "startup/startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "services/archive_hooks.h"

namespace {

// The window's picture under a drawn title bar with its icon and caption (the virtual screen has no window
// manager to draw one).
QPixmap Framed(QWidget& window) {
    window.show();
    QApplication::processEvents();
    QPixmap contents = window.grab();
    const int bar = 26;
    QPixmap picture(contents.width(), contents.height() + bar);
    picture.fill(window.palette().color(QPalette::Window));
    QPainter painter(&picture);
    painter.fillRect(0, 0, picture.width(), bar, window.palette().color(QPalette::Highlight));
    window.windowIcon().paint(&painter, 5, 5, 16, 16);
    painter.setPen(window.palette().color(QPalette::HighlightedText));
    painter.drawText(QRect(26, 0, picture.width() - 30, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    painter.drawPixmap(0, bar, contents);
    painter.end();
    return picture;
}

void Save(QWidget& window, const QString& file) {
    if (!Framed(window).save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

// Two pictures one above the other on a plain background: a window and the box it showed.
QPixmap Stacked(const QPixmap& window, const QPixmap& box) {
    const int gap = 12;
    QPixmap picture(std::max(window.width(), box.width()) + 2 * gap,
                    window.height() + box.height() + 3 * gap);
    picture.fill(QColor(0x5a, 0x6e, 0x82));
    QPainter painter(&picture);
    painter.drawPixmap(gap, gap, window);
    painter.drawPixmap(gap + (window.width() - box.width()) / 2, window.height() + 2 * gap, box);
    return picture;
}

// The program's interface, keeping the picture of each box and of the window in front of which it came up
// before the box is answered with its default button.
class CapturingUi : public orvan::gui::QtUserInterface {
  public:
    QPixmap last_box;   // the last box shown
    QPixmap last_front; // the window in front when it came up

    orvan::BoxAnswer message_box(std::string_view caption, std::string_view text, orvan::BoxIcon icon,
                                 orvan::BoxButtons buttons) override {
        QWidget* front = QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                           : QApplication::activeWindow();
        QTimer::singleShot(300, [this, front] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            last_box = Framed(*box);
            last_front = front ? Framed(*front) : QPixmap();
            box->defaultButton() ? box->defaultButton()->click() : box->buttons().first()->click();
        });
        return QtUserInterface::message_box(caption, text, icon, buttons);
    }
};

// One real run of the installation in `folder` through its main window, as a person presses "&OK". The
// picture: a completed run's progress window with its last box; a failed run's main window, which stays
// open, with the box that told why.
int RealRun(const QDir& out, const char* folder, const QString& name, bool send) {
    if (chdir(folder) != 0) {
        std::fprintf(stderr, "cannot use the folder %s\n", folder);
        return 2;
    }
    CapturingUi ui;
    orvan::InstallArchiveHooks(ui);
    if (!orvan::StartProgram(ui)) return 1;
    orvan::RunOptions options;
    orvan::MainWindowSetup setup;
    if (!orvan::PrepareMainWindow(ui, options, setup)) return 1;
    orvan::gui::MainWindow window(ui, options, setup);
    window.openWindow();
    bool completed = false;
    QPixmap picture;
    QTimer::singleShot(0, [&] {
        if (send && setup.administrator) window.optionCheckBoxes[0]->setChecked(false);
        QApplication::processEvents();
        window.okButton->click();
        completed = window.result() == QDialog::Accepted;
        if (!ui.last_box.isNull())
            picture =
                Stacked(completed && !ui.last_front.isNull() ? ui.last_front : Framed(window), ui.last_box);
        window.close();
    });
    window.exec();
    orvan::CloseMainWindow(setup);
    QString file = out.filePath(name + ".png");
    if (picture.isNull() || !picture.save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return completed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: orvancom-screenshots OUTPUT_FOLDER [--run INSTALLATION NAME [--send]]\n");
        return 2;
    }
    QDir out(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    if (argc >= 5 && std::strcmp(argv[2], "--run") == 0)
        return RealRun(out, argv[3], QString::fromLocal8Bit(argv[4]),
                       argc >= 6 && std::strcmp(argv[5], "--send") == 0);
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: orvancom-screenshots OUTPUT_FOLDER [--run INSTALLATION NAME [--send]]\n");
        return 2;
    }
    orvan::gui::QtUserInterface ui;
    if (!orvan::CreateWorkingFolders(ui)) return 1;

    orvan::RunOptions options;
    options.NOME_USUARIO = "00A-Matriz São Paulo";
    orvan::MainWindowSetup setup{true, "Orvan 2008.3.1C - Comunicação"};
    orvan::gui::MainWindow main_window(ui, options, setup);
    Save(main_window, out.filePath("main.png"));
    main_window.optionCheckBoxes[0]->setChecked(false);
    main_window.optionCheckBoxes[2]->setChecked(true);
    Save(main_window, out.filePath("main-sending.png"));
    orvan::MainWindowSetup representative{false, setup.caption};
    options.NOME_USUARIO = "05A-João Araújo";
    orvan::gui::MainWindow representative_window(ui, options, representative);
    Save(representative_window, out.filePath("main-representative.png"));

    orvan::gui::ConfigWindow config(ui);
    config.representativeEdit->setText("05");
    config.pointEdit->setText("A");
    config.serverEdit->setText("ftp.exemplo.com.br");
    config.userEdit->setText("vendas");
    config.ftpPasswordEdit->setText("segredo");
    config.userPasswordEdit->setText("senha");
    Save(config, out.filePath("config.png"));

    orvan::gui::ProgressWindow progress(ui, options);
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
    Save(progress, out.filePath("progress.png"));
    return 0;
}
