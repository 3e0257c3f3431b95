import { create } from 'zustand';

export interface SaveStatusState {
  /** The message of a save that is still failing, or null while none is kept. */
  error: string | null;
  /** Workspace documents (sub-folder/file name) read from their backup, in order of first read. */
  recovered: string[];
  setError(error: string | null): void;
  addRecovered(entry: string): void;
  dismissRecovered(): void;
}

export const useSaveStatusStore = create<SaveStatusState>()((set, get) => ({
  error: null,
  recovered: [],
  setError: (error) => set({ error }),
  addRecovered: (entry) => {
    if (!get().recovered.includes(entry)) set({ recovered: [...get().recovered, entry] });
  },
  dismissRecovered: () => set({ recovered: [] }),
}));
