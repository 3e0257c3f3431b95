// Reading, repairing and splitting the time log. Kept apart from the store so that the loader and
// the midnight split can be checked as plain functions.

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

const TAGS: readonly string[] = ['common', 'jira', 'meeting', 'other'];

function isTimeLog(value: unknown): value is TimeLog {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const e = value as Record<string, unknown>;
  return (
    typeof e.id === 'string' &&
    typeof e.label === 'string' &&
    typeof e.color === 'string' &&
    typeof e.startTime === 'number' &&
    Number.isFinite(e.startTime) &&
    'endTime' in e &&
    (e.endTime === null || (typeof e.endTime === 'number' && Number.isFinite(e.endTime))) &&
    TAGS.includes(e.tag as string)
  );
}

/**
 * The time slice from a stored time document (the current object or the older bare array).
 * Open entries other than the active one are closed where the next open entry starts, so at most
 * one entry runs. Throws the invalid-document text for anything else; the file is left alone.
 */
export function loadTimeLog(document: unknown): TimeLogState {
  let entries: unknown;
  let storedActive: unknown = null;
  if (Array.isArray(document)) entries = document;
  else if (typeof document === 'object' && document !== null && (document as Record<string, unknown>).schemaVersion === 2) {
    entries = (document as Record<string, unknown>).timeLogs;
    storedActive = (document as Record<string, unknown>).activeTimeLogId;
  }
  if (!Array.isArray(entries) || !entries.every(isTimeLog)) throw INVALID_TIME_DOCUMENT;

  const open = entries.filter((e) => e.endTime === null).sort((a, b) => a.startTime - b.startTime);
  const active =
    open.find((e) => e.id === storedActive) ?? (open.length > 0 ? open[open.length - 1] : undefined);
  const closedAt = new Map<string, number>();
  for (const entry of open) {
    if (entry === active) continue;
    const next = open.find((other) => other.startTime > entry.startTime);
    closedAt.set(entry.id, next ? next.startTime : entry.startTime);
  }
  const timeLogs = entries.map((e) =>
    e !== active && closedAt.has(e.id) && e.endTime === null ? { ...e, endTime: closedAt.get(e.id)! } : e,
  );
  return { timeLogs, activeTimeLogId: active ? active.id : null };
}

/** The local midnight that starts the day after `time`. */
export function nextMidnight(time: number): number {
  const d = new Date(time);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime();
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
