// Opening a table with repair (OpenChecked) and the messages that end the program when a table cannot be
// opened (FileError).
#pragma once

#include "common/user_interface.h"
#include "table.h"

#include <string>
#include <string_view>

namespace orvan {

// Opens a table, repairing what can be repaired: a lock is waited for once ("Recover=10"), an outdated or
// missing structure is converted, a missing file is created when create_when_missing is set, broken keys
// are rebuilt when the user agrees. With shared set the table is opened for reading and writing with others
// allowed to read and write, otherwise with `mode`. Returns true with the table open; false after a message
// that ended the program (ui.end_program_with_text), when the caller must stop and return.
bool OpenChecked(UserInterface& ui, store::Table& table, bool create_when_missing = true, bool shared = true,
                 store::AccessMode mode = store::AccessMode::ReadWriteShared);

// The description of a table's last error used in the messages: for a driver error the driver's message and,
// when it gave one, its code in parentheses ("file is not a database (26)"); otherwise the store's text and
// code ("Creates duplicate key (40)").
std::string ErrorDescription(const store::Table& table);

// The messages of a table that cannot be opened, by id.
enum FileErrorId : int {
    kInvalidFile = 1, // conversion failed
    kInvalidKey = 2,  // the keys must be rebuilt: the question
    kKeyRebuildError = 3,
    kCreateError = 4,
    kOpenCreatedError = 5,
    kFileAccessError = 30,
};

// Shows message `id` for the table's file (with its error description) and ends the program, except when
// the key question is answered Yes. Returns the answer.
BoxAnswer FileError(UserInterface& ui, int id, const store::Table& table);

} // namespace orvan
