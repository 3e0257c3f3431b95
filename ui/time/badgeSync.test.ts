import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../test/fakeHost';
import { BADGE_UNAVAILABLE, createBadgeSender, startBadgeSync } from './badgeSync';
import { DEFAULT_SESSION, type PomodoroBadge } from './pomodoro';
import { resetPomodoroForTests, usePomodoroStore } from './pomodoroStore';

const focus = (minutes: number): PomodoroBadge => ({ state: 'focus', minutes });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A sender whose calls wait until the test answers them. */
function controlledSender() {
  const calls: { badge: PomodoroBadge | null; answer(ok: boolean): void }[] = [];
  const sender = createBadgeSender(
    (badge) =>
      new Promise((resolve, reject) => {
        calls.push({ badge, answer: (ok) => (ok ? resolve(null) : reject('The system could not update the Pomodoro taskbar badge')) });
      }),
  );
  return { sender, calls, sent: () => calls.map((c) => c.badge) };
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('badge sender', () => {
  it('sends a changed badge, drops an unchanged one unless forced', async () => {
    const { sender, calls, sent } = controlledSender();
    sender.offer(focus(25), 0, false);
    await settle();
    calls[0].answer(true);
    sender.offer(focus(25), 1000, false);
    await settle();
    expect(sent()).toEqual([focus(25)]);
    sender.offer(focus(25), 2000, true);
    await settle();
    calls[1].answer(true);
    sender.offer(focus(24), 3000, false);
    await settle();
    expect(sent()).toEqual([focus(25), focus(25), focus(24)]);
  });

  it('runs one call at a time and skips a queued request that a newer one overtook', async () => {
    const { sender, calls, sent } = controlledSender();
    sender.offer(focus(3), 0, false);
    await settle();
    sender.offer(focus(2), 1, false);
    sender.offer(focus(1), 2, false);
    await settle();
    expect(sent()).toEqual([focus(3)]);
    calls[0].answer(true);
    await settle();
    expect(sent()).toEqual([focus(3), focus(1)]);
  });

  it('after a failure warns, sends nothing for 30 seconds from the hand-over, then sends even an unchanged badge', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { sender, calls, sent } = controlledSender();
    sender.offer(focus(5), 10_000, false);
    await settle();
    sender.offer(focus(4), 10_500, false);
    await settle();
    calls[0].answer(false);
    await settle();
    // The request queued behind the failed one is dropped too.
    expect(sent()).toEqual([focus(5)]);
    expect(warn).toHaveBeenCalledWith(BADGE_UNAVAILABLE);
    sender.offer(null, 20_000, true);
    sender.offer(focus(4), 39_999, false);
    await settle();
    expect(sent()).toEqual([focus(5)]);
    sender.offer(focus(4), 40_000, false);
    await settle();
    expect(sent()).toEqual([focus(5), focus(4)]);
    calls[1].answer(true);
    sender.offer(focus(3), 40_001, false);
    await settle();
    expect(sent()).toHaveLength(3);
  });

  it('ignores what is still queued once stopped', async () => {
    const { sender, calls, sent } = controlledSender();
    sender.offer(focus(2), 0, false);
    await settle();
    sender.offer(focus(1), 1, false);
    await settle();
    sender.stop();
    calls[0].answer(true);
    await settle();
    sender.offer(focus(9), 2, true);
    await settle();
    expect(sent()).toEqual([focus(2)]);
  });
});

describe('badge sync', () => {
  it('sends at start, on every change of the store, forced on focus, and stops with its shell', async () => {
    resetPomodoroForTests();
    const host = installFakeHost({ update_pomodoro_badge: () => null });
    const badges = () => host.callsOf('update_pomodoro_badge').map((c) => c.args.badge);
    const stop = startBadgeSync();
    await settle();
    expect(badges()).toEqual([null]);

    usePomodoroStore.setState({ ready: true, session: { ...DEFAULT_SESSION, status: 'paused', remainingMs: 90_000 } });
    await settle();
    expect(badges()).toEqual([null, { state: 'paused', minutes: 2 }]);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(badges()).toHaveLength(3);

    stop();
    usePomodoroStore.setState({ session: DEFAULT_SESSION });
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(badges()).toHaveLength(3);
    host.uninstall();
  });

  it('does nothing outside the desktop window', () => {
    const invoke = vi.fn();
    Object.defineProperty(window, '__OXLE__', { value: { invoke }, configurable: true, writable: true });
    startBadgeSync()();
    expect(invoke).not.toHaveBeenCalled();
    delete (window as { __OXLE__?: unknown }).__OXLE__;
  });
});
