import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import {
  cancelSave,
  enqueueSave,
  flushAllSaves,
  isSavePending,
  resetSaveQueueForTests,
  scheduleSave,
} from './saveQueue';
import { useSaveStatusStore } from './saveStatusStore';

const failText = (key: string) => `Could not save ${key}. Your changes remain in memory. Retry before closing.`;

let host: FakeHost;

// An operation that saves `n` under `key` through the bridge, as the real helpers do.
const save = (key: string, n: number) => () => invoke('write', { key, n });
const written = () => host.callsOf('write').map((call) => `${call.args.key}:${call.args.n}`);

beforeEach(() => {
  vi.useFakeTimers();
  resetSaveQueueForTests();
  host = installFakeHost({ write: () => null });
});

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
});

describe('scheduleSave', () => {
  it('runs only the last of several schedules of a key, once, a second after the last call', async () => {
    scheduleSave('settings.json', save('settings.json', 1));
    await vi.advanceTimersByTimeAsync(400);
    scheduleSave('settings.json', save('settings.json', 2));
    await vi.advanceTimersByTimeAsync(400);
    scheduleSave('settings.json', save('settings.json', 3));
    await vi.advanceTimersByTimeAsync(999);
    expect(written()).toEqual([]);
    expect(isSavePending('settings.json')).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(written()).toEqual(['settings.json:3']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(written()).toEqual(['settings.json:3']);
    expect(isSavePending('settings.json')).toBe(false);
  });

  it('honours its own delay and keeps keys apart', async () => {
    scheduleSave('a', save('a', 1), 200);
    scheduleSave('b', save('b', 1), 50);
    await vi.advanceTimersByTimeAsync(60);
    expect(written()).toEqual(['b:1']);
    await vi.advanceTimersByTimeAsync(200);
    expect(written()).toEqual(['b:1', 'a:1']);
  });
});

describe('enqueueSave', () => {
  it('runs the saves of one key in order without overlap, while other keys run alongside', async () => {
    const events: string[] = [];
    const releases = new Map<string, () => void>();
    const slow = (name: string) => () => {
      events.push(`start ${name}`);
      return new Promise<void>((resolve) => releases.set(name, () => (events.push(`end ${name}`), resolve())));
    };
    const done = [enqueueSave('k', slow('k1')), enqueueSave('k', slow('k2')), enqueueSave('other', slow('o1'))];
    await vi.advanceTimersByTimeAsync(0);
    expect(events).toEqual(['start k1', 'start o1']);
    releases.get('k1')!();
    await vi.advanceTimersByTimeAsync(0);
    expect(events).toEqual(['start k1', 'start o1', 'end k1', 'start k2']);
    releases.get('k2')!();
    releases.get('o1')!();
    await Promise.all(done);
    expect(isSavePending('k')).toBe(false);
    expect(isSavePending('other')).toBe(false);
  });

  it('runs a later save after an earlier one failed, and its success clears the failure', async () => {
    const shown: (string | null)[] = [];
    const unsubscribe = useSaveStatusStore.subscribe((state) => shown.push(state.error));
    host.fail('write', 'disk full');
    const first = enqueueSave('todos/todos.json', save('todos/todos.json', 1));
    const second = enqueueSave('todos/todos.json', save('todos/todos.json', 2));
    await expect(first).rejects.toBe('disk full');
    await expect(second).resolves.toBeUndefined();
    unsubscribe();
    expect(shown).toEqual([failText('todos/todos.json'), null]);
    expect(written()).toEqual(['todos/todos.json:1', 'todos/todos.json:2']);
    expect(useSaveStatusStore.getState().error).toBeNull();
    expect(isSavePending('todos/todos.json')).toBe(false);
  });

  it('keeps a failed save, with its data, until a flush retries it', async () => {
    host.fail('write', 'disk full');
    await expect(enqueueSave('links/links.json', save('links/links.json', 7))).rejects.toBe('disk full');
    expect(isSavePending('links/links.json')).toBe(true);
    await flushAllSaves();
    expect(written()).toEqual(['links/links.json:7', 'links/links.json:7']);
    expect(isSavePending('links/links.json')).toBe(false);
    expect(useSaveStatusStore.getState().error).toBeNull();
  });
});

describe('the failure message', () => {
  // Each case: keys that fail in order, then keys that succeed; the message left behind.
  it.each([
    { fail: ['a', 'b'], succeed: ['b'], shown: failText('a') },
    { fail: ['a', 'b'], succeed: ['a'], shown: failText('b') },
    { fail: ['a', 'b', 'c'], succeed: ['c', 'b'], shown: failText('a') },
    { fail: ['a', 'b'], succeed: ['a', 'b'], shown: null },
  ])('names a save that still fails: fail $fail, then succeed $succeed', async ({ fail, succeed, shown }) => {
    for (const key of fail) {
      host.fail('write', 'denied');
      await enqueueSave(key, save(key, 1)).catch(() => {});
    }
    for (const key of succeed) await enqueueSave(key, save(key, 2));
    expect(useSaveStatusStore.getState().error).toBe(shown);
  });

  it('moves on to a remaining failure when the named one is cancelled', async () => {
    for (const key of ['a', 'b']) {
      host.fail('write', 'denied');
      await enqueueSave(key, save(key, 1)).catch(() => {});
    }
    await cancelSave('b');
    expect(useSaveStatusStore.getState().error).toBe(failText('a'));
    await cancelSave('a');
    expect(useSaveStatusStore.getState().error).toBeNull();
  });
});

describe('cancelSave', () => {
  it('drops a delayed save and waits for the running one', async () => {
    let release!: () => void;
    const running = enqueueSave('k', () => new Promise<void>((resolve) => (release = resolve)));
    scheduleSave('k', save('k', 2));
    let cancelled = false;
    const cancel = cancelSave('k').then(() => (cancelled = true));
    await vi.advanceTimersByTimeAsync(2000);
    expect(cancelled).toBe(false);
    release();
    await cancel;
    await running;
    expect(written()).toEqual([]);
    expect(isSavePending('k')).toBe(false);
  });
});

describe('flushAllSaves', () => {
  it('completes at once with nothing pending', async () => {
    await expect(flushAllSaves()).resolves.toBeUndefined();
    expect(host.calls).toEqual([]);
  });

  it('runs delayed saves now and waits for saves queued meanwhile', async () => {
    scheduleSave('a', save('a', 1));
    scheduleSave('b', async () => {
      await invoke('write', { key: 'b', n: 1 });
      void enqueueSave('c', save('c', 1));
    });
    await flushAllSaves();
    expect(written().sort()).toEqual(['a:1', 'b:1', 'c:1']);
    await vi.advanceTimersByTimeAsync(5000);
    expect(written()).toHaveLength(3);
  });

  it('fails with the flush text while a save keeps failing, and keeps the banner', async () => {
    host.failAlways('write', 'read-only file system');
    scheduleSave('settings.json', save('settings.json', 1));
    await expect(flushAllSaves()).rejects.toBe('Some changes could not be saved. Oxle remains open.');
    await expect(flushAllSaves()).rejects.toBe('Some changes could not be saved. Oxle remains open.');
    expect(written()).toEqual(['settings.json:1', 'settings.json:1']);
    expect(useSaveStatusStore.getState().error).toBe(failText('settings.json'));
    host.recover('write');
    await expect(flushAllSaves()).resolves.toBeUndefined();
    expect(useSaveStatusStore.getState().error).toBeNull();
  });

  it('retries a failed key with its newer delayed save, not the stale data', async () => {
    host.fail('write', 'denied');
    await enqueueSave('k', save('k', 1)).catch(() => {});
    scheduleSave('k', save('k', 2));
    await flushAllSaves();
    expect(written()).toEqual(['k:1', 'k:2']);
  });
});
