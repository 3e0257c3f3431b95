// The host's normal end of the process, for the one command that ends it on its own: an
// installed update, once its new version has started.
#pragma once

namespace oxle {

class ProcessExit {
 public:
  virtual ~ProcessExit() = default;
  // Ends the program the way its own exit does (the event loop stops, then the process ends
  // with `code`). Returns at once; the end follows on the main thread.
  virtual void exit_process(int code) = 0;
};

}  // namespace oxle
