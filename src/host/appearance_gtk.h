// The main window's material and theme over GTK and X11.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "window/appearance.h"

namespace oxle::platform {
class DesktopSettings;
}

namespace oxle::host {

// The look of `window` (a toplevel with an RGBA visual and an app-painted background): the
// translucent tint where a compositing manager runs, else the solid colour; GTK's dark
// preference, following the desktop's colour scheme from `settings` while the theme is "system".
// `view`, the web view of a transparent window (else null), takes the solid colour as its
// background while no compositor runs.
std::unique_ptr<window::WindowAppearance> gtk_window_appearance(
    GtkWidget* window, GtkWidget* view, platform::DesktopSettings* settings);

}  // namespace oxle::host
