// The Pomodoro session as plain functions: phases and their lengths, completion, restore of a
// stored session, and the badge that mirrors it on the taskbar button.

export type PomodoroPhase = 'focus' | 'short-break' | 'long-break';
export type PomodoroStatus = 'ready' | 'running' | 'paused' | 'complete';

export interface PomodoroSession {
  version: 1;
  phase: PomodoroPhase;
  status: PomodoroStatus;
  focusMinutes: number;
  shortBreakMinutes: number;
  longBreakMinutes: number;
  remainingMs: number;
  endsAt: number | null;
  completed: number;
}

export type BadgeState = 'focus' | 'break' | 'paused' | 'complete';

export interface PomodoroBadge {
  state: BadgeState;
  minutes: number;
}

export const PHASES: readonly PomodoroPhase[] = ['focus', 'short-break', 'long-break'];

export const PHASE_LABELS: Record<PomodoroPhase, string> = {
  focus: 'Focus',
  'short-break': 'Short break',
  'long-break': 'Long break',
};

export const PHASE_PLURALS: Record<PomodoroPhase, string> = {
  focus: 'Focus sessions',
  'short-break': 'Short breaks',
  'long-break': 'Long breaks',
};

export const DEFAULT_MINUTES = { focusMinutes: 25, shortBreakMinutes: 5, longBreakMinutes: 15 } as const;
export const MIN_MINUTES = 1;
export const MAX_MINUTES = 180;
const MINUTE_MS = 60_000;

/** A session with its keys in the order in which it is stored. */
export function makeSession(fields: Omit<PomodoroSession, 'version'>): PomodoroSession {
  return {
    version: 1,
    phase: fields.phase,
    status: fields.status,
    focusMinutes: fields.focusMinutes,
    shortBreakMinutes: fields.shortBreakMinutes,
    longBreakMinutes: fields.longBreakMinutes,
    remainingMs: fields.remainingMs,
    endsAt: fields.endsAt,
    completed: fields.completed,
  };
}

export const DEFAULT_SESSION: PomodoroSession = makeSession({
  phase: 'focus',
  status: 'ready',
  ...DEFAULT_MINUTES,
  remainingMs: DEFAULT_MINUTES.focusMinutes * MINUTE_MS,
  endsAt: null,
  completed: 0,
});

export function isValidMinutes(value: unknown): value is number {
  return Number.isInteger(value) && (value as number) >= MIN_MINUTES && (value as number) <= MAX_MINUTES;
}

export function phaseLengthMs(session: PomodoroSession, phase: PomodoroPhase = session.phase): number {
  const minutes =
    phase === 'focus' ? session.focusMinutes : phase === 'short-break' ? session.shortBreakMinutes : session.longBreakMinutes;
  return minutes * MINUTE_MS;
}

/** Time left at `now`: a running phase never shows more than its length. */
export function remainingAt(session: PomodoroSession, now: number): number {
  const left =
    session.status === 'running' && session.endsAt !== null
      ? Math.min(phaseLengthMs(session), session.endsAt - now)
      : session.remainingMs;
  return Math.max(0, left);
}

/** After a break comes focus; after every fourth completed focus a long break. */
export function nextPhase(session: PomodoroSession): PomodoroPhase {
  if (session.phase !== 'focus') return 'focus';
  return session.completed > 0 && session.completed % 4 === 0 ? 'long-break' : 'short-break';
}

/** A running phase whose end has come is complete; a completed focus is counted. */
export function complete(session: PomodoroSession, now: number): PomodoroSession {
  if (session.status !== 'running' || session.endsAt === null || session.endsAt > now) return session;
  return makeSession({
    ...session,
    status: 'complete',
    remainingMs: 0,
    endsAt: null,
    completed: session.completed + (session.phase === 'focus' ? 1 : 0),
  });
}

export function startSession(session: PomodoroSession, now: number): PomodoroSession {
  if (session.status === 'running') return session;
  const remaining = session.status === 'complete' ? phaseLengthMs(session) : session.remainingMs;
  return makeSession({ ...session, status: 'running', remainingMs: remaining, endsAt: now + remaining });
}

export function pauseSession(session: PomodoroSession, now: number): PomodoroSession {
  const due = complete(session, now);
  if (due.status !== 'running') return due;
  return makeSession({ ...due, status: 'paused', remainingMs: remainingAt(due, now), endsAt: null });
}

export function readySession(session: PomodoroSession, phase: PomodoroPhase): PomodoroSession {
  return makeSession({ ...session, phase, status: 'ready', endsAt: null, remainingMs: phaseLengthMs(session, phase) });
}

export function configureSession(session: PomodoroSession, focus: unknown, short: unknown, long: unknown): PomodoroSession {
  if (session.status === 'running') return session;
  const lengths = {
    focusMinutes: isValidMinutes(focus) ? focus : DEFAULT_MINUTES.focusMinutes,
    shortBreakMinutes: isValidMinutes(short) ? short : DEFAULT_MINUTES.shortBreakMinutes,
    longBreakMinutes: isValidMinutes(long) ? long : DEFAULT_MINUTES.longBreakMinutes,
  };
  return readySession(makeSession({ ...session, ...lengths }), session.phase);
}

/**
 * A session from what `pomodoro.json` held (or nothing), field by field: a bad value takes its
 * default, never the whole document. A phase that ended while the program was closed is complete.
 */
export function restoreSession(stored: unknown, now: number): PomodoroSession {
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return DEFAULT_SESSION;
  const s = stored as Record<string, unknown>;
  const phase = PHASES.includes(s.phase as PomodoroPhase) ? (s.phase as PomodoroPhase) : 'focus';
  const lengths = {
    focusMinutes: isValidMinutes(s.focusMinutes) ? s.focusMinutes : DEFAULT_MINUTES.focusMinutes,
    shortBreakMinutes: isValidMinutes(s.shortBreakMinutes) ? s.shortBreakMinutes : DEFAULT_MINUTES.shortBreakMinutes,
    longBreakMinutes: isValidMinutes(s.longBreakMinutes) ? s.longBreakMinutes : DEFAULT_MINUTES.longBreakMinutes,
  };
  const completed = Number.isSafeInteger(s.completed) && (s.completed as number) >= 0 ? (s.completed as number) : 0;
  const base = makeSession({ phase, status: 'ready', ...lengths, remainingMs: 0, endsAt: null, completed });
  const length = phaseLengthMs(base);
  const remainingMs =
    typeof s.remainingMs === 'number' && Number.isFinite(s.remainingMs) ? Math.min(length, Math.max(0, s.remainingMs)) : length;
  let status: PomodoroStatus = 'ready';
  let endsAt: number | null = null;
  if (s.status === 'running' && typeof s.endsAt === 'number' && Number.isFinite(s.endsAt)) {
    status = 'running';
    endsAt = Math.min(s.endsAt, now + length);
  } else if (s.status === 'paused' || s.status === 'complete') {
    status = s.status;
  }
  return complete(makeSession({ ...base, status, remainingMs, endsAt }), now);
}

/** What the taskbar badge shows, or null for none. */
export function badgeFor(ready: boolean, session: PomodoroSession, now: number): PomodoroBadge | null {
  if (!ready || session.status === 'ready') return null;
  const remaining = remainingAt(session, now);
  if (session.status === 'complete' || remaining <= 0) return { state: 'complete', minutes: 0 };
  const state: BadgeState = session.status === 'paused' ? 'paused' : session.phase === 'focus' ? 'focus' : 'break';
  return { state, minutes: Math.min(MAX_MINUTES, Math.max(1, Math.ceil(remaining / MINUTE_MS))) };
}
