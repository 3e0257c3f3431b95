import { startFakeLyricsService, type FakeLyricsService, type FakeLyricsTrack } from '../../tests/e2e/fakes/lyricsService.mjs';
import { parseDetailsLyrics } from './detailsLyrics';
import {
  LyricsRateLimitError,
  RATE_LIMIT_MESSAGE,
  bestCandidate,
  blockedUntil,
  clearLyricsBlock,
  fetchLyrics,
  lyricsBlockedUntilTime,
  parseSyncedLyrics,
} from './lyricsService';

const SYNCED = '[00:01.00]First line\n[00:03.50]Second line';
let lyrics: FakeLyricsService;

async function serve(tracks: FakeLyricsTrack[]) {
  lyrics = await startFakeLyricsService({ tracks });
  window.__OXLE_TEST_OVERRIDES__ = { lyricsBase: lyrics.url };
}

afterEach(async () => {
  vi.useRealTimers();
  clearLyricsBlock();
  await lyrics?.close();
});

const track = { title: 'Blue Song', artist: 'Ada', album: 'Sea', durationTicks: 2_000_000_000 };

describe('lyrics lookup', () => {
  it('asks /api/get with the four fields and returns plain and synced lyrics', async () => {
    await serve([{ trackName: 'Blue Song', artistName: 'Ada', albumName: 'Sea', duration: 200, plainLyrics: 'First line', syncedLyrics: SYNCED }]);
    const result = await fetchLyrics(track);
    expect(result).toEqual({
      plain: 'First line',
      synced: [
        { time: 1, text: 'First line' },
        { time: 3.5, text: 'Second line' },
      ],
      instrumental: false,
    });
    expect(lyrics.requests.map((r) => [r.path, r.query])).toEqual([
      ['/api/get', { artist_name: 'Ada', track_name: 'Blue Song', album_name: 'Sea', duration: '200' }],
    ]);
  });

  it.each([
    ['no album and a duration over an hour', { album: null, durationTicks: 36_010_000_000 }, { artist_name: 'Ada', track_name: 'Blue Song' }],
    ['no duration', { durationTicks: null }, { artist_name: 'Ada', track_name: 'Blue Song', album_name: 'Sea' }],
    ['exactly an hour', { durationTicks: 36_000_000_000 }, { artist_name: 'Ada', track_name: 'Blue Song', album_name: 'Sea', duration: '3600' }],
  ])('sends only the fields it has: %s', async (_name, change, query) => {
    await serve([{ trackName: 'Blue Song', artistName: 'Ada', instrumental: true }]);
    expect(await fetchLyrics({ ...track, ...change })).toEqual({ plain: null, synced: null, instrumental: true });
    expect(lyrics.requests[0].query).toEqual(query);
  });

  it('falls back to the search and takes the closest match of the same title and artist', async () => {
    await serve([
      { trackName: 'blue-song', artistName: 'ADA', duration: 204, plainLyrics: 'four seconds off' },
      // The same recording written differently: compatibility characters, case and punctuation.
      { trackName: 'ＢＬＵＥ  Song!', artistName: 'Ada', duration: 197.5, plainLyrics: 'two and a half seconds off' },
      { trackName: 'Blue Song', artistName: 'Ada', duration: 206, plainLyrics: 'six seconds off' },
      { trackName: 'Blue Song (Live)', artistName: 'Ada', duration: 200, plainLyrics: 'another title' },
      { trackName: 'Blue Song', artistName: 'Ada', duration: 200 },
    ]);
    // The get lookup finds only the entry without lyrics, so the search runs.
    const result = await fetchLyrics(track);
    expect(result?.plain).toBe('two and a half seconds off');
    expect(lyrics.requests.map((r) => [r.path, r.query])).toEqual([
      ['/api/get', { artist_name: 'Ada', track_name: 'Blue Song', album_name: 'Sea', duration: '200' }],
      ['/api/search', { artist_name: 'Ada', track_name: 'Blue Song' }],
    ]);
  });

  it('keeps the service order among matches when the track has no duration', () => {
    const found = [
      { trackName: 'Blue Song', artistName: 'Ada', duration: 900, plainLyrics: 'first' },
      { trackName: 'Blue Song', artistName: 'Ada', duration: 200, plainLyrics: 'second' },
    ];
    expect(bestCandidate(found, { ...track, durationTicks: null })?.plainLyrics).toBe('first');
    expect(bestCandidate(found, track)?.plainLyrics).toBe('second');
    expect(bestCandidate({ not: 'a list' }, track)).toBeNull();
  });

  it('gives null when neither operation finds lyrics, and names the status of a failure', async () => {
    await serve([{ trackName: 'Other', artistName: 'Ada', plainLyrics: 'x' }]);
    expect(await fetchLyrics(track)).toBeNull();

    lyrics.failNext(500);
    await expect(fetchLyrics(track)).rejects.toThrow('Lyrics service returned 500');
    // The get finds nothing (404), then the search fails.
    lyrics.failNext(503, 1, '/api/search');
    await expect(fetchLyrics(track)).rejects.toThrow('Lyrics search returned 503');
  });
});

describe('rate limit', () => {
  const now = Date.UTC(2026, 0, 1, 12, 0, 0);

  it.each([
    ['a wait of 5 seconds', '5', 60_000],
    ['a wait of 120 seconds', '120', 120_000],
    ['an HTTP date two minutes ahead', new Date(now + 120_000).toUTCString(), 120_000],
    ['a date that cannot be read', 'soon', 60_000],
    // A cross-origin 429 shows no Retry-After unless the service exposes it.
    ['no header, or one not exposed to the page', null, 60_000],
  ])('%s blocks for %#', (_name, header, ms) => {
    expect(blockedUntil(header, now) - now).toBe(ms);
  });

  it('blocks every request after a 429 without sending it, until the time has passed', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now);
    await serve([{ trackName: 'Blue Song', artistName: 'Ada', plainLyrics: 'la' }]);
    lyrics.rateLimit({ retryAfter: '120' });
    const refused = fetchLyrics(track);
    await expect(refused).rejects.toBeInstanceOf(LyricsRateLimitError);
    await expect(refused).rejects.toMatchObject({ name: 'LyricsRateLimitError', message: RATE_LIMIT_MESSAGE });
    expect(lyricsBlockedUntilTime()).toBe(now + 120_000);

    vi.setSystemTime(now + 119_000);
    await expect(fetchLyrics(track)).rejects.toBeInstanceOf(LyricsRateLimitError);
    expect(lyrics.requests).toHaveLength(1);

    vi.setSystemTime(now + 120_000);
    expect((await fetchLyrics(track))?.plain).toBe('la');
  });
});

describe('synced lyrics', () => {
  it.each([
    ['a one-digit fraction', '[00:12.5]Hello', [{ time: 12.5, text: 'Hello' }]],
    ['a two-digit fraction', '[01:02.05]Hi', [{ time: 62.05, text: 'Hi' }]],
    ['no fraction, three-digit minutes', '[100:00]Late', [{ time: 6000, text: 'Late' }]],
    ['two tags on one line', '[00:10.00][00:02.00]Again', [{ time: 2, text: 'Again' }, { time: 10, text: 'Again' }]],
    ['a metadata tag and an empty tagged line', '[ar:Ada]\n[00:04.00]\n[00:05.00] Words ', [{ time: 5, text: 'Words' }]],
    ['carriage returns, out of order', '[00:09.00]B\r\n[00:03.00]A', [{ time: 3, text: 'A' }, { time: 9, text: 'B' }]],
    ['a line without a tag', 'Just text', []],
  ])('%s', (_name, text, lines) => {
    expect(parseSyncedLyrics(text)).toEqual(lines);
  });

  it.each([
    ['hundredths and thousandths', '[00:01.50]A\n[00:02.125]B', [{ time: 1.5, text: 'A' }, { time: 2.125, text: 'B' }]],
    ['file order kept', '[00:09.00]B\n[00:03.00]A', [{ time: 9, text: 'B' }, { time: 3, text: 'A' }]],
    ['only the strict tag counts', '[0:01.00]A\n[00:02]B\n[00:03.5]C\n[00:04.00] \n[00:05.00]E', [{ time: 5, text: 'E' }]],
  ])('the details parser: %s', (_name, text, lines) => {
    expect(parseDetailsLyrics(text)).toEqual(lines);
  });
});
