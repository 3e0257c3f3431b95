import { create } from 'zustand';

// Pages that must keep the window open while they are shown (the welcome page) hold auto-dismiss
// off here; the frame sends the setting combined with the holds, so a hold is never overwritten by
// the frame's own sync and releasing it restores the user's choice rather than forcing it on.
interface AutoDismissHold {
  holds: number;
  hold(): () => void;
}

export const useAutoDismissHold = create<AutoDismissHold>((set) => ({
  holds: 0,
  hold() {
    set((s) => ({ holds: s.holds + 1 }));
    let released = false;
    return () => {
      if (released) return;
      released = true;
      set((s) => ({ holds: s.holds - 1 }));
    };
  },
}));
