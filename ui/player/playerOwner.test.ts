import { useSettingsStore } from '../persistence/settingsStore';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { FakeEngine } from './fakeEngine';
import type { PlayerItem } from './mediaSource';
import { startPlayerOwner, type PlayerOwner } from './playerOwner';
import { usePlayerStore } from './playerStore';
import { useVideoOverlayStore } from './videoOverlayStore';

const local = (name: string, extra: Partial<PlayerItem> = {}): PlayerItem => ({
  id: name,
  title: name.toUpperCase(),
  source: { kind: 'local', rootId: 'music', path: name },
  ...extra,
});
const A = local('a.mp3');
const B = local('b.mp3');
const C = local('c.mp3');

async function settle() {
  for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
}

interface Harness {
  host: FakeHost;
  engine: FakeEngine;
  owner: PlayerOwner;
  /** Makes `media_resolve` of `path` wait until the returned function is called. */
  hold(path: string): () => void;
  player: typeof usePlayerStore.getState;
}

let current: Harness | null = null;

function setUp(): Harness {
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
  usePlayerStore.setState(usePlayerStore.getInitialState(), true);
  useVideoOverlayStore.setState(useVideoOverlayStore.getInitialState(), true);
  const held = new Map<string, Promise<void>>();
  const host = installFakeHost({
    media_resolve: async ({ relativePath }) => {
      await held.get(relativePath as string);
      return `/home/u/Music/${relativePath}`;
    },
  });
  const engine = new FakeEngine();
  const owner = startPlayerOwner({ engine, random: () => 0 });
  const hold = (path: string) => {
    let release = () => {};
    held.set(path, new Promise<void>((resolve) => (release = resolve)));
    return release;
  };
  current = { host, engine, owner, hold, player: usePlayerStore.getState };
  return current;
}

afterEach(async () => {
  await current?.owner.dispose();
  current?.host.uninstall();
  current = null;
});

/** Starts `items` playing at the first one and waits until it plays. */
async function playing(h: Harness, items: PlayerItem[]) {
  h.player().setQueue(items);
  h.player().setTrack(items[0]);
  await settle();
  h.engine.log.length = 0;
}

interface EngineCase {
  name: string;
  run(h: Harness): Promise<void>;
  /** Engine operations other than stop and detach, in order. */
  work?: string[];
  /** Every engine operation, in order. */
  log?: string[];
  current: string | null;
  isPlaying: boolean;
}

const engineCases: EngineCase[] = [
  {
    name: 'two track changes at once: only the second loads, the first reports nothing',
    async run(h) {
      const releaseA = h.hold('a.mp3');
      h.player().setQueue([A, B]);
      h.player().setTrack(A);
      await settle(); // a's resolution is now under way
      expect(h.host.callsOf('media_resolve')).toHaveLength(1);
      h.player().setTrack(B);
      releaseA();
      await settle();
    },
    work: ['load:b.mp3', 'volume:1', 'muted:false', 'play'],
    current: 'b.mp3',
    isPlaying: true,
  },
  {
    name: 'three seeks during a load: only the last reaches the engine',
    async run(h) {
      const release = h.hold('a.mp3');
      h.player().setTrack(A);
      await settle();
      h.player().requestSeek(1);
      h.player().requestSeek(2);
      h.player().requestSeek(-3);
      h.player().requestSeek(4.5);
      release();
      await settle();
    },
    work: ['load:a.mp3', 'volume:1', 'muted:false', 'play', 'seek:4500'],
    current: 'a.mp3',
    isPlaying: true,
  },
  {
    name: 'volume during a load is applied by the load and again after it',
    async run(h) {
      const release = h.hold('a.mp3');
      h.player().setTrack(A);
      await settle();
      h.player().setVolume(0.4);
      release();
      await settle();
      expect(h.owner.controller.getSnapshot().playback.volume).toBe(0.4);
    },
    work: ['load:a.mp3', 'volume:0.4', 'muted:false', 'play', 'volume:0.4'],
    current: 'a.mp3',
    isPlaying: true,
  },
  {
    name: 'ended twice for one load advances once',
    async run(h) {
      await playing(h, [A, B, C]);
      h.engine.emit('ended');
      h.engine.emit('ended');
      await settle();
      expect(h.owner.controller.getControllerSequenceHighWater('owner')).toBe(1);
    },
    work: ['load:b.mp3', 'volume:1', 'muted:false', 'play'],
    current: 'b.mp3',
    isPlaying: true,
  },
  {
    name: 'ended while paused does not advance',
    async run(h) {
      await playing(h, [A, B]);
      h.player().setIsPlaying(false);
      await settle();
      h.engine.emit('ended');
      await settle();
    },
    work: ['pause'],
    current: 'a.mp3',
    isPlaying: false,
  },
  {
    name: 'repeat one restarts without reloading, once per end',
    async run(h) {
      await playing(h, [A, B]);
      h.player().setRepeat('one');
      h.engine.emit('ended');
      h.engine.emit('ended');
      await settle();
      h.engine.emit('ended'); // after it played again
      await settle();
    },
    work: ['seek:0', 'play', 'seek:0', 'play'],
    current: 'a.mp3',
    isPlaying: true,
  },
  {
    name: 'the last track ending stops the player',
    async run(h) {
      await playing(h, [A]);
      h.engine.emit('ready', { durationMs: 5000 });
      h.engine.emit('ended');
      await settle();
      expect(h.player().currentTime).toBe(5);
    },
    log: ['stop'],
    current: 'a.mp3',
    isPlaying: false,
  },
  {
    name: 'events of an older load are ignored',
    async run(h) {
      await playing(h, [A, B]);
      const old = h.engine.generation;
      h.player().playNext();
      await settle();
      h.engine.emit('ended', {}, old);
      h.engine.emit('failed', { error: { code: 'playback-failed', message: 'Audio playback failed.', details: {} } }, old);
      await settle();
    },
    work: ['load:b.mp3', 'volume:1', 'muted:false', 'play'],
    current: 'b.mp3',
    isPlaying: true,
  },
];

describe('player controller against the engine', () => {
  it.each(engineCases)('$name', async ({ run, work, log, current: currentId, isPlaying }) => {
    const h = setUp();
    await run(h);
    if (work) expect(h.engine.work).toEqual(work);
    if (log) expect(h.engine.log).toEqual(log);
    expect(h.player().currentTrack?.id ?? null).toBe(currentId);
    expect(h.player().isPlaying).toBe(isPlaying);
    expect(h.player().error).toBeNull();
  });

  it('stops the engine before every load and clears it when the queue empties', async () => {
    const h = setUp();
    await playing(h, [A]);
    h.player().removeQueueIndex(0);
    await settle();
    expect(h.engine.log).toEqual(['stop', 'detach']);
    expect(h.owner.controller.getSnapshot().playback).toMatchObject({ trackId: null, phase: 'idle' });
    expect(h.player().currentTrack).toBeNull();
  });
});

describe('player failures', () => {
  it('shows only the message of a failed load; the next load clears it', async () => {
    const h = setUp();
    h.host.fail('media_resolve', 'Unsupported Media file');
    h.player().setQueue([A, B]);
    h.player().setTrack(A);
    await settle();
    expect(h.player().error).toBe('Audio playback failed.');
    expect(h.player().isPlaying).toBe(false);
    expect(h.owner.controller.getSnapshot().playback.error?.details).toEqual({ cause: 'Unsupported Media file' });
    expect(h.engine.work).toEqual([]);

    h.player().playNext();
    await settle();
    expect(h.player().error).toBeNull();
    expect(h.player().currentTrack?.id).toBe('b.mp3');
  });

  it('reports an element error and a refused play', async () => {
    const h = setUp();
    await playing(h, [A, B]);
    h.engine.emit('failed', {
      error: { code: 'playback-failed', message: 'Audio playback failed.', details: { mediaCode: 4, cause: 'Unsupported' } },
    });
    expect(h.player().error).toBe('Audio playback failed.');
    expect(h.player().isPlaying).toBe(false);

    h.engine.failNextPlay = 'NotAllowedError';
    h.player().playNext();
    await settle();
    expect(h.owner.controller.getSnapshot().playback).toMatchObject({
      phase: 'error',
      error: { details: { cause: 'NotAllowedError' } },
    });
  });

  it('puts rejections and a missing owner into the facade error', async () => {
    const h = setUp();
    h.player().requestSeek(3);
    await settle();
    expect(h.player().error).toBe('Seeking requires a current track.');

    await h.owner.dispose();
    h.player().playNext();
    expect(h.player().error).toBe('Media player is not ready.');
    const refused = await h.owner.controller.dispatch({
      protocolVersion: 3,
      sessionEpoch: 'x',
      controllerId: 'oxle',
      sequence: 1,
      commandId: 'late',
      expectedRevision: 0,
      payload: { type: 'go-previous' },
    });
    expect(refused).toMatchObject({
      status: 'rejected',
      error: { code: 'playback-failed', message: 'The player owner is no longer available.', details: { commandId: 'late' } },
    });
    expect(h.engine.disposed).toBe(true);
  });
});

describe('player facade', () => {
  it('queues the whole list when the item is part of it, else the item alone', async () => {
    const h = setUp();
    h.player().setQueue([A, B, C]);
    h.player().setTrack({ ...B });
    await settle();
    expect(h.player().queue.map((i) => i.id)).toEqual(['a.mp3', 'b.mp3', 'c.mp3']);
    expect(h.player().currentTrack?.id).toBe('b.mp3');

    h.player().setTrack(local('z.mp3'));
    await settle();
    expect(h.player().queue.map((i) => i.id)).toEqual(['z.mp3']);

    h.player().appendTrack(A);
    h.player().appendTrack(A);
    h.player().selectQueueIndex(2);
    h.player().selectQueueIndex(7);
    await settle();
    const { queue, currentTrack } = h.player();
    expect(queue.map((i) => i.id)).toEqual(['z.mp3', 'a.mp3', 'a.mp3']);
    // The same item queued twice is two entries; the current one is the selected one.
    expect(currentTrack).toBe(queue[2]);
    expect(queue[1]).not.toBe(queue[2]);
    expect(h.player().error).toBeNull();

    h.engine.emit('position', { positionMs: 1500 });
    expect(h.player().currentTime).toBe(1.5);
    expect(h.player().queue).toBe(queue);
  });

  it('builds entries from the items and takes an item without source as a server item', async () => {
    const h = setUp();
    useSettingsStore.setState({ serverUrl: 'http://10.0.0.2:8096', userId: 'u1', accessToken: 'tok' });
    h.player().setTrack({ id: 'srv 1', title: 'Song', artist: '', album: 'Disc', durationTicks: 1_234_5678 });
    await settle();
    const [entry] = h.owner.controller.getSnapshot().session.queue;
    expect(entry).toMatchObject({
      source: { kind: 'oxle-media', locator: entry.id, attributes: {} },
      title: 'Song',
      artist: null,
      album: 'Disc',
      durationMs: 1234.5678,
    });
    expect(h.player().currentTrack?.source).toEqual({ kind: 'server', serverUrl: 'http://10.0.0.2:8096', userId: 'u1', itemId: 'srv 1' });
    expect(h.engine.work[0]).toBe('load:stream.mp3?static=true&api_key=tok&ApiKey=tok');
  });

  it('completes a local track from its tags', async () => {
    const h = setUp();
    h.host.on('media_metadata', () => ({
      title: 'Real title',
      artist: 'Artist',
      album: '',
      durationTicks: 2_054_560_000,
      coverUrl: null,
      artworkPath: '/home/u/Music/folder.jpg',
    }));
    h.player().setTrack(local('a.mp3', { album: 'Kept' }));
    await settle();
    expect(h.host.callsOf('media_metadata')[0].args).toEqual({ rootId: 'music', relativePath: 'a.mp3' });
    expect(h.player().currentTrack).toMatchObject({
      title: 'Real title',
      artist: 'Artist',
      album: 'Kept',
      durationTicks: 2_054_560_000,
      coverUrl: 'asset://localhost/home/u/Music/folder.jpg',
    });
  });

  it('pauses for the video overlay, and setTrack closes it', async () => {
    const h = setUp();
    await playing(h, [A]);
    useVideoOverlayStore.getState().playVideo('http://127.0.0.1:1/t/v.mp4');
    await settle();
    expect(h.engine.work).toEqual(['pause']);
    expect(h.player().isPlaying).toBe(false);
    h.player().setTrack(B);
    expect(useVideoOverlayStore.getState().isOpen).toBe(false);
  });

  it('clears everything when the Media module is switched off and ignores commands until it is back', async () => {
    const h = setUp();
    await playing(h, [A, B]);
    useVideoOverlayStore.getState().playVideo('http://127.0.0.1:1/t/v.mp4');
    useSettingsStore.setState({ enabledModules: ['worktools'] });
    await settle();
    expect(useVideoOverlayStore.getState().isOpen).toBe(false);
    expect(h.player().queue).toEqual([]);
    expect(h.player().currentTrack).toBeNull();

    h.engine.log.length = 0;
    h.player().setTrack(A);
    h.player().appendTrack(B);
    h.player().setVolume(0.2);
    h.player().stop();
    await settle();
    expect(h.engine.log).toEqual(['stop']);
    expect(h.owner.controller.getSnapshot().session.queue).toEqual([]);
  });

  it('resolves a server track again, paused, when the connection changes', async () => {
    const h = setUp();
    useSettingsStore.setState({ serverUrl: 'http://10.0.0.2:8096', userId: 'u1', accessToken: 'one' });
    await playing(h, [{ id: 's1', title: 'S' }]);

    useSettingsStore.setState({ accessToken: 'two' });
    await settle();
    expect(h.engine.work).toEqual(['load:stream.mp3?static=true&api_key=two&ApiKey=two', 'volume:1', 'muted:false', 'pause']);
    expect(h.player().isPlaying).toBe(false);

    h.engine.log.length = 0;
    useSettingsStore.setState({ serverUrl: 'http://10.0.0.3:8096' });
    await settle();
    expect(h.player().error).toBe('Audio playback failed.');
    expect(h.owner.controller.getSnapshot().playback.error?.details).toEqual({
      cause: 'Reconnect to this track’s original server and account to play it.',
    });
  });
});
