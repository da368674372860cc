// The window "Chaves": this installation's public key with its fingerprint, to copy to the head office, and
// the head office's key, pasted to enrol the installation in a secure network. An installation without a
// key pair gets one only from the button "Criar par de chaves". A head office revokes an installation's key
// from it (a stolen laptop). Opened from "Configurações" once unlocked.
#pragma once

#include "common/user_interface.h"
#include "form.h"
#include "security/keys.h"

namespace orvan::win32 {

class KeysWindow : public Form {
  public:
    // Shows this installation's public key, if it has a pair. Boxes go to `ui`.
    KeysWindow(UserInterface& ui, HWND owner);

    // The controls, named for the tests.
    HWND ownKeyEdit;        // read only, selected for copying; empty without a pair
    HWND fingerprintLabel;  // "Impressão digital: ..." of this installation's key
    HWND createButton;      // makes the pair; enabled only while there is none
    HWND headOfficeKeyEdit; // the trusted head office key, or empty
    HWND trustButton;
    HWND revokeEdit;   // at a head office: the installation whose key is revoked ("05", "01A")
    HWND revokeButton; // revokes it, after a question
    HWND closeButton;

  protected:
    void onCommand(HWND control, int code) override;

  private:
    void trustHeadOffice();
    void createKeyPair();
    void revoke();
    void showOwnKey(const PublicKey* key);

    UserInterface& ui_;
};

} // namespace orvan::win32
