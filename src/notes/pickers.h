// Choosing the active notes folder and the external editor with the native pickers. One notes
// picker at a time; auto-dismiss is off while a picker is open.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "notes/locations.h"

namespace oxle {
struct WindowFlags;
namespace platform {
class Dialogs;
}
}  // namespace oxle

namespace oxle::notes {

// The new context, or nothing when the picker was cancelled.
std::expected<std::optional<NotesContext>, std::string> choose_notes_folder(
    bool create_new, platform::Dialogs& dialogs, WindowFlags* flags);

// The context with the new editor (unchanged when the picker was cancelled).
std::expected<NotesContext, std::string> choose_notes_editor(bool use_default,
                                                             platform::Dialogs& dialogs,
                                                             WindowFlags* flags);

}  // namespace oxle::notes
