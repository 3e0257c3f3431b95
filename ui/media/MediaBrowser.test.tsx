import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { useSettingsStore } from '../persistence/settingsStore';
import { useVideoOverlayStore } from '../player/videoOverlayStore';
import { localSong } from '../test/records';
import { SERVER_NOT_CONNECTED, SERVER_UNAVAILABLE, type MediaRoot } from './library';
import { usePlaylistStore } from './playlistStore';
import { entries, renderMedia, settle, setUpMediaHost, spyOnPlayer, type MediaHost } from './testLibrary';
import { startTestMediaServer, type TestMediaServer } from './testMediaServer.mjs';

let media: MediaHost;

const list = (name: string) => screen.getByRole('list', { name });
const rowTitles = (name: string) =>
  within(list(name))
    .queryAllByRole('listitem')
    .map((row) => row.querySelector('.media-row-title')!.textContent);
const openRow = (title: string) => fireEvent.click(screen.getByRole('button', { name: title }));
const browseCalls = () => media.host.callsOf('media_browse').map((c) => c.args);
const alertText = () => screen.queryByRole('alert')?.textContent ?? '';

const numbered = (n: number, pattern: (i: string) => string) =>
  Array.from({ length: n }, (_, i) => pattern(String(i + 1).padStart(3, '0')));

beforeEach(() => {
  media = setUpMediaHost();
});

describe('top level', () => {
  it('lists Music, Videos, 64 added folders and Steam Games, counted in the hint', async () => {
    const added: MediaRoot[] = numbered(64, (i) => `Folder ${i}`).map((name) => ({
      id: `folder-${name.slice(-3)}`,
      name,
      path: `/data/${name}`,
      kind: 'custom',
    }));
    media.roots.push(...added);
    renderMedia('/jellyfin');
    await waitFor(() => expect(rowTitles('Libraries')).toHaveLength(67));
    const titles = rowTitles('Libraries');
    expect(titles.slice(0, 3)).toEqual(['Music', 'Videos', 'Folder 001']);
    expect(titles.at(-1)).toBe('Steam Games');
    expect(screen.getByText(/Local folders, Steam games, and connected libraries\. 67 items/)).toBeTruthy();

    // Only added folders can be removed; removing one lists the roots again.
    expect(screen.queryByRole('button', { name: 'Remove Music from Libraries' })).toBeNull();
    const remove = screen.getByRole('button', { name: 'Remove Folder 001 from Libraries' });
    expect(remove.title).toBe('Remove from Libraries (keeps files on disk)');
    media.host.on('media_remove_folder', ({ rootId }) => {
      media.roots = media.roots.filter((r) => r.id !== rootId);
      return null;
    });
    fireEvent.click(remove);
    await waitFor(() => expect(rowTitles('Libraries')).toHaveLength(66));
    expect(media.host.callsOf('media_remove_folder')[0].args).toEqual({ rootId: 'folder-001' });
  });

  describe('with a server', () => {
    let server: TestMediaServer;
    beforeAll(async () => {
      server = await startTestMediaServer({ token: 'tok', user: 'me' });
      server.setViews([{ Id: 'lib-music', Name: 'Server Music', Type: 'CollectionFolder' }]);
    });
    afterAll(() => server.close());
    beforeEach(() => {
      server.recover();
      useSettingsStore.setState({ serverUrl: server.url, userId: 'me', accessToken: 'tok' });
    });

    it.each([
      ['both answer', false, false, ['Music', 'Videos', 'Server Music', 'Steam Games'], ''],
      ['the server fails', false, true, ['Music', 'Videos', 'Steam Games'], SERVER_UNAVAILABLE],
      ['the roots fail', true, false, ['Server Music', 'Steam Games'], 'Access denied'],
    ])('when %s the rest of the list stands', async (_name, rootsFail, serverFails, titles, alert) => {
      if (rootsFail) media.host.failAlways('media_roots', 'Access denied');
      if (serverFails) server.fail();
      renderMedia('/jellyfin');
      await waitFor(() => expect(rowTitles('Libraries')).toEqual(titles));
      expect(alertText()).toContain(alert);
      if (alert) expect(screen.getByRole('button', { name: 'Retry' })).toBeTruthy();
    });

    it('opens a server library and pages its items 48 at a time, not recursively', async () => {
      server.setChildren(
        'lib-music',
        numbered(50, (i) => `Album ${i}`).map((name) => ({ Id: `al-${name.slice(-3)}`, Name: name, Type: 'MusicAlbum', ProductionYear: 2001 })),
      );
      const router = renderMedia('/jellyfin');
      await waitFor(() => openRow('Server Music'));
      expect(router.state.location.pathname).toBe('/browse/Server%20Music');
      await waitFor(() => expect(rowTitles('Server Music')).toHaveLength(48));
      const request = server.requests.filter((r) => r.path === '/Users/me/Items').at(-1)!;
      expect(Object.fromEntries(request.query)).toEqual({
        ParentId: 'lib-music',
        Fields: 'PrimaryImageAspectRatio,DateCreated,Overview,ProductionYear,MediaSources,Name',
        StartIndex: '0',
        Limit: '48',
        SortBy: 'Name',
        SortOrder: 'Ascending',
      });
      fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
      await waitFor(() => expect(rowTitles('Server Music')).toHaveLength(50));
      expect(screen.queryByRole('button', { name: 'Load more' })).toBeNull();

      // An album is a folder of the server; a film is not.
      openRow('Album 001');
      expect(router.state.location.pathname).toBe('/browse/Album%20001');
      expect(router.state.location.search).toBe('?id=al-001');
    });

    it('asks for the connection on a server folder without one', async () => {
      useSettingsStore.setState({ accessToken: '' });
      renderMedia('/browse/Server%20Music?id=lib-music');
      await waitFor(() => expect(alertText()).toContain(SERVER_NOT_CONNECTED));
    });
  });
});

describe('a folder', () => {
  it('sends one listing 180 ms after the last keystroke, and an older reply never replaces a newer list', async () => {
    media.folders.set('music/', entries('', ['beat one.mp3', 'beat two.mp3', 'calm.mp3']));
    renderMedia('/browse/Music?root=music');
    await waitFor(() => expect(rowTitles('Music')).toHaveLength(3));
    media.host.calls.length = 0;

    vi.useFakeTimers();
    try {
      const field = screen.getByRole('textbox', { name: 'Search' });
      for (const text of ['b', 'be', 'bea']) {
        fireEvent.change(field, { target: { value: text } });
        await act(() => vi.advanceTimersByTimeAsync(100));
      }
      expect(browseCalls()).toHaveLength(0);
      await act(() => vi.advanceTimersByTimeAsync(80));
      expect(browseCalls()).toEqual([{ rootId: 'music', relativePath: '', offset: 0, descending: false, query: 'bea' }]);
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(rowTitles('Music')).toEqual(['beat one.mp3', 'beat two.mp3']);

      // The reply for "calm" is held back until "beat t" has been answered.
      let release!: () => void;
      const held = new Promise<void>((resolve) => (release = resolve));
      const serve = media.host;
      const listed = media.folders.get('music/')!;
      serve.on('media_browse', async ({ query }) => {
        if (query === 'calm') await held;
        const kept = listed.filter((e) => e.title.includes(String(query)));
        return { items: kept, total: kept.length };
      });
      fireEvent.change(field, { target: { value: 'calm' } });
      await act(() => vi.advanceTimersByTimeAsync(180));
      fireEvent.change(field, { target: { value: 'beat t' } });
      await act(() => vi.advanceTimersByTimeAsync(180));
      expect(rowTitles('Music')).toEqual(['beat two.mp3']);
      release();
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(rowTitles('Music')).toEqual(['beat two.mp3']);
      expect(alertText()).toBe('');
    } finally {
      vi.useRealTimers();
    }
  });

  it('reloads at least the 96 items shown before when coming back, and restores the scroll position', async () => {
    media.folders.set('music/', entries('', ['Sub', ...numbered(120, (i) => `Track ${i}.mp3`)]));
    media.folders.set('music/Sub', entries('Sub', ['inner.mp3']));
    const router = renderMedia('/browse/Music?root=music');
    await waitFor(() => expect(rowTitles('Music')).toHaveLength(48));
    fireEvent.click(screen.getByRole('button', { name: 'Load more' }));
    await waitFor(() => expect(rowTitles('Music')).toHaveLength(96));
    expect(browseCalls().map((a) => a.offset)).toEqual([0, 48]);

    const scroller = document.querySelector('.media-scroll') as HTMLElement;
    scroller.scrollTop = 1234;
    fireEvent.scroll(scroller);

    openRow('Sub');
    await waitFor(() => expect(rowTitles('Sub')).toEqual(['inner.mp3']));
    expect(router.state.location.search).toBe('?root=music&path=Sub');
    expect(scroller.scrollTop).toBe(0);
    media.host.calls.length = 0;

    fireEvent.click(screen.getByRole('button', { name: 'Parent folder' }));
    await waitFor(() => expect(rowTitles('Music')).toHaveLength(96));
    expect(router.state.location.pathname + router.state.location.search).toBe('/browse/Music?root=music');
    expect(browseCalls().map((a) => a.offset)).toEqual([0, 48]);
    expect(scroller.scrollTop).toBe(1234);
  });

  it.each([
    ['a nested folder without history', '/browse/C?root=music&path=A%2FB%2FC', '/browse/B?root=music&path=A%2FB'],
    ['a first-level folder', '/browse/A?root=music&path=A', '/browse/Media?root=music'],
    ['a root', '/browse/Music?root=music', '/jellyfin'],
  ])('goes from %s to the folder above', async (_name, from, to) => {
    media.folders.set('music/A/B/C', []);
    media.folders.set('music/A', []);
    media.folders.set('music/', []);
    const router = renderMedia(from);
    fireEvent.click(await screen.findByRole('button', { name: 'Parent folder' }));
    expect(router.state.location.pathname + router.state.location.search).toBe(to);
  });

  it('outlines the entry that the route names', async () => {
    media.folders.set('music/', entries('', ['a.mp3', 'b.mp3']));
    renderMedia('/browse/Music?root=music&q=b&item=b.mp3');
    await waitFor(() => expect(rowTitles('Music')).toEqual(['b.mp3']));
    expect(screen.getAllByRole('listitem')[0].className).toContain('activity-target');
  });

  it('shows the listing error with Retry, which lists again', async () => {
    media.folders.set('music/', entries('', ['a.mp3']));
    media.host.fail('media_browse', 'Folder is too large. Choose a smaller Media folder.');
    renderMedia('/browse/Music?root=music');
    await waitFor(() => expect(alertText()).toContain('Folder is too large. Choose a smaller Media folder.'));
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(rowTitles('Music')).toEqual(['a.mp3']));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('opening entries', () => {
  beforeEach(() => {
    media.folders.set('music/', entries('', ['Album', ...numbered(60, (i) => `Song ${i}.mp3`), 'cover.png', 'clip.mp4']));
  });

  it('queues the audio of the loaded list only and plays the chosen file', async () => {
    const player = spyOnPlayer();
    const router = renderMedia('/browse/Music?root=music');
    await waitFor(() => expect(rowTitles('Music')).toHaveLength(48));
    openRow('Song 003.mp3');
    // Album, clip.mp4 and cover.png come first: 45 of the 60 songs are loaded.
    const [queue] = player.setQueue.mock.calls[0];
    expect(queue).toHaveLength(45);
    expect(queue[0]).toEqual({
      id: 'local:music:Song 001.mp3',
      title: 'Song 001.mp3',
      artist: '',
      album: '',
      coverUrl: '',
      streamUrl: '',
      source: { kind: 'local', rootId: 'music', path: 'Song 001.mp3' },
    });
    expect(player.setTrack).toHaveBeenCalledWith(queue[2]);
    expect(router.state.location.pathname).toBe('/media/now-playing');
  });

  it('adds one file to the queue from its row', async () => {
    const player = spyOnPlayer();
    renderMedia('/browse/Music?root=music&q=Song%20002');
    await waitFor(() => expect(rowTitles('Music')).toEqual(['Song 002.mp3']));
    fireEvent.click(screen.getByRole('button', { name: 'Add to queue' }));
    expect(player.appendTrack.mock.calls[0][0].source).toEqual({ kind: 'local', rootId: 'music', path: 'Song 002.mp3' });
  });

  it('hands audio to the approved external player and stops the built-in one', async () => {
    const player = spyOnPlayer();
    useSettingsStore.setState({ audioPlayerType: 'external', externalAudioPlayerPath: '/usr/bin/audacious' });
    media.host.on('launch_external_player', () => null);
    renderMedia('/browse/Music?root=music&q=Song%20002');
    await waitFor(() => expect(rowTitles('Music')).toEqual(['Song 002.mp3']));
    openRow('Song 002.mp3');
    await waitFor(() => expect(player.stop).toHaveBeenCalledOnce());
    expect(media.host.callsOf('launch_external_player')[0].args).toEqual({
      path: '/usr/bin/audacious',
      video: false,
      rootId: 'music',
      relativePath: 'Song 002.mp3',
    });
    expect(player.setTrack).not.toHaveBeenCalled();

    media.host.fail('launch_external_player', 'Choose and approve this external player again in Media settings.');
    openRow('Song 002.mp3');
    await waitFor(() => expect(alertText()).toBe('Choose and approve this external player again in Media settings.'));
  });

  it('plays a local video in the overlay, unless the page was left while it resolved', async () => {
    spyOnPlayer();
    renderMedia('/browse/Music?root=music&q=clip');
    await waitFor(() => expect(rowTitles('Music')).toEqual(['clip.mp4']));
    openRow('clip.mp4');
    await waitFor(() => expect(useVideoOverlayStore.getState().isOpen).toBe(true));
    expect(useVideoOverlayStore.getState().src).toBe('asset://localhost/home/user/Music/clip.mp4');
    expect(media.host.callsOf('media_resolve').at(-1)!.args).toEqual({ rootId: 'music', relativePath: 'clip.mp4' });
  });

  it('drops a video that resolves after the page is gone', async () => {
    let release!: (path: string) => void;
    media.host.on('media_resolve', () => new Promise<string>((resolve) => (release = resolve)));
    const router = renderMedia('/browse/Music?root=music&q=clip');
    await waitFor(() => expect(rowTitles('Music')).toEqual(['clip.mp4']));
    openRow('clip.mp4');
    await waitFor(() => expect(release).toBeTypeOf('function'));
    await act(() => router.navigate('/media/queue'));
    release('/home/user/Music/clip.mp4');
    await settle();
    expect(useVideoOverlayStore.getState().isOpen).toBe(false);
  });

  it('opens photos in the gallery, and says so when a photo has no image', async () => {
    media.folders.set('music/', [
      ...entries('', ['a.png', 'b.png']),
      { path: 'broken.png', title: 'broken.png', kind: 'Photo', artworkPath: null },
    ]);
    renderMedia('/browse/Music?root=music');
    await waitFor(() => expect(rowTitles('Music')).toHaveLength(3));
    openRow('broken.png');
    expect(alertText()).toBe('This photo could not be opened.');
    openRow('b.png');
    const gallery = screen.getByRole('dialog', { name: 'Gallery' });
    expect(gallery.textContent).toContain('b.png (2 / 2)');
    expect(gallery.querySelector('img')!.getAttribute('src')).toBe('asset://localhost/home/user/Music/b.png');
    fireEvent.click(within(gallery).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog', { name: 'Gallery' })).toBeNull();
  });

  it('opens folders and the Steam entry by their routes', async () => {
    media.folders.set('music/Album', []);
    const router = renderMedia('/browse/Music?root=music');
    await waitFor(() => openRow('Album'));
    expect(router.state.location.pathname + router.state.location.search).toBe('/browse/Album?root=music&path=Album');
    await act(() => router.navigate('/jellyfin'));
    await waitFor(() => openRow('Steam Games'));
    expect(router.state.location.pathname).toBe('/media/games');
  });
});

describe('playlists', () => {
  const track = (id: string) => localSong(id);

  it('lists saved playlists, plays one as a whole and removes one without touching files', async () => {
    media.storage.stores.set('media_config.json', {
      text: JSON.stringify({ schemaVersion: 1, playlists: [{ id: 'p1', title: 'Road', tracks: [track('a'), track('b')] }, { id: 'p2', title: 'Calm', tracks: [] }] }),
    });
    const player = spyOnPlayer();
    const router = renderMedia('/jellyfin?section=playlists');
    await waitFor(() => expect(rowTitles('Playlists')).toEqual(['Road', 'Calm']));
    expect(screen.getByText(/Your saved playlists\. 2 items/)).toBeTruthy();
    expect(within(list('Playlists')).getAllByRole('listitem')[0].textContent).toContain('2 tracks');

    openRow('Road');
    await waitFor(() => expect(rowTitles('Road')).toEqual(['Song a', 'Song b']));
    expect(router.state.location.search).toBe('?playlist=p1');
    fireEvent.click(screen.getByRole('button', { name: 'Play playlist' }));
    expect(player.setQueue.mock.calls[0][0].map((i: { id: string }) => i.id)).toEqual(['a:playlist:0', 'b:playlist:1']);
    expect(player.setTrack.mock.calls[0][0].id).toBe('a:playlist:0');

    await act(() => router.navigate('/jellyfin?section=playlists'));
    await waitFor(() => expect(rowTitles('Playlists')).toHaveLength(2));
    fireEvent.click(screen.getAllByRole('button', { name: 'Remove saved playlist (does not delete files)' })[1]);
    await waitFor(() => expect(rowTitles('Playlists')).toEqual(['Road']));
    expect(usePlaylistStore.getState().playlists.map((p) => p.id)).toEqual(['p1']);
  });

  it.each([
    ['no playlists', '/jellyfin?section=playlists', 'No saved playlists yet', 'Save tracks as a playlist from Queue.'],
    ['a filter that matches nothing', '/jellyfin?q=zzz', 'No matching media', null],
    ['a playlist that is gone', '/browse/Gone?playlist=nope', null, 'Playlist is unavailable.'],
  ])('with %s', async (_name, path, title, text) => {
    renderMedia(path);
    if (title) expect(await screen.findByText(title)).toBeTruthy();
    if (text) expect(await screen.findByText(text)).toBeTruthy();
  });

  it('shows a damaged playlist document in the alert line', async () => {
    media.storage.stores.set('media_config.json', { text: '{"schemaVersion":2,"playlists":[]}' });
    renderMedia('/jellyfin?section=playlists');
    await waitFor(() => expect(alertText()).toContain('Invalid Media playlist document. Original file was preserved.'));
  });
});

describe('the page', () => {
  it('shows only that Media is disabled while the module is off', async () => {
    useSettingsStore.setState({ enabledModules: ['worktools'] });
    renderMedia('/jellyfin');
    expect(await screen.findByText('Media is disabled')).toBeTruthy();
    expect(screen.getByText('Enable it in Settings → General.')).toBeTruthy();
    await settle();
    expect(media.host.callsOf('media_roots')).toHaveLength(0);
  });

  it('adds a folder and opens it; a cancelled picker changes nothing; an error is shown', async () => {
    const added: MediaRoot = { id: 'folder-1', name: 'Shows', path: '/data/Shows', kind: 'custom' };
    media.folders.set('folder-1/', []);
    media.host.on('media_add_folder', () => null);
    const router = renderMedia('/jellyfin');
    fireEvent.click(await screen.findByRole('button', { name: 'Add folder' }));
    await settle();
    expect(router.state.location.pathname).toBe('/jellyfin');

    media.host.fail('media_add_folder', 'A Media folder picker is already open');
    fireEvent.click(screen.getByRole('button', { name: 'Add folder' }));
    await waitFor(() => expect(alertText()).toBe('A Media folder picker is already open'));

    media.host.on('media_add_folder', () => added);
    fireEvent.click(screen.getByRole('button', { name: 'Add folder' }));
    await waitFor(() => expect(router.state.location.pathname + router.state.location.search).toBe('/browse/Shows?root=folder-1'));
  });

  it('sorts descending from the page menu and switches between thumbnails and list', async () => {
    media.folders.set('music/', entries('', ['a.mp3', 'b.mp3']));
    renderMedia('/browse/Music?root=music');
    await waitFor(() => expect(rowTitles('Music')).toEqual(['a.mp3', 'b.mp3']));
    expect(list('Music').className).toContain('grid');
    fireEvent.click(screen.getByRole('button', { name: 'List' }));
    expect(list('Music').className).not.toContain('grid');

    fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
    const sort = screen.getByRole('button', { name: 'Descending sort' });
    expect(screen.getByRole('button', { name: 'Add local folder' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Media sources' })).toBeTruthy();
    fireEvent.click(sort);
    await waitFor(() => expect(rowTitles('Music')).toEqual(['b.mp3', 'a.mp3']));
    expect(browseCalls().at(-1)!.descending).toBe(true);
  });

  it('shows a video frame a little way in once it is there, and the icon when the video fails', async () => {
    media.folders.set('music/', entries('', ['long.mp4', 'short.mkv', 'bad.mp4']));
    renderMedia('/browse/Music?root=music');
    await waitFor(() => expect(document.querySelectorAll('video.library-thumb-video')).toHaveLength(3));
    const video = (title: string) =>
      screen.getByRole('button', { name: title }).querySelector('video') as HTMLVideoElement | null;
    expect(video('long.mp4')!.getAttribute('src')).toBe('asset://localhost/home/user/Music/long.mp4');

    for (const [title, duration, seekTo] of [['long.mp4', 600, 5], ['short.mkv', 8, 2]] as const) {
      const element = video(title)!;
      Object.defineProperty(element, 'duration', { value: duration });
      fireEvent.loadedMetadata(element);
      expect(element.currentTime).toBe(seekTo);
      expect(element.className).not.toContain('ready');
      fireEvent.seeked(element);
      expect(element.className).toContain('ready');
    }
    fireEvent.error(video('bad.mp4')!);
    expect(video('bad.mp4')).toBeNull();
  });

  it('loads covers only for audio rows that became visible', async () => {
    const observed = new Map<Element, IntersectionObserverCallback>();
    class FakeObserver {
      constructor(private callback: IntersectionObserverCallback) {}
      observe(element: Element) {
        observed.set(element, this.callback);
      }
      disconnect() {}
    }
    vi.stubGlobal('IntersectionObserver', FakeObserver);
    try {
      media.folders.set('music/', entries('', ['a.mp3', 'b.mp3']));
      media.host.on('media_metadata', () => ({ coverUrl: 'data:image/png;base64,AAAA' }));
      renderMedia('/browse/Music?root=music');
      await waitFor(() => expect(observed.size).toBe(2));
      expect(media.host.callsOf('media_metadata')).toHaveLength(0);

      const [first, callback] = [...observed][0];
      act(() => callback([{ isIntersecting: true, target: first } as IntersectionObserverEntry], {} as IntersectionObserver));
      await waitFor(() => expect(first.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,AAAA'));
      expect(media.host.callsOf('media_metadata').map((c) => c.args)).toEqual([
        { rootId: 'music', relativePath: 'a.mp3', includeFolderArtwork: false },
      ]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
