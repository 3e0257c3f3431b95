import { isBusy, lastUpdateCheck, useUpdateStore } from './updateStore';

export const CHECK_INTERVAL_MS = 43_200_000; // 12 hours
export const RETRY_DELAY_MS = 300_000; // 5 minutes
const MIN_WAIT_MS = 1_000;

/**
 * Checks on its own every 12 hours while automatic checks are on. An attempt that fails, or that
 * is skipped while offline or busy, is retried no sooner than 5 minutes later. Wakes on its
 * timer, when the window gains focus, when the network returns and when the setting or the
 * support changes. Returns the function that stops it.
 */
export function startUpdateScheduler(): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let retryAt = 0;
  let stopped = false;

  const evaluate = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const state = useUpdateStore.getState();
    if (stopped || !state.supported || !state.automatic) return;
    const now = Date.now();
    const due = Math.max(lastUpdateCheck(now) + CHECK_INTERVAL_MS, retryAt);
    if (now >= due) {
      retryAt = now + RETRY_DELAY_MS;
      if (navigator.onLine && !isBusy(state.status)) void state.check(false);
    }
    // The wait never exceeds one interval, so no stored value can overflow the timer.
    const wait = Math.min(CHECK_INTERVAL_MS, Math.max(MIN_WAIT_MS, Math.max(due, retryAt) - now));
    timer = setTimeout(evaluate, wait);
  };

  const unsubscribe = useUpdateStore.subscribe((s, before) => {
    if (s.supported !== before.supported || s.automatic !== before.automatic) evaluate();
  });
  window.addEventListener('focus', evaluate);
  window.addEventListener('online', evaluate);
  evaluate();

  return () => {
    stopped = true;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    unsubscribe();
    window.removeEventListener('focus', evaluate);
    window.removeEventListener('online', evaluate);
  };
}
