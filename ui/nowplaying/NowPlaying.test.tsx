import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { startFakeLyricsService, type FakeLyricsService, type FakeLyricsTrack } from '../../tests/e2e/fakes/lyricsService.mjs';
import { useSettingsStore } from '../persistence/settingsStore';
import type { PlayerItem } from '../player/mediaSource';
import { usePlayerStore } from '../player/playerStore';
import { AppLayout } from '../shell/AppLayout';
import { setUpShellHost } from '../shell/testHost';
import { lyricsCacheKey } from './LyricsPanel';
import { clearLyricsBlock } from './lyricsService';
import { NowPlaying } from './NowPlaying';

const SYNCED = '[00:01.00]Salt on the wind\n[00:03.00]Blue over blue';
const song: PlayerItem = {
  id: 'blue',
  title: 'Blue Song',
  artist: 'Ada',
  album: 'Sea',
  durationTicks: 2_000_000_000,
  source: { kind: 'local', rootId: 'music', path: 'Blue Song.flac' },
};

let lyrics: FakeLyricsService;
let actions: Record<string, ReturnType<typeof vi.fn>>;

async function setUp(state: Partial<ReturnType<typeof usePlayerStore.getState>> = {}, tracks: FakeLyricsTrack[] = [
  { trackName: 'Blue Song', artistName: 'Ada', duration: 200, plainLyrics: 'Salt on the wind\nBlue over blue', syncedLyrics: SYNCED },
]) {
  setUpShellHost();
  clearLyricsBlock();
  lyrics = await startFakeLyricsService({ tracks });
  window.__OXLE_TEST_OVERRIDES__ = { lyricsBase: lyrics.url };
  actions = {
    setIsPlaying: vi.fn(),
    requestSeek: vi.fn(),
    playPrev: vi.fn(),
    playNext: vi.fn(),
    setShuffle: vi.fn(),
    setRepeat: vi.fn(),
    setVolume: vi.fn(),
  };
  usePlayerStore.setState({ ...usePlayerStore.getInitialState(), ...actions, currentTrack: song, duration: 200, ...state }, true);
}

afterEach(async () => {
  vi.useRealTimers();
  await lyrics?.close();
});

function renderPage(path = '/media/now-playing') {
  const router = createMemoryRouter(
    [{ element: <AppLayout />, children: [{ path: '/media/now-playing', element: <NowPlaying /> }] }],
    { initialEntries: [path] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

const rows = () => [...document.querySelectorAll('.synced-lyrics .lyric-row')].map((row) => row.textContent?.trim());
const status = () => document.querySelector('.lyrics-status')?.textContent;
const credit = () => document.querySelector('.lyrics-credit')?.textContent;

describe('Now Playing page', () => {
  it.each([
    ['Media switched off', () => useSettingsStore.setState({ enabledModules: ['worktools'] }), 'Media is disabled', 'Enable it in Settings → General.'],
    ['no current track', () => usePlayerStore.setState({ currentTrack: null }), 'Nothing playing', 'Choose a track in Media to start listening.'],
  ])('shows an empty state with %s', async (_name, change, title, description) => {
    await setUp();
    change();
    renderPage();
    expect(await screen.findByText(title)).toBeTruthy();
    expect(screen.getByText(description)).toBeTruthy();
  });

  it('shows the track with its transport and sends each control to the player', async () => {
    await setUp({ currentTime: 65.4, repeatMode: 'all', shuffle: true, error: 'Audio playback failed.' });
    renderPage();
    expect(await screen.findByRole('heading', { name: 'Blue Song' })).toBeTruthy();
    expect(screen.getByText('Ada · Sea')).toBeTruthy();
    expect(screen.getByRole('alert').textContent).toBe('Audio playback failed.');
    expect(screen.getByText('1:05 / 3:20')).toBeTruthy();
    const disc = screen.getByRole('slider', { name: 'Blue Song. Drag around the disc to seek; press Space to play or pause.' });
    expect([disc.getAttribute('aria-valuemax'), disc.getAttribute('aria-valuenow')]).toEqual(['200', '65']);

    expect(screen.getByRole('button', { name: 'Shuffle' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Shuffle' }));
    fireEvent.click(screen.getByRole('button', { name: 'Previous' }));
    fireEvent.click(screen.getByRole('button', { name: 'Play' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    fireEvent.click(screen.getByRole('button', { name: 'Repeat: all' }));
    fireEvent.change(screen.getByRole('slider', { name: 'Playback position' }), { target: { value: '12.5' } });
    fireEvent.change(screen.getByRole('slider', { name: 'Volume' }), { target: { value: '0.25' } });
    expect(actions.setShuffle).toHaveBeenCalledWith(false);
    expect(actions.playPrev).toHaveBeenCalledOnce();
    expect(actions.setIsPlaying).toHaveBeenCalledWith(true);
    expect(actions.playNext).toHaveBeenCalledOnce();
    expect(actions.setRepeat).toHaveBeenCalledWith('one');
    expect(actions.requestSeek).toHaveBeenCalledWith(12.5);
    expect(actions.setVolume).toHaveBeenCalledWith(0.25);
  });

  it.each([
    ['off', 'all', 'false'],
    ['all', 'one', 'true'],
    ['one', 'off', 'true'],
  ] as const)('repeat %s cycles to %s', async (mode, next, pressed) => {
    await setUp({ repeatMode: mode });
    renderPage();
    const button = await screen.findByRole('button', { name: `Repeat: ${mode}` });
    expect(button.getAttribute('aria-pressed')).toBe(pressed);
    fireEvent.click(button);
    expect(actions.setRepeat).toHaveBeenCalledWith(next);
  });

  it('names where a track without artist comes from, and switches to the album sleeve from the menu', async () => {
    await setUp({ currentTrack: { id: 'x', title: 'Untitled', source: { kind: 'server', serverUrl: 'http://nas', userId: 'u', itemId: 'x' } } });
    renderPage();
    expect(await screen.findByText('Server music')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /Oxle menu/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Show album sleeve' }));
    expect(document.querySelector('.disc')!.classList.contains('sleeve')).toBe(true);
    expect(document.querySelector('.disc-spindle')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Oxle menu/ }));
    expect(screen.getByRole('button', { name: 'Show spinning disc' })).toBeTruthy();
  });
});

describe('lyrics panel', () => {
  it('finds synced lyrics, caches them, shows the cache next time and fetches again on retry', async () => {
    await setUp();
    renderPage();
    await waitFor(() => expect(rows()).toEqual(['Salt on the wind', 'Blue over blue']));
    expect(credit()).toBe('Lyrics by LRCLIB');
    expect(useSettingsStore.getState().lyricsCache[lyricsCacheKey(song)]).toEqual({
      plain: 'Salt on the wind\nBlue over blue',
      synced: [
        { time: 1, text: 'Salt on the wind' },
        { time: 3, text: 'Blue over blue' },
      ],
    });
    fireEvent.click(document.querySelectorAll('.synced-lyrics .lyric-row')[1]);
    expect(actions.requestSeek).toHaveBeenCalledWith(3);

    // The same recording again, as another queue entry.
    act(() => usePlayerStore.setState({ currentTrack: { ...song, id: 'blue-again' } }));
    await waitFor(() => expect(credit()).toBe('Lyrics by LRCLIB · Cached'));
    expect(lyrics.requests).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Retry lyrics' }));
    await waitFor(() => expect(credit()).toBe('Lyrics by LRCLIB'));
    expect(lyrics.requests).toHaveLength(2);
  });

  it('takes the cache entry of a server item id', async () => {
    await setUp({ currentTrack: { ...song, source: { kind: 'server', serverUrl: 'http://nas', userId: 'u', itemId: 'item-7' } } });
    useSettingsStore.getState().setCachedLyrics('item-7', 'From the details page', null);
    renderPage();
    await waitFor(() => expect(document.querySelector('.lyrics-plain')?.textContent).toBe('From the details page'));
    expect(credit()).toBe('Lyrics by LRCLIB · Cached');
    expect(lyrics.requests).toEqual([]);
  });

  it.each<[string, Partial<PlayerItem>, (l: FakeLyricsService) => void, string, boolean]>([
    ['missing tags', { artist: null }, () => {}, 'Artist and title metadata are needed to find lyrics.', false],
    ['an instrumental', { title: 'Interlude' }, () => {}, 'Instrumental · no lyrics.', false],
    ['nothing found', { title: 'Unknown' }, () => {}, 'No matching lyrics found for this recording.', false],
    ['a server error', {}, (l) => l.failNext(500), 'Could not reach LRCLIB. Please retry later.', true],
    ['a rate limit', {}, (l) => l.rateLimit({ retryAfter: '5' }), 'LRCLIB is limiting requests. Please wait a minute before retrying.', true],
  ])('says so for %s', async (_name, change, arrange, text, alert) => {
    await setUp({ currentTrack: { ...song, ...change } }, [
      { trackName: 'Blue Song', artistName: 'Ada', plainLyrics: 'la' },
      { trackName: 'Interlude', artistName: 'Ada', instrumental: true },
    ]);
    arrange(lyrics);
    renderPage();
    await waitFor(() => expect(status()).toBe(text));
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(alert ? text : null);
    expect(screen.getByRole('button', { name: 'Retry lyrics' })).toHaveProperty('disabled', false);
  });

  it('gives up after 12 seconds without an answer, and drops a request of a track left behind', async () => {
    await setUp();
    lyrics.stall(true);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    renderPage();
    await vi.waitFor(() => expect(status()).toBe('Finding lyrics…'));
    expect(screen.getByRole('button', { name: 'Retry lyrics' })).toHaveProperty('disabled', true);
    await act(() => vi.advanceTimersByTimeAsync(12_000));
    await vi.waitFor(() => expect(status()).toBe('Lyrics request timed out. Please retry.'));

    fireEvent.click(screen.getByRole('button', { name: 'Retry lyrics' }));
    await vi.waitFor(() => expect(lyrics.requests).toHaveLength(2));
    lyrics.stall(false);
    act(() => usePlayerStore.setState({ currentTrack: { ...song, id: 'next', artist: null } }));
    await act(() => vi.advanceTimersByTimeAsync(12_000));
    expect(status()).toBe('Artist and title metadata are needed to find lyrics.');
  });

  it('lists only the lines that match the view filter', async () => {
    await setUp();
    renderPage('/media/now-playing?q=BLUE%20over');
    await waitFor(() => expect(document.querySelector('.lyrics-matches')?.textContent).toBe('Blue over blue'));
    fireEvent.click(screen.getByRole('button', { name: 'Blue over blue' }));
    expect(actions.requestSeek).toHaveBeenCalledWith(3);
  });

  it('says when no line matches the view filter', async () => {
    await setUp();
    renderPage('/media/now-playing?q=thunder');
    expect(await screen.findByText('No matching lyrics.')).toBeTruthy();
  });
});
