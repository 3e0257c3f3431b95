// Mirrors the Pomodoro state on the taskbar button. Requests go out one at a time, only when the
// badge changed (or a forced repeat is due); a failure backs off for 30 seconds and never touches
// the timer.

import { invoke, isHost } from '../bridge';
import { badgeFor, type PomodoroBadge } from './pomodoro';
import { usePomodoroStore } from './pomodoroStore';

export const BADGE_UNAVAILABLE = 'Pomodoro taskbar badge unavailable; timer is unaffected.';
export const BADGE_BACKOFF_MS = 30_000;
export const BADGE_CHECK_MS = 1_000;
export const BADGE_FORCE_MS = 60_000;

export interface BadgeSender {
  /** Hands over the badge for the moment `now`; `force` sends it even when unchanged. */
  offer(badge: PomodoroBadge | null, now: number, force: boolean): void;
  /** Ignores everything still queued from now on. */
  stop(): void;
}

export function createBadgeSender(send: (badge: PomodoroBadge | null) => Promise<unknown>): BadgeSender {
  let lastText: string | null = null;
  let backoffUntil = -Infinity;
  let latest = 0;
  let chain: Promise<void> = Promise.resolve();
  let stopped = false;

  return {
    offer(badge, now, force) {
      if (stopped || now < backoffUntil) return;
      const text = JSON.stringify(badge);
      if (!force && text === lastText) return;
      lastText = text;
      const sequence = ++latest;
      chain = chain.then(async () => {
        // Overtaken by a newer request, or handed over before a failure that started a back-off.
        if (stopped || sequence !== latest || now < backoffUntil) return;
        try {
          await send(badge);
          if (!stopped) backoffUntil = -Infinity;
        } catch {
          if (stopped) return;
          lastText = null;
          backoffUntil = now + BADGE_BACKOFF_MS;
          console.warn(BADGE_UNAVAILABLE);
        }
      });
    },
    stop() {
      stopped = true;
    },
  };
}

/** Starts the sync inside the desktop window (nothing elsewhere); the result stops it. */
export function startBadgeSync(): () => void {
  if (!isHost()) return () => {};
  const sender = createBadgeSender((badge) => invoke('update_pomodoro_badge', { badge }));
  const check = (force: boolean) => {
    const { ready, session } = usePomodoroStore.getState();
    const now = Date.now();
    sender.offer(badgeFor(ready, session, now), now, force);
  };
  const onFocus = () => check(true);
  const onVisibility = () => {
    if (document.visibilityState === 'visible') check(true);
  };
  const unsubscribe = usePomodoroStore.subscribe(() => check(false));
  const everySecond = setInterval(() => check(false), BADGE_CHECK_MS);
  const everyMinute = setInterval(() => check(true), BADGE_FORCE_MS);
  window.addEventListener('focus', onFocus);
  document.addEventListener('visibilitychange', onVisibility);
  check(false);
  return () => {
    sender.stop();
    unsubscribe();
    clearInterval(everySecond);
    clearInterval(everyMinute);
    window.removeEventListener('focus', onFocus);
    document.removeEventListener('visibilitychange', onVisibility);
  };
}
