// Start-up: building the application and the setup hook that prepares and shows the window.
#pragma once

#include "host/app.h"

namespace oxle {

// Builds and runs the application; returns when the event loop ends.
int run();

// The setup hook: prepares the main window and shows it. An error stops start-up.
host::Outcome setup_app(host::App& app);

// Switches off the web-view features the program does not use; stops at the first failure.
host::Outcome disable_webview_browser_controls(host::WebViewController& controller);

}  // namespace oxle
