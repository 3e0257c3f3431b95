import { CHECK_INTERVAL_MS, RETRY_DELAY_MS, startUpdateScheduler } from './scheduler';
import { setUpUpdateHost, type UpdateHost } from './testUpdates';
import { AUTOMATIC_CHECKS_KEY, LAST_CHECK_KEY, useUpdateStore } from './updateStore';

const HOUR = 3_600_000;
const NOW = Date.UTC(2025, 0, 10, 12, 0, 0);
let u: UpdateHost;
let stop: () => void;
let online = true;

const checks = () => u.host.callsOf('check_oxle_update').length;

async function start({ automatic = true, lastCheck }: { automatic?: boolean; lastCheck?: string } = {}) {
  window.localStorage.setItem(AUTOMATIC_CHECKS_KEY, String(automatic));
  if (lastCheck !== undefined) window.localStorage.setItem(LAST_CHECK_KEY, lastCheck);
  await useUpdateStore.getState().initialize();
  stop = startUpdateScheduler();
  await vi.advanceTimersByTimeAsync(0);
}

async function advance(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  online = true;
  vi.spyOn(navigator, 'onLine', 'get').mockImplementation(() => online);
  u = setUpUpdateHost();
});

afterEach(() => {
  stop?.();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('automatic checks', () => {
  it('off: nothing at start, on focus or when coming online; a manual check still works', async () => {
    await start({ automatic: false });
    window.dispatchEvent(new Event('focus'));
    window.dispatchEvent(new Event('online'));
    await advance(2 * CHECK_INTERVAL_MS);
    expect(checks()).toBe(0);
    await useUpdateStore.getState().check(true);
    expect(checks()).toBe(1);
  });

  it('last check 13 hours ago: at once; a failure waits 5 minutes even when the window gains focus', async () => {
    u.host.fail('check_oxle_update', 'offline');
    await start({ lastCheck: String(NOW - 13 * HOUR) });
    expect(checks()).toBe(1);
    await advance(60_000);
    window.dispatchEvent(new Event('focus'));
    await advance(0);
    expect(checks()).toBe(1);
    await advance(RETRY_DELAY_MS - 60_000);
    expect(checks()).toBe(2);
    // That one succeeded: the next is 12 hours on.
    await advance(CHECK_INTERVAL_MS - 1000);
    expect(checks()).toBe(2);
    await advance(1000);
    expect(checks()).toBe(3);
  });

  it('last check an hour ago: the timer waits the remaining 11 hours', async () => {
    await start({ lastCheck: String(NOW - HOUR) });
    await advance(11 * HOUR - 1000);
    expect(checks()).toBe(0);
    await advance(1000);
    expect(checks()).toBe(1);
  });

  it('offline or busy: the attempt is skipped and retried 5 minutes later', async () => {
    online = false;
    await start();
    window.dispatchEvent(new Event('online'));
    await advance(0);
    expect(checks()).toBe(0);
    online = true;
    useUpdateStore.setState({ status: 'downloading' });
    await advance(RETRY_DELAY_MS);
    expect(checks()).toBe(0);
    useUpdateStore.setState({ status: 'idle' });
    await advance(RETRY_DELAY_MS);
    expect(checks()).toBe(1);
  });

  it('a stored time that is not a number, or lies ahead, counts as never and wakes no loop', async () => {
    for (const value of ['abc', '1e3', String(NOW + 10 * CHECK_INTERVAL_MS), '-5']) {
      u = setUpUpdateHost();
      u.host.failAlways('check_oxle_update', 'offline');
      const timers = vi.spyOn(globalThis, 'setTimeout');
      await start({ lastCheck: value });
      expect(checks()).toBe(1);
      await advance(RETRY_DELAY_MS - 1000);
      expect(checks()).toBe(1);
      expect(timers.mock.calls.length).toBeLessThan(5);
      stop();
      timers.mockRestore();
    }
  });

  it('turning the setting on starts at once; unmounting stops every wake-up', async () => {
    await start({ automatic: false });
    useUpdateStore.getState().setAutomatic(true);
    await advance(0);
    expect(checks()).toBe(1);
    stop();
    window.dispatchEvent(new Event('focus'));
    await advance(2 * CHECK_INTERVAL_MS);
    expect(checks()).toBe(1);
  });
});
