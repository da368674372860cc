// The configuration window "Configurações": edits the settings record vestocfg with the core's rules
// (settings/config.h): the entry widths, Ctrl+K for the head-office switch, the installation point's range
// when it is left after a change, and the ordered checks of "&Ok".
#pragma once

#include "common/user_interface.h"
#include "form.h"
#include "settings/config.h"

#include <memory>

namespace orvan::store {
class Table;
}

namespace orvan::win32 {

class ConfigWindow : public Form {
  public:
    // Loads the settings record (the table is created when missing). Boxes go to `ui`.
    ConfigWindow(UserInterface& ui, HWND owner);
    ~ConfigWindow() override; // releases the settings table

    // The controls, named for the tests and the screenshots.
    HWND representativeEdit;
    HWND administratorCheckBox;
    HWND pointEdit;
    HWND serverEdit;
    HWND userEdit;
    HWND ftpPasswordEdit;
    HWND userPasswordEdit;
    HWND tlsDropDown; // off, try, require, in this order
    HWND caFileEdit;  // the CA file; empty: the system's authorities
    HWND caFileButton;
    HWND keysButton; // "C&haves...": the secure network's keys, once unlocked
    HWND okButton;
    HWND cancelButton;

  protected:
    void onCommand(HWND control, int code) override;
    void onClose() override;
    bool onMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

  private:
    void showForm(const ConfigForm& form);
    ConfigForm typedForm() const;
    void unlock();
    bool checkPoint();
    void pressOk();
    void chooseCaFile();

    UserInterface& ui_;
    std::unique_ptr<store::Table> settings_table_; // vestocfg, open while the window lives
    bool point_check_pending_ = false;             // the point was left after a change and is not checked yet
};

} // namespace orvan::win32
