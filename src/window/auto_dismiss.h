// Auto-dismiss stays off while a system dialog of ours (a picker, a consent prompt) is open: the
// dialog takes the focus, and the window must not minimise under it. The earlier value is put
// back when the dialog ends, by whatever road.
#pragma once

#include "app/services.h"

namespace oxle::window {

class AutoDismissSuspension {
 public:
  explicit AutoDismissSuspension(WindowFlags* flags)
      : flags_(flags), earlier_(flags ? flags->auto_dismiss.exchange(false) : false) {}
  ~AutoDismissSuspension() {
    if (flags_) flags_->auto_dismiss.store(earlier_);
  }
  AutoDismissSuspension(const AutoDismissSuspension&) = delete;
  AutoDismissSuspension& operator=(const AutoDismissSuspension&) = delete;

 private:
  WindowFlags* flags_;
  bool earlier_;
};

}  // namespace oxle::window
