// The one road to disk for everything the interface persists. Saves of one key run strictly one
// after the other; different keys run side by side. A failed save keeps its operation (and so its
// data) until a later save of the key succeeds, it is cancelled, or a flush retries it.

import { useSaveStatusStore } from './saveStatusStore';

/** Performs one complete save; it captures the data to write when it is created. */
export type SaveOperation = () => Promise<unknown>;

export const FLUSH_FAILED = 'Some changes could not be saved. Oxle remains open.';
export const DEFAULT_SAVE_DELAY_MS = 1000;

const debounced = new Map<string, { operation: SaveOperation; timer: ReturnType<typeof setTimeout> }>();
// Each key's latest queued save; these promises never reject.
const running = new Map<string, Promise<void>>();
// Insertion order is failure order: a key that fails again moves to the end.
const failed = new Map<string, { operation: SaveOperation; error: unknown }>();

function failureMessage(key: string): string {
  return `Could not save ${key}. Your changes remain in memory. Retry before closing.`;
}

// The banner must name a save that is still failing, so when a key leaves the failed map the
// message moves on to the most recent failure that remains.
function forgetFailure(key: string): void {
  if (!failed.delete(key)) {
    if (failed.size === 0) useSaveStatusStore.getState().setError(null);
    return;
  }
  const remaining = [...failed.keys()];
  useSaveStatusStore.getState().setError(remaining.length === 0 ? null : failureMessage(remaining[remaining.length - 1]));
}

function recordFailure(key: string, operation: SaveOperation, error: unknown): void {
  failed.delete(key);
  failed.set(key, { operation, error });
  useSaveStatusStore.getState().setError(failureMessage(key));
}

/** Queues a save after the key's earlier ones; the promise rejects with the operation's error. */
export function enqueueSave(key: string, operation: SaveOperation): Promise<void> {
  const previous = running.get(key) ?? Promise.resolve();
  let failure: { error: unknown } | null = null;
  const settled: Promise<void> = previous
    .then(() => operation())
    .then(
      () => {
        forgetFailure(key);
      },
      (error: unknown) => {
        failure = { error };
        recordFailure(key, operation, error);
      },
    )
    .then(() => {
      if (running.get(key) === settled) running.delete(key);
    });
  running.set(key, settled);
  return settled.then(() => {
    if (failure) throw failure.error;
  });
}

/** Runs `operation` under `key` once no further schedule of the key came within `delayMs`. */
export function scheduleSave(key: string, operation: SaveOperation, delayMs = DEFAULT_SAVE_DELAY_MS): void {
  const pending = debounced.get(key);
  if (pending) clearTimeout(pending.timer);
  const timer = setTimeout(() => {
    debounced.delete(key);
    enqueueSave(key, operation).catch(() => {});
  }, delayMs);
  debounced.set(key, { operation, timer });
}

/** Drops the key's delayed save, waits for its running one and forgets its failure. */
export async function cancelSave(key: string): Promise<void> {
  const pending = debounced.get(key);
  if (pending) {
    clearTimeout(pending.timer);
    debounced.delete(key);
  }
  await running.get(key);
  forgetFailure(key);
}

/** True while the key has a delayed, running or failed save. */
export function isSavePending(key: string): boolean {
  return debounced.has(key) || running.has(key) || failed.has(key);
}

/**
 * Runs every delayed save now, retries every failed one and waits for all of them. Rejects with
 * the text "Some changes could not be saved. Oxle remains open." when any failure remains.
 */
export async function flushAllSaves(): Promise<void> {
  const snapshot = [...failed];
  for (const [key, { operation, timer }] of [...debounced]) {
    clearTimeout(timer);
    debounced.delete(key);
    enqueueSave(key, operation).catch(() => {});
  }
  for (const [key, { operation }] of snapshot) {
    if (!running.has(key)) enqueueSave(key, operation).catch(() => {});
  }
  while (running.size > 0) await Promise.all(running.values());
  if (failed.size > 0) throw FLUSH_FAILED;
}

/** Forgets everything queued; for tests, which share one page-long queue. */
export function resetSaveQueueForTests(): void {
  for (const { timer } of debounced.values()) clearTimeout(timer);
  debounced.clear();
  running.clear();
  failed.clear();
  useSaveStatusStore.setState({ error: null, recovered: [] });
}
