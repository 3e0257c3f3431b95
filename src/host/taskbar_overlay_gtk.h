// The main window's icon and the focus badge over it, the Linux form of a taskbar overlay: the
// badge is drawn onto the window's own icon (_NET_WM_ICON, read by taskbars and window
// switchers), and docks that follow the launcher-entry signal get the minutes as a count.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string_view>

#include "commands/taskbar_overlay.h"

namespace oxle::host {

// Gives `window` the program's logo at the sizes taskbars read and returns the overlay that
// draws onto it. `identifier` names the program's desktop entry.
std::unique_ptr<TaskbarOverlay> make_taskbar_overlay(GtkWindow* window,
                                                     std::string_view identifier);

}  // namespace oxle::host
