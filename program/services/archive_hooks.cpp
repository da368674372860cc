// The libraries' user-interface hooks: a library's box becomes a box of the program's interface.
#include "services/archive_hooks.h"
#include "common/text.h"
#include "cp1252.h"
#include "vornel.h"

namespace orvan {

namespace {

int HookMessageBox(void* context, VNL_HWND, const char* text, const char* caption, unsigned int style) {
    auto& ui = *static_cast<UserInterface*>(context);
    BoxIcon icon = BoxIcon::None;
    switch (style & VNL_MB_ICON_MASK) {
    case VNL_MB_ICONERROR: icon = BoxIcon::Stop; break;
    case VNL_MB_ICONQUESTION: icon = BoxIcon::Question; break;
    case VNL_MB_ICONWARNING: icon = BoxIcon::Exclamation; break;
    case VNL_MB_ICONINFORMATION: icon = BoxIcon::Information; break;
    }
    BoxButtons buttons = BoxButtons::Ok;
    switch (style & VNL_MB_BUTTONS_MASK) {
    case VNL_MB_OKCANCEL: buttons = BoxButtons::OkCancel; break;
    case VNL_MB_YESNOCANCEL: buttons = BoxButtons::YesNoCancel; break;
    case VNL_MB_YESNO: buttons = BoxButtons::YesNo; break;
    }
    // The libraries' texts are in the program's code page, Windows-1252; the interface takes UTF-8. They
    // name items and files of archives from outside, and a "|" there is no line break.
    switch (ui.message_box(cp1252_to_utf8(caption ? caption : ""),
                           LiteralBoxText(cp1252_to_utf8(text ? text : "")), icon, buttons)) {
    case BoxAnswer::Ok: return VNL_IDOK;
    case BoxAnswer::Cancel: return VNL_IDCANCEL;
    case BoxAnswer::Yes: return VNL_IDYES;
    case BoxAnswer::No: return VNL_IDNO;
    }
    return VNL_IDOK;
}

int HookPumpMessages(void* context, unsigned int) {
    static_cast<UserInterface*>(context)->process_events();
    return 0;
}

// The interface the hooks of both libraries lead to now; null while none was installed.
UserInterface* g_hooks_ui = nullptr;

} // namespace

void InstallArchiveHooks(UserInterface& ui) {
    g_hooks_ui = &ui;
    VNL_HOOKS hooks{};
    hooks.context = &ui;
    hooks.message_box = HookMessageBox;
    hooks.pump_messages = HookPumpMessages;
    VNL_PSETHOOKS(&hooks);
    VNL_USETHOOKS(&hooks);
}

ArchiveHooksScope::ArchiveHooksScope(UserInterface& ui) : previous_(g_hooks_ui) {
    if (previous_) InstallArchiveHooks(ui);
}

ArchiveHooksScope::~ArchiveHooksScope() {
    if (previous_) InstallArchiveHooks(*previous_);
}

} // namespace orvan
