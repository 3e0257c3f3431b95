// The Pomodoro store: the session of `pomodoro.json`, advanced by the frame's one-second tick and
// saved whole on every change once it has been loaded.

import { create } from 'zustand';
import { workspaceRead, workspaceWrite } from '../persistence/storeAccess';
import {
  complete,
  configureSession,
  DEFAULT_SESSION,
  nextPhase,
  pauseSession,
  readySession,
  restoreSession,
  startSession,
  type PomodoroPhase,
  type PomodoroSession,
} from './pomodoro';

export const POMODORO_DOC = { folder: 'time', file: 'pomodoro.json' } as const;
export const POMODORO_LOAD_FAILED = 'Focus timer could not be restored. Retry before starting a new session.';

export interface PomodoroState {
  session: PomodoroSession;
  ready: boolean;
  error: string | null;
  initialize(): Promise<void>;
  start(): void;
  pause(): void;
  reset(): void;
  select(phase: PomodoroPhase): void;
  next(): void;
  startNext(): void;
  tick(now: number): void;
  configure(focus: number, short: number, long: number): void;
}

let loading: Promise<void> | null = null;

// The back end's text for a document that failed its check with no usable backup. Such a file can
// never be read again, so the timer starts afresh; the first save moves the file aside.
const isUnrecoverable = (error: unknown) => typeof error === 'string' && error.startsWith('Cannot recover ');

async function readStored(): Promise<unknown> {
  try {
    return await workspaceRead(POMODORO_DOC.folder, POMODORO_DOC.file);
  } catch (error) {
    if (isUnrecoverable(error)) return null;
    throw error;
  }
}

export const usePomodoroStore = create<PomodoroState>()((set, get) => {
  const change = (update: (session: PomodoroSession) => PomodoroSession) => {
    const { session } = get();
    const next = update(session);
    if (next !== session) set({ session: next });
  };

  return {
    session: DEFAULT_SESSION,
    ready: false,
    error: null,

    initialize() {
      if (get().ready) return Promise.resolve();
      loading ??= (async () => {
        try {
          const stored = await readStored();
          set({ session: restoreSession(stored, Date.now()), ready: true, error: null });
        } catch {
          // Not ready: nothing is started or saved over the stored session until a retry works.
          set({ error: POMODORO_LOAD_FAILED });
        } finally {
          loading = null;
        }
      })();
      return loading;
    },

    start() {
      if (!get().ready) return;
      change((s) => startSession(s, Date.now()));
    },

    pause() {
      change((s) => pauseSession(s, Date.now()));
    },

    reset() {
      change((s) => readySession(s, s.phase));
    },

    select(phase) {
      change((s) => readySession(s, phase));
    },

    next() {
      change((s) => readySession(s, nextPhase(s)));
    },

    startNext() {
      const { ready, session } = get();
      if (!ready || session.status !== 'complete') return;
      change((s) => startSession(readySession(s, nextPhase(s)), Date.now()));
    },

    tick(now) {
      change((s) => complete(s, now));
    },

    configure(focus, short, long) {
      change((s) => configureSession(s, focus, short, long));
    },
  };
});

// Only changes between two loaded states are written: the session as read is never written back.
usePomodoroStore.subscribe((state, previous) => {
  if (!state.ready || !previous.ready || state.session === previous.session) return;
  void workspaceWrite(POMODORO_DOC.folder, POMODORO_DOC.file, state.session);
});

/** Forgets the session and any running load; for tests. */
export function resetPomodoroForTests(): void {
  loading = null;
  usePomodoroStore.setState({ session: DEFAULT_SESSION, ready: false, error: null });
}
