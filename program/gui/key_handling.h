// The keyboard habits of the program's forms: Enter moves to the next control as Tab does (and presses a
// button that has the focus), Ctrl+K unlocks what a window keeps locked, and in the main window the
// numeric keypad's decimal key types a comma.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace orvan::gui {

class FormKeys : public QObject {
  public:
    struct Options {
        bool keypad_comma = false;       // the keypad's decimal key types ","
        std::function<void()> on_ctrl_k; // the unlock combination; none when empty
    };

    // Watches the window and every control in it (install after the controls are made).
    FormKeys(QWidget* window, Options options);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    Options options_;
};

} // namespace orvan::gui
