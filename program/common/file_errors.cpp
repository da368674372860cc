// OpenChecked and FileError: opening tables with repair, and the messages that end the program.
#include "common/file_errors.h"

#include "common/text.h"
#include "cp1252.h"

namespace orvan {

using store::Table;

// For a driver error the driver's message is preferred, and the store's own error text stands in
// when the driver gave none; a driver code of 0 adds nothing, so such an error reads as the bare
// text.
std::string ErrorDescription(const Table& table) {
    if (table.error_code() == store::kDriverError) {
        std::string desc = table.driver_message().empty() ? table.error_text() : table.driver_message();
        if (table.driver_code() != 0) desc += " (" + std::to_string(table.driver_code()) + ")";
        return desc;
    }
    return table.error_text() + " (" + std::to_string(table.error_code()) + ")";
}

BoxAnswer FileError(UserInterface& ui, int id, const Table& table) {
    // The table's name is trimmed at the right and turned from Windows-1252 into UTF-8 before it
    // goes into a message.
    const std::string file = cp1252_to_utf8(TrimRight(table.name()));
    const std::string desc = ErrorDescription(table);
    const std::string press_ok = ".  Press OK to end this application.";

    std::string text, caption, final_text;
    // Every id except kInvalidKey only fills the three texts and then meets the single box and
    // program end after the switch; kFileAccessError and any unknown id take the default texts.
    switch (id) {
    case kInvalidFile:
        text = "Error: (" + desc + ") accessing " + file + press_ok;
        caption = "Invalid File";
        final_text = "Invalid File!";
        break;
    case kInvalidKey: {
        // Only this case offers a choice: any answer but Yes ends the program, and Yes is returned
        // so that the caller goes on to rebuild the keys.
        BoxAnswer answer =
            ui.message_box("Invalid Key", file + " key file is invalid.  Do you want to rebuild the key?",
                           BoxIcon::Question, BoxButtons::YesNo);
        if (answer != BoxAnswer::Yes) ui.end_program_with_text("Invalid Key!");
        return answer;
    }
    case kKeyRebuildError:
        text = "Error: (" + desc + ") repairing key for " + file + press_ok;
        caption = "Key Rebuild Error";
        final_text = "Error Rebuilding Key!";
        break;
    case kCreateError:
        text = "Error: (" + desc + ") creating " + file + press_ok;
        caption = "File Creation Error";
        final_text = "File Creation Error!";
        break;
    case kOpenCreatedError:
        text = "Error: (" + desc + ") opening created file:" + file + press_ok;
        caption = "File Creation Error";
        final_text = "File Creation Error!";
        break;
    default:
        text = "File (" + file + ") could not be opened.  Error: " + desc + ".";
        caption = "File Access Error";
        final_text = "Disk Error";
        break;
    }
    BoxAnswer answer = ui.message_box(caption, text, BoxIcon::Exclamation, BoxButtons::Ok);
    ui.end_program_with_text(final_text);
    return answer;
}

bool OpenChecked(UserInterface& ui, Table& table, bool create_when_missing, bool shared,
                 store::AccessMode mode) {
    // With shared set, mode is ignored.
    const store::AccessMode access = shared ? store::AccessMode::ReadWriteShared : mode;
    // Converts the file to the current structure and opens it again.
    auto upgrade_and_open = [&] {
        // A failed conversion returns the table's error code, not an open's result, so the caller
        // reports the conversion's error.
        return table.upgrade() == store::kOk ? table.open(access) : table.error_code();
    };

    int rc = table.open(access);
    // A locked file gets one more try after Recover=10 is sent; when it is still locked,
    // kFileLocked falls through the switch's default and the checks below to the kFileAccessError
    // message.
    if (rc == store::kFileLocked) {
        table.send("Recover=10");
        rc = table.open(access);
    }
    switch (rc) {
    case store::kOk:
    case store::kAlreadyOpen: return true;
    case store::kFileNotFound: {
        // Missing, or without any table (a creation cut short): an older structure's file of that name
        // would have been converted; otherwise the table is made. A table that a sales application made
        // meanwhile is opened as it is, never replaced with an empty one.
        rc = upgrade_and_open();
        // Anything but not-found leaves the case, so a success or another error goes through the
        // shared checks below.
        if (rc != store::kFileNotFound) break;
        // A caller that forbids creation gets the same kCreateError message as a failed creation,
        // and create_missing is not called then.
        if (!create_when_missing || table.create_missing() != store::kOk) {
            FileError(ui, kCreateError, table);
            return false;
        }
        if (table.open(access) != store::kOk) {
            FileError(ui, kOpenCreatedError, table);
            return false;
        }
        return true;
    }
    case store::kKeysNeedRebuilding:
        if (FileError(ui, kInvalidKey, table) != BoxAnswer::Yes) return false;
        if (table.build_keys() != store::kOk) {
            FileError(ui, kKeyRebuildError, table);
            return false;
        }
        // The reopen's result goes through the checks below like any other.
        rc = table.open(access);
        break;
    case store::kLayoutMismatch:
        rc = upgrade_and_open();
        if (rc != store::kOk) {
            FileError(ui, kInvalidFile, table);
            return false;
        }
        break;
    default: break;
    }
    // These three errors get one conversion and a fresh open, whichever case rc came from.
    if (rc == store::kInvalidDataFile || rc == store::kInvalidKeyFile || rc == store::kDriverError)
        rc = upgrade_and_open();
    if (rc != store::kOk && rc != store::kAlreadyOpen) {
        FileError(ui, kFileAccessError, table);
        return false;
    }
    return true;
}

} // namespace orvan
