// Takes pictures of the main, configuration and progress windows with sample contents, for a person to
// look at (layout, accents). Usage: orvancom-screenshots OUTPUT_FOLDER (run in a scratch work folder).
#include "config_window.h"
#include "main_window.h"
#include "progress_window.h"
#include "qt_user_interface.h"
#include "startup.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <cstdio>

namespace {

// Saves the window's picture under a drawn title bar with its icon and caption (the virtual screen has no
// window manager to draw one).
void Save(QWidget& window, const QString& file) {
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
    painter.drawText(QRect(26, 0, picture.width() - 30, bar), Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    painter.drawPixmap(0, bar, contents);
    painter.end();
    if (!picture.save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvancom-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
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
