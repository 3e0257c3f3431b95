// Reading, repairing and changing the time log. Kept apart from the store as plain functions over
// the time slice, so that the loader, the midnight split and every entry action can be checked
// without the store. Each change returns the same state object when nothing changed, so that the
// store then writes nothing.

export type TimeLogTag = 'common' | 'jira' | 'meeting' | 'other';

export interface TimeLog {
  id: string;
  label: string;
  color: string;
  startTime: number;
  endTime: number | null;
  tag: TimeLogTag;
  linkedId?: string;
  continuedFromPreviousDay?: boolean;
}

export interface TimeLogState {
  timeLogs: TimeLog[];
  activeTimeLogId: string | null;
}

export const INVALID_TIME_DOCUMENT = 'Invalid time-tracking document. Original files were preserved.';

export const TIME_PALETTE = [
  '#0078D4',
  '#00C7E6',
  '#21AB91',
  '#8561C5',
  '#FF4D4D',
  '#FFAA44',
  '#78A0B0',
  '#E35B96',
  '#5BCDE3',
] as const;

export const HOLIDAY_COLOR = '#FFD700';

const TAGS: readonly string[] = ['common', 'jira', 'meeting', 'other'];

const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

function isStoredEntry(value: unknown): value is Omit<TimeLog, 'endTime'> & { endTime?: number | null } {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const e = value as Record<string, unknown>;
  return (
    typeof e.id === 'string' &&
    typeof e.label === 'string' &&
    typeof e.color === 'string' &&
    isFiniteNumber(e.startTime) &&
    (!('endTime' in e) || e.endTime === null || isFiniteNumber(e.endTime)) &&
    TAGS.includes(e.tag as string)
  );
}

/**
 * The time slice from a stored time document (the current object or the older bare array).
 * Open entries other than the active one are closed where the next open entry starts, so at most
 * one entry runs. Throws the invalid-document text for anything else; the file is left alone.
 *
 * Older writers left `endTime` out of a running entry. Such an entry is the running one when the
 * document names it as active; any other ends at its own start, so no time is invented for it.
 */
export function loadTimeLog(document: unknown): TimeLogState {
  let stored: unknown;
  let storedActive: unknown = null;
  if (Array.isArray(document)) stored = document;
  else if (typeof document === 'object' && document !== null && (document as Record<string, unknown>).schemaVersion === 2) {
    stored = (document as Record<string, unknown>).timeLogs;
    storedActive = (document as Record<string, unknown>).activeTimeLogId;
  }
  if (!Array.isArray(stored) || !stored.every(isStoredEntry)) throw INVALID_TIME_DOCUMENT;

  const entries: TimeLog[] = stored.map((e) =>
    'endTime' in e ? (e as TimeLog) : { ...e, endTime: e.id === storedActive ? null : e.startTime },
  );
  const open = entries.filter((e) => e.endTime === null).sort((a, b) => a.startTime - b.startTime);
  const active =
    open.find((e) => e.id === storedActive) ?? (open.length > 0 ? open[open.length - 1] : undefined);
  const closedAt = new Map<TimeLog, number>();
  for (const entry of open) {
    if (entry === active) continue;
    const next = open.find((other) => other.startTime > entry.startTime);
    closedAt.set(entry, next ? next.startTime : entry.startTime);
  }
  const timeLogs = entries.map((e) => (closedAt.has(e) ? { ...e, endTime: closedAt.get(e)! } : e));
  return { timeLogs, activeTimeLogId: active ? active.id : null };
}

/** The local midnight that starts the day of `time`. */
export function startOfDay(time: number): number {
  const d = new Date(time);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** The local midnight that starts the day after `time`. */
export function nextMidnight(time: number): number {
  const d = new Date(time);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime();
}

/** The two local midnights around the day of `time`; days of 23 or 25 hours come out right. */
export function dayBounds(time: number): [number, number] {
  return [startOfDay(time), nextMidnight(time)];
}

/**
 * Splits the running entry at each midnight it ran past, one entry per day. Returns the same
 * object when nothing changed, so that the store writes nothing.
 */
export function splitAtMidnight(state: TimeLogState, now: number, newId: () => string): TimeLogState {
  let active = state.timeLogs.find((e) => e.id === state.activeTimeLogId && e.endTime === null);
  if (!active) return state.activeTimeLogId === null ? state : { timeLogs: state.timeLogs, activeTimeLogId: null };
  let timeLogs = state.timeLogs;
  while (active.startTime <= now) {
    const midnight = nextMidnight(active.startTime);
    if (now < midnight) break;
    const ended: TimeLog = { ...active, endTime: midnight };
    const continued: TimeLog = { ...active, id: newId(), startTime: midnight, endTime: null, continuedFromPreviousDay: true };
    const current: TimeLog = active;
    timeLogs = [...timeLogs.map((e) => (e === current ? ended : e)), continued];
    active = continued;
  }
  return timeLogs === state.timeLogs ? state : { timeLogs, activeTimeLogId: active.id };
}

/** The running entry: the active id's entry while it has no end. */
export function activeEntry(state: TimeLogState): TimeLog | undefined {
  return state.timeLogs.find((e) => e.id === state.activeTimeLogId && e.endTime === null);
}

function replaceEntry(logs: TimeLog[], id: string, change: (e: TimeLog) => TimeLog): TimeLog[] {
  return logs.map((e) => (e.id === id ? change(e) : e));
}

// Closes the running entry at `now`; the list is the same when nothing runs.
function closeRunning(state: TimeLogState, now: number): TimeLog[] {
  const running = activeEntry(state);
  return running ? replaceEntry(state.timeLogs, running.id, (e) => ({ ...e, endTime: now })) : state.timeLogs;
}

export interface NewEntry {
  label: string;
  tag: TimeLogTag;
  color: string;
  linkedId?: string;
}

export function startEntry(state: TimeLogState, entry: NewEntry, now: number, id: string): TimeLogState {
  const started: TimeLog = {
    id,
    label: entry.label,
    color: entry.color,
    startTime: now,
    endTime: null,
    tag: entry.tag,
    ...(entry.linkedId !== undefined ? { linkedId: entry.linkedId } : {}),
  };
  return { timeLogs: [...closeRunning(state, now), started], activeTimeLogId: id };
}

export function stopEntry(state: TimeLogState, now: number): TimeLogState {
  if (state.activeTimeLogId === null) return state;
  return { timeLogs: closeRunning(state, now), activeTimeLogId: null };
}

export function deleteEntry(state: TimeLogState, id: string): TimeLogState {
  if (!state.timeLogs.some((e) => e.id === id)) return state;
  return {
    timeLogs: state.timeLogs.filter((e) => e.id !== id),
    activeTimeLogId: state.activeTimeLogId === id ? null : state.activeTimeLogId,
  };
}

export function updateEntry(state: TimeLogState, id: string, changes: Partial<TimeLog>): TimeLogState {
  if (!state.timeLogs.some((e) => e.id === id)) return state;
  // A running entry is always written with `endTime: null`, never without the key.
  const merge = (e: TimeLog): TimeLog => {
    const merged = { ...e, ...changes };
    return { ...merged, endTime: merged.endTime ?? null };
  };
  return { ...state, timeLogs: replaceEntry(state.timeLogs, id, merge) };
}

/** Moves the running entry's start back by `ms` (forward when negative), never past `now`. */
export function adjustActive(state: TimeLogState, ms: number, now: number): TimeLogState {
  const running = activeEntry(state);
  if (!running) return state;
  const startTime = Math.min(now, running.startTime - ms);
  return { ...state, timeLogs: replaceEntry(state.timeLogs, running.id, (e) => ({ ...e, startTime })) };
}

/**
 * Reopens an ended entry so that it keeps its duration and ends now; the running entry is closed
 * first. It stays marked as continued from the day before only when its start did not move.
 */
export function resumeEntry(state: TimeLogState, id: string, now: number): TimeLogState {
  const entry = state.timeLogs.find((e) => e.id === id);
  if (!entry || entry.endTime === null) return state;
  const duration = Math.max(0, entry.endTime - entry.startTime);
  const startTime = now - duration;
  const logs = closeRunning(state, now);
  return {
    timeLogs: replaceEntry(logs, id, (e) => {
      const { continuedFromPreviousDay, ...rest } = e;
      return {
        ...rest,
        startTime,
        endTime: null,
        ...(continuedFromPreviousDay !== undefined && startTime === e.startTime ? { continuedFromPreviousDay } : {}),
      };
    }),
    activeTimeLogId: id,
  };
}

export function addManualEntry(state: TimeLogState, entry: Omit<TimeLog, 'id'> & { id?: string }, newId: () => string): TimeLogState {
  const added: TimeLog = { ...entry, id: entry.id || newId(), endTime: entry.endTime ?? null };
  return { ...state, timeLogs: [...state.timeLogs, added] };
}

// Readers of the stored configuration: the configuration objects are taken whole from disk, so a
// value may be absent or of the wrong kind.

/** The daily target in hours: 8 unless the stored value is a positive number. */
export function readDailyTargetHours(config: unknown): number {
  const hours = (config as { dailyTargetHours?: unknown } | null | undefined)?.dailyTargetHours;
  return isFiniteNumber(hours) && hours > 0 ? hours : 8;
}

/** The hidden Quick Start labels: the stored list's texts, else none. */
export function readHiddenShortcuts(preferences: unknown): string[] {
  const labels = (preferences as { timeTrackerHiddenShortcuts?: unknown } | null | undefined)?.timeTrackerHiddenShortcuts;
  return Array.isArray(labels) ? labels.filter((l): l is string => typeof l === 'string') : [];
}
