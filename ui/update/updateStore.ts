import { create } from 'zustand';
import { Channel, getVersion, invoke } from '../bridge';
import { flushAllSaves } from '../persistence/saveQueue';

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'current' | 'downloading' | 'ready' | 'installing';

/** A release found by a check. */
export interface UpdateInfo {
  version: string;
  notes: string | null;
}

/** One message of a download's progress channel. */
export interface DownloadProgress {
  received: number;
  total: number | null;
}

export const AUTOMATIC_CHECKS_KEY = 'oxle.automaticUpdateChecks';
export const LAST_CHECK_KEY = 'oxle.lastUpdateCheck';

export const CHECK_FAILED = 'Could not check for updates. Check your connection and try again.';
export const DOWNLOAD_FAILED = 'The download could not be completed or verified. Try again.';
export const SAVE_FAILED = 'Some changes could not be saved. Resolve the save error before installing.';
export const INSTALL_FAILED = 'Could not start the installer. Your current version is still open.';

/** Flows that are running, or a download waiting to be installed: no check starts then. */
const BUSY: readonly UpdateStatus[] = ['checking', 'downloading', 'ready', 'installing'];

export function isBusy(status: UpdateStatus): boolean {
  return BUSY.includes(status);
}

/** The states in which an update is on offer (the menu's marker and the settings button). */
export function offersUpdate(status: UpdateStatus): boolean {
  return status === 'available' || status === 'downloading' || status === 'ready';
}

interface UpdateState {
  supported: boolean;
  currentVersion: string;
  automatic: boolean;
  status: UpdateStatus;
  candidate: UpdateInfo | null;
  progress: number | null;
  error: string | null;
  open: boolean;

  initialize(): Promise<void>;
  setAutomatic(on: boolean): void;
  setOpen(open: boolean): void;
  check(manual?: boolean): Promise<void>;
  download(): Promise<void>;
  install(): Promise<void>;
}

// Local storage can be unavailable (or full); the interface then keeps its defaults.
function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStorage(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // The setting holds for this run only.
  }
}

/**
 * The time of the last successful check. Anything but a decimal count of milliseconds, and a
 * time in the future (a clock set back), counts as never, so a bad value makes a check due once
 * instead of blocking checks or waking the scheduler in a loop.
 */
export function lastUpdateCheck(now = Date.now()): number {
  const text = readStorage(LAST_CHECK_KEY);
  if (text === null || !/^\d{1,16}$/.test(text)) return 0;
  const value = Number(text);
  return value > now ? 0 : value;
}

function isUpdateInfo(value: unknown): value is UpdateInfo {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.version === 'string' && (v.notes === null || typeof v.notes === 'string');
}

const initialState = {
  supported: false,
  currentVersion: '',
  automatic: false,
  status: 'idle' as UpdateStatus,
  candidate: null as UpdateInfo | null,
  progress: null as number | null,
  error: null as string | null,
  open: false,
};

export const useUpdateStore = create<UpdateState>()((set, get) => ({
  ...initialState,

  async initialize() {
    const [supported, version] = await Promise.all([
      invoke<unknown>('oxle_updates_supported').then((v) => v === true, () => false),
      getVersion().then((v) => (typeof v === 'string' ? v : ''), () => ''),
    ]);
    set({ supported, currentVersion: version, automatic: readStorage(AUTOMATIC_CHECKS_KEY) === 'true' });
  },

  setAutomatic(on) {
    writeStorage(AUTOMATIC_CHECKS_KEY, on ? 'true' : 'false');
    set({ automatic: on });
  },

  setOpen(open) {
    if (get().status === 'installing') return;
    set({ open });
  },

  async check(manual = false) {
    const { supported, automatic } = get();
    if (!supported || (!manual && !automatic)) return;
    if (manual) set({ open: true });
    if (isBusy(get().status)) return;
    const known = get().candidate;
    set({ status: 'checking', error: null, progress: null });
    try {
      const answer = await invoke<unknown>('check_oxle_update');
      if (answer !== null && !isUpdateInfo(answer)) throw new Error('unexpected answer');
      writeStorage(LAST_CHECK_KEY, String(Date.now()));
      set({ candidate: answer, status: answer ? 'available' : manual ? 'current' : 'idle' });
    } catch {
      set({ status: known ? 'available' : 'idle', error: manual ? CHECK_FAILED : null });
    }
  },

  async download() {
    const { candidate, status } = get();
    if (!candidate || status !== 'available') return;
    set({ status: 'downloading', progress: null, error: null });
    const channel = new Channel<DownloadProgress>((message) => {
      if (get().status !== 'downloading') return;
      const { received, total } = message;
      const progress =
        typeof total === 'number' && total !== 0 && typeof received === 'number'
          ? Math.min(100, Math.round((received / total) * 100))
          : null;
      set({ progress });
    });
    try {
      await invoke('download_oxle_update', { version: candidate.version, onProgress: channel });
      set({ status: 'ready', progress: 100 });
    } catch {
      set({ status: 'available', error: DOWNLOAD_FAILED });
    }
  },

  async install() {
    const { candidate, status } = get();
    if (!candidate || status !== 'ready') return;
    set({ status: 'installing', error: null });
    try {
      await flushAllSaves();
    } catch {
      set({ status: 'ready', error: SAVE_FAILED });
      return;
    }
    try {
      // When the new version has started, this program ends; nothing more happens here.
      await invoke('install_oxle_update', { version: candidate.version });
    } catch {
      set({ status: 'ready', error: INSTALL_FAILED });
    }
  },
}));

export function resetUpdateStoreForTests(): void {
  useUpdateStore.setState(initialState);
}
