// What a system prompt that opens over the main window (the user-consent check) asks of the
// window. The host implements it over the window system.
#pragma once

namespace oxle {

class PromptWindow {
 public:
  virtual ~PromptWindow() = default;
  // Brings the window to the front when it is visible, not minimised and not already active,
  // with the window system's current time so that focus-stealing prevention lets it through.
  // Waits until done; failures are ignored.
  virtual void focus() = 0;
  // While a prompt is open the window drops its stay-on-top, so the prompt's ordinary window
  // is not hidden under it; closing puts back the window's own stacking.
  virtual void set_prompt_open(bool open) = 0;
};

}  // namespace oxle
