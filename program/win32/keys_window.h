// The window "Chaves": this installation's public key, to copy to the head office, and the head office's
// key, pasted to enrol the installation in a secure network. Opened from "Configurações" once unlocked.
#pragma once

#include "common/user_interface.h"
#include "form.h"

namespace orvan::win32 {

class KeysWindow : public Form {
  public:
    // Shows this installation's public key, making its key pair the first time. Boxes go to `ui`.
    KeysWindow(UserInterface& ui, HWND owner);

    // The controls, named for the tests.
    HWND ownKeyEdit;        // read only, selected for copying
    HWND headOfficeKeyEdit; // the trusted head office key, or empty
    HWND trustButton;
    HWND closeButton;

  protected:
    void onCommand(HWND control, int code) override;

  private:
    void trustHeadOffice();

    UserInterface& ui_;
};

} // namespace orvan::win32
