// The internal video player: open with an address, or closed.
import { create } from 'zustand';

export interface VideoOverlayState {
  src: string | null;
  isOpen: boolean;
  playVideo(src: string): void;
  closeVideo(): void;
}

export const useVideoOverlayStore = create<VideoOverlayState>()((set) => ({
  src: null,
  isOpen: false,
  playVideo: (src) => set({ src, isOpen: true }),
  closeVideo: () => set({ src: null, isOpen: false }),
}));
