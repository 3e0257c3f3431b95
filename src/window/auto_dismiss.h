// Auto-dismiss stays off while a system dialog of ours (a picker, a consent prompt) is open: the
// dialog takes the focus, and the window must not minimise under it. The earlier value is put
// back when the dialog ends, by whatever road.
#pragma once

#include "commands/services.h"

namespace oxle::window {

class AutoDismissSuspension {
 public:
  explicit AutoDismissSuspension(WindowFlags* flags) : flags_(flags) {
    if (!flags_) return;
    std::lock_guard lock(flags_->suspension_mutex);
    const bool earlier = flags_->auto_dismiss.exchange(false);
    // Dialogs of two features may overlap: only the first one's earlier value is the user's.
    if (flags_->suspensions++ == 0) flags_->value_before_suspension = earlier;
  }
  ~AutoDismissSuspension() {
    if (!flags_) return;
    std::lock_guard lock(flags_->suspension_mutex);
    if (--flags_->suspensions == 0) flags_->auto_dismiss.store(flags_->value_before_suspension);
  }
  AutoDismissSuspension(const AutoDismissSuspension&) = delete;
  AutoDismissSuspension& operator=(const AutoDismissSuspension&) = delete;

 private:
  WindowFlags* flags_;
};

}  // namespace oxle::window
