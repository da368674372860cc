// The window "Situação da rede" of the head office: the status of every installation of each
// representative in the words of orvancom-cli status (the last package sent to it and whether it still
// waits on the server, the last package received from it, the last contact and the days since, the packages
// kept aside). It reads the status when it opens and on "&Atualizar".
#pragma once

#include "common/user_interface.h"
#include "form.h"
#include "status/network_status.h"

#include <functional>

namespace orvan::win32 {

class StatusWindow : public Form {
  public:
    // Boxes go through `ui`.
    StatusWindow(UserInterface& ui, HWND owner);

    // Reads the status again (the server's listing included) and shows it. False after a box when this is
    // no head office or its representatives cannot be read.
    bool refresh();

    // The moment the status is taken for; the system's local time unless a test sets another.
    std::function<LocalTime()> clock = SystemLocalTime;

    HWND statusEdit; // the status as text, read only
    HWND refreshButton;
    HWND closeButton;

  protected:
    void onCommand(HWND control, int code) override;

  private:
    UserInterface& ui_;
};

} // namespace orvan::win32
