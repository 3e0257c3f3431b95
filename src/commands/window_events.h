// What the main window tells the program: focus, moves, scale changes and close requests. The
// host sends them from the event loop's thread.
#pragma once

namespace oxle {

enum class WindowEventKind { Focused, Unfocused, Moved, Resized, ScaleChanged, CloseRequested };

struct WindowEvent {
  WindowEventKind kind;
  // ScaleChanged: the new scale factor and the window's inner size in physical pixels.
  double scale = 1.0;
  int width = 0, height = 0;
};

}  // namespace oxle
