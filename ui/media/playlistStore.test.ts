import { flushAllSaves } from '../persistence/saveQueue';
import { useSaveStatusStore } from '../persistence/saveStatusStore';
import type { PlayerItem } from '../player/mediaSource';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { localSong } from '../test/records';
import {
  INVALID_PLAYLIST_DOCUMENT,
  PLAYLISTS_NOT_READY,
  QUEUE_TOO_LONG,
  TOO_MANY_PLAYLISTS,
  resetPlaylistStoreForTests,
  usePlaylistStore,
} from './playlistStore';

let shell: ShellHost;
const store = () => usePlaylistStore.getState();
const STORE = 'media_config.json';

// Stored tracks, which may hold what a valid item cannot.
const track = (id: string, extra: Record<string, unknown> = {}) => ({ ...localSong(id), ...extra });
const doc = (playlists: unknown[], extra: Record<string, unknown> = {}) => ({ schemaVersion: 1, playlists, ...extra });
const stored = () => JSON.parse(shell.storage.stores.get(STORE)!.text);

function setUp(content?: unknown) {
  shell = setUpShellHost();
  resetPlaylistStoreForTests();
  if (content !== undefined) {
    shell.storage.stores.set(STORE, { text: typeof content === 'string' ? content : JSON.stringify(content) });
  }
}

const item = (id: string, extra: Partial<PlayerItem> = {}): PlayerItem => ({
  id,
  title: `Song ${id}`,
  source: { kind: 'local', rootId: 'music', path: `${id}.mp3` },
  ...extra,
});

describe('loading media_config.json', () => {
  it('reads a missing store as an empty, ready list and writes nothing', async () => {
    setUp();
    await Promise.all([store().initialize(), store().initialize()]);
    expect(shell.host.callsOf('load_app_config')).toHaveLength(1);
    expect(store()).toMatchObject({ playlists: [], ready: true, error: null });
    await flushAllSaves();
    expect(shell.host.callsOf('save_app_config')).toHaveLength(0);
  });

  const many = (n: number, make: (i: number) => unknown) => Array.from({ length: n }, (_, i) => make(i));
  it.each([
    ['another version', doc([], { schemaVersion: 2 })],
    ['playlists that are not a list', { schemaVersion: 1, playlists: {} }],
    ['257 playlists', doc(many(257, (i) => ({ id: `p${i}`, title: 'x', tracks: [] })))],
    ['10,001 tracks', doc([{ id: 'p', title: 'x', tracks: many(10_001, (i) => track(`t${i}`)) }])],
    ['a numeric artist', doc([{ id: 'p', title: 'x', tracks: [track('a', { artist: 7 })] }])],
    ['a playlist without a title', doc([{ id: 'p', tracks: [] }])],
    ['an absolute local path', doc([{ id: 'p', title: 'x', tracks: [track('a', { source: { kind: 'local', rootId: 'music', path: '/etc/a.mp3' } })] }])],
    ['a ".." segment', doc([{ id: 'p', title: 'x', tracks: [track('a', { source: { kind: 'local', rootId: 'music', path: 'a/../../b.mp3' } })] }])],
    ['a server address with a password', doc([{ id: 'p', title: 'x', tracks: [track('a', { source: { kind: 'server', serverUrl: 'http://u:p@nas.local', userId: 'u', itemId: 'i' } })] }])],
    ['text that is not JSON', '{"schemaVersion": 1, "playlists": ['],
  ])('refuses %s as a whole and leaves the file as it was', async (_name, content) => {
    setUp(content);
    const before = shell.storage.stores.get(STORE)!.text;
    await store().initialize();
    expect(store()).toMatchObject({ ready: false, error: INVALID_PLAYLIST_DOCUMENT, playlists: [] });

    // Nothing can be saved over it, and the file stays as it was.
    expect(store().saveQueue('New', [item('a')])).toEqual({ saved: false, reason: PLAYLISTS_NOT_READY });
    await flushAllSaves();
    expect(shell.storage.stores.get(STORE)!.text).toBe(before);
    expect(shell.host.callsOf('save_app_config')).toHaveLength(0);
  });

  it('tries again after a failed read and then loads what it finds', async () => {
    setUp(doc([{ id: 'p', title: 'Mix', tracks: [track('a')] }]));
    shell.host.fail('load_app_config', 'Permission denied (13)');
    await store().initialize();
    expect(store().error).toBe('Permission denied (13)');
    await store().initialize();
    expect(store()).toMatchObject({ ready: true, error: null });
    expect(store().playlists[0].tracks[0]).toEqual(track('a'));
  });
});

describe('saving the queue', () => {
  it('appends a playlist with a trimmed name, text fields and normalised sources, and creates the file', async () => {
    setUp();
    await store().initialize();
    const result = store().saveQueue('  Road trip  ', [
      item('a', { artist: 'Ann', album: 'Blue' }),
      item('b', { source: { kind: 'server', serverUrl: 'nas.local:8096/?x=1#y', userId: 'u', itemId: 'i 1' } }),
    ]);
    expect(result.saved).toBe(true);
    await flushAllSaves();
    const written = stored();
    expect(written.schemaVersion).toBe(1);
    expect(written.playlists).toHaveLength(1);
    const [playlist] = written.playlists;
    expect(playlist.title).toBe('Road trip');
    expect(playlist.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(playlist.tracks).toEqual([
      track('a'),
      { id: 'b', title: 'Song b', artist: '', album: '', source: { kind: 'server', serverUrl: 'http://nas.local:8096', userId: 'u', itemId: 'i 1' } },
    ]);
    expect(shell.storage.stores.get(STORE)!.text).toBe(JSON.stringify(written, null, 2));

    // What it wrote, it reads back.
    resetPlaylistStoreForTests();
    await store().initialize();
    expect(store()).toMatchObject({ ready: true, error: null });
    expect(store().playlists[0].tracks).toEqual(playlist.tracks);
  });

  it.each([
    ['a track without a source', [item('a'), { id: 'b', title: 'B' }], 'This track has no reusable Media source'],
    ['a source that fails the check', [item('a', { source: { kind: 'local', rootId: 'music', path: '../x.mp3' } })], 'Invalid Media source'],
  ])('saves nothing for %s and says why', async (_name, queue, reason) => {
    setUp();
    await store().initialize();
    expect(store().saveQueue('Mix', queue as PlayerItem[])).toEqual({ saved: false, reason });
    expect(store().playlists).toEqual([]);
  });

  it('stops at 256 playlists and at queues over 10,000 entries', async () => {
    setUp(doc(Array.from({ length: 256 }, (_, i) => ({ id: `p${i}`, title: 'x', tracks: [] }))));
    await store().initialize();
    expect(store().saveQueue('One more', [item('a')])).toEqual({ saved: false, reason: TOO_MANY_PLAYLISTS });

    setUp();
    await store().initialize();
    const long = Array.from({ length: 10_001 }, (_, i) => item(`t${i}`));
    expect(store().saveQueue('Long', long)).toEqual({ saved: false, reason: QUEUE_TOO_LONG });
    expect(store().saveQueue('Full', long.slice(0, 10_000)).saved).toBe(true);
  });

  it('removes a playlist by writing the document without it', async () => {
    setUp(doc([{ id: 'p1', title: 'One', tracks: [track('a')] }, { id: 'p2', title: 'Two', tracks: [] }]));
    await store().initialize();
    store().removePlaylist('p1');
    await flushAllSaves();
    expect(stored()).toEqual(doc([{ id: 'p2', title: 'Two', tracks: [] }]));
    expect(shell.host.calls.map((c) => c.cmd)).not.toContain('media_remove_folder');
  });

  it('leaves a failing write to the save queue, which keeps and retries it', async () => {
    setUp();
    await store().initialize();
    shell.host.fail('save_app_config', 'No space left on device (28)');
    expect(store().saveQueue('Mix', [item('a')]).saved).toBe(true);
    await vi.waitFor(() => expect(useSaveStatusStore.getState().error).toBe(
      'Could not save media_config.json. Your changes remain in memory. Retry before closing.',
    ));
    await flushAllSaves();
    expect(stored().playlists[0].title).toBe('Mix');
  });
});
