import { afterEach, describe, expect, it } from 'vitest';
import { assetUrl, Channel, invoke, isHost, listen } from './index';

interface Pending {
  cmd: string;
  args: unknown;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

// A transport like the host's: requests wait until the test answers them, in any order.
function installTransport() {
  const pending: Pending[] = [];
  const channels = new Map<number, (m: { index: number; message?: unknown; end?: true }) => void>();
  const listeners = new Map<number, { event: string; fn: (e: unknown) => void }>();
  let next = 1;
  window.__OXLE__ = {
    invoke(cmd, args) {
      const request = JSON.parse(JSON.stringify({ cmd, args }));
      return new Promise((resolve, reject) => pending.push({ ...request, resolve, reject }));
    },
    registerChannel(fn) {
      const id = next++;
      channels.set(id, fn);
      return id;
    },
    unregisterChannel(id) {
      channels.delete(id);
    },
    addListener(event, fn) {
      const id = next++;
      listeners.set(id, { event, fn: fn as (e: unknown) => void });
      return id;
    },
    removeListener(_event, id) {
      listeners.delete(id);
    },
  };
  Object.defineProperty(window, '__OXLE_HOST__', { value: true, configurable: true });
  return { pending, channels, listeners };
}

afterEach(() => {
  delete window.__OXLE__;
  Object.defineProperty(window, '__OXLE_HOST__', { value: undefined, configurable: true });
});

describe('channel', () => {
  const cases: Array<{ name: string; arrivals: Array<[number, string] | ['end', number]>; seen: string[] }> = [
    { name: 'out of order', arrivals: [[1, 'b'], [0, 'a'], [2, 'c'], ['end', 3]], seen: ['a', 'b', 'c'] },
    { name: 'end marker before the last message', arrivals: [[0, 'a'], ['end', 2], [1, 'b']], seen: ['a', 'b'] },
    { name: 'end first of all', arrivals: [['end', 2], [1, 'b'], [0, 'a']], seen: ['a', 'b'] },
  ];
  it.each(cases)('delivers in number order: $name', ({ arrivals, seen }) => {
    const host = installTransport();
    const got: string[] = [];
    const channel = new Channel<string>((m) => got.push(m));
    const deliver = host.channels.get(channel.id)!;
    arrivals.forEach((a, i) => {
      if (a[0] === 'end') deliver({ index: a[1], end: true });
      else deliver({ index: a[0], message: a[1] });
      // Each case completes its sequence only with its last arrival.
      expect(channel.isEnded).toBe(i === arrivals.length - 1);
    });
    expect(got).toEqual(seen);
    expect(channel.isEnded).toBe(true);
    expect(host.channels.has(channel.id)).toBe(false);
    deliver({ index: 5, message: 'late' });
    expect(got).toEqual(seen);
  });

  it('is sent as its reference', async () => {
    const host = installTransport();
    const channel = new Channel(() => {});
    void invoke('download_oxle_update', { version: '1.0.0', onProgress: channel });
    expect(host.pending[0].args).toEqual({ version: '1.0.0', onProgress: { __oxleChannel: channel.id } });
  });
});

describe('invoke', () => {
  it('settles each call with its own answer, whatever the order', async () => {
    const host = installTransport();
    const a = invoke('notes_read', { relativePath: 'a.md' });
    const b = invoke('notes_read', { relativePath: 'b.md' });
    expect(host.pending.map((p) => (p.args as { relativePath: string }).relativePath)).toEqual(['a.md', 'b.md']);
    host.pending[1].resolve('B');
    host.pending[0].resolve('A');
    await expect(a).resolves.toBe('A');
    await expect(b).resolves.toBe('B');
  });

  it('resolves null as null and rejects with the message text', async () => {
    const host = installTransport();
    const nothing = invoke('save_app_config', { key: 'settings.json', content: '{}' });
    const failing = invoke('notes_read', {});
    host.pending[0].resolve(null);
    host.pending[1].reject(new Error('Command notes_read not found'));
    await expect(nothing).resolves.toBeNull();
    await expect(failing).rejects.toBe('Command notes_read not found');
  });

  it('rejects outside the desktop host', async () => {
    expect(isHost()).toBe(false);
    await expect(invoke('notes_read', {})).rejects.toMatch(/desktop window/);
  });
});

describe('listen', () => {
  it('subscribes once in place and unsubscribes', async () => {
    const host = installTransport();
    const events: unknown[] = [];
    const subscribed = listen<string>('windows-accent-changed', (e) => events.push(e.payload));
    expect(host.pending[0].cmd).toBe('plugin:event|listen');
    host.pending[0].resolve(null);
    const stop = await subscribed;
    const [entry] = [...host.listeners.values()];
    entry.fn({ event: 'windows-accent-changed', id: 1, payload: '#0067c0' });
    stop();
    expect(events).toEqual(['#0067c0']);
    expect(host.listeners.size).toBe(0);
  });
});

describe('assetUrl', () => {
  const base = 'http://127.0.0.1:41234/0123456789abcdef0123456789abcdef';

  it.each([
    ['/home/u/Music/Ünïcode & co.MP3', `${base}/home/u/Music/%C3%9Cn%C3%AFcode%20%26%20co.MP3`],
    ['/home/u/Videos/clip.webm', `${base}/home/u/Videos/clip.webm`],
    ['/home/u/Pictures/cover.jpg', 'asset://localhost/home/u/Pictures/cover.jpg'],
    ['/home/u/Music/.mp3', 'asset://localhost/home/u/Music/.mp3'],
    ['/home/u/song.mp3/readme', 'asset://localhost/home/u/song.mp3/readme'],
  ])('gives %s the address %s', (path, address) => {
    installTransport();
    Object.assign(window.__OXLE__!, { mediaBase: base + '/' });
    expect(assetUrl(path)).toBe(address);
  });

  it('keeps media on the asset protocol while the host gives no media server', () => {
    installTransport();
    expect(assetUrl('/m/a b.flac')).toBe('asset://localhost/m/a%20b.flac');
  });
});
