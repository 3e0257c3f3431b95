import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { startFakeLyricsService, type FakeLyricsService } from '../../tests/e2e/fakes/lyricsService.mjs';
import { useSettingsStore } from '../persistence/settingsStore';
import { DetailsLyrics } from './DetailsLyrics';
import { clearLyricsBlock } from './lyricsService';

let lyrics: FakeLyricsService;

const item = { Id: 'a1', Name: 'Blue Song', AlbumArtist: 'Ada', Album: 'Sea', RunTimeTicks: 1_995_000_000 };

beforeEach(async () => {
  cleanup();
  clearLyricsBlock();
  useSettingsStore.setState({ lyricsCache: {} });
  lyrics = await startFakeLyricsService({
    tracks: [
      { trackName: 'Blue Song', artistName: 'Ada', plainLyrics: 'Salt\nBlue', syncedLyrics: '[00:01.00]Salt\n[00:02.50]Blue' },
      { trackName: 'Plain Song', artistName: '', plainLyrics: 'Only words' },
    ],
  });
  window.__OXLE_TEST_OVERRIDES__ = { lyricsBase: lyrics.url };
});

afterEach(async () => {
  vi.useRealTimers();
  await lyrics.close();
});

const lines = () => [...document.querySelectorAll('.lyric-row')].map((row) => row.textContent?.trim());

describe('details-page lyrics', () => {
  it('asks once with all four fields, shows the synced lines and caches them without the plain text', async () => {
    render(<DetailsLyrics item={item} isCurrentTrack={false} />);
    await waitFor(() => expect(lines()).toEqual(['Salt', 'Blue']));
    expect(lyrics.requests.map((r) => [r.path, r.query])).toEqual([
      ['/api/get', { artist_name: 'Ada', track_name: 'Blue Song', album_name: 'Sea', duration: '200' }],
    ]);
    expect(useSettingsStore.getState().lyricsCache.a1).toEqual({
      plain: null,
      synced: [
        { time: 1, text: 'Salt' },
        { time: 2.5, text: 'Blue' },
      ],
    });
    expect(screen.getByText('Lyrics provided by LRCLib')).toBeTruthy();
    expect(screen.queryByText('CACHED')).toBeNull();
  });

  it('sends empty fields for what the item lacks, and shows plain lyrics', async () => {
    render(<DetailsLyrics item={{ Id: 'p1', Name: 'Plain Song' }} isCurrentTrack={false} />);
    await waitFor(() => expect(document.querySelector('.lyrics-plain')?.textContent).toBe('Only words'));
    expect(lyrics.requests[0].query).toEqual({ artist_name: '', track_name: 'Plain Song', album_name: '', duration: '' });
  });

  it('shows a cache entry at once, marked cached, without asking', async () => {
    useSettingsStore.getState().setCachedLyrics('a1', 'From before', null);
    render(<DetailsLyrics item={item} isCurrentTrack={false} />);
    expect(document.querySelector('.lyrics-plain')?.textContent).toBe('From before');
    expect(screen.getByText('CACHED')).toBeTruthy();
    expect(lyrics.requests).toEqual([]);
  });

  it.each([
    ['nothing found', () => {}],
    ['a failing service', () => lyrics.failNext(500)],
  ])('shows "No lyrics found" for %s', async (_name, arrange) => {
    arrange();
    render(<DetailsLyrics item={{ ...item, Name: 'Unknown' }} isCurrentTrack={false} />);
    expect(await screen.findByText('No lyrics found')).toBeTruthy();
  });

  it('respects a rate limit from any lyrics request and gives up after the time-out', async () => {
    lyrics.rateLimit({ retryAfter: '120' });
    render(<DetailsLyrics item={item} isCurrentTrack={false} />);
    expect(await screen.findByText('No lyrics found')).toBeTruthy();
    cleanup();
    render(<DetailsLyrics item={{ ...item, Id: 'a2' }} isCurrentTrack={false} />);
    expect(await screen.findByText('No lyrics found')).toBeTruthy();
    expect(lyrics.requests).toHaveLength(1);

    cleanup();
    clearLyricsBlock();
    lyrics.stall(true);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    render(<DetailsLyrics item={{ ...item, Id: 'a3' }} isCurrentTrack={false} />);
    await vi.waitFor(() => expect(lyrics.requests).toHaveLength(2));
    expect(screen.queryByText('No lyrics found')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(12_000));
    await vi.waitFor(() => expect(screen.getByText('No lyrics found')).toBeTruthy());
  });

  it('fades the credit ten seconds after the lyrics appear', async () => {
    useSettingsStore.getState().setCachedLyrics('a1', 'From before', null);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    render(<DetailsLyrics item={item} isCurrentTrack={false} />);
    const credit = document.querySelector('.details-lyrics-credit')!;
    act(() => vi.advanceTimersByTime(9_900));
    expect(credit.classList.contains('faded')).toBe(false);
    act(() => vi.advanceTimersByTime(100));
    expect(credit.classList.contains('faded')).toBe(true);
  });
});
