// The main window's placement and behaviour over GDK: its monitors, work areas aside, the cursor
// and the window operations, each run on the event-loop thread.
#pragma once

#include "commands/services.h"
#include "host/app.h"
#include "window/main_window.h"

namespace oxle::host {

// The behaviour of `window` (the main window). Built once and kept for the life of the process,
// since the monitor watcher and the auto-dismiss checks hold it.
window::Behaviour& main_window_behaviour(Window& window, WindowFlags& flags);

}  // namespace oxle::host
