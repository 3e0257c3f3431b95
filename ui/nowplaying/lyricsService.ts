// The lyrics service client: its base address, the rate-limit rule every lyrics request goes
// through, the lookup with its search fallback, and the synced-lyrics parser.
import type { LyricLine } from '../persistence/settingsStore';

declare global {
  interface Window {
    /** Set only by the automation build's host, so tests reach local fakes. */
    __OXLE_TEST_OVERRIDES__?: { lyricsBase?: string };
  }
}

/** The public service. */
export const LRCLIB_BASE = 'https://lrclib.net';
export const LYRICS_TIMEOUT_MS = 12_000;
const MIN_BLOCK_MS = 60_000;

/** Reasons a running request is cancelled with. */
export const CANCEL_CHANGED = 'changed';
export const CANCEL_TIMEOUT = 'timeout';

export const RATE_LIMIT_MESSAGE = 'LRCLIB is limiting requests. Please wait a minute before retrying.';

export class LyricsRateLimitError extends Error {
  constructor() {
    super(RATE_LIMIT_MESSAGE);
    this.name = 'LyricsRateLimitError';
  }
}

export function lyricsBaseAddress(): string {
  const override = window.__OXLE_TEST_OVERRIDES__?.lyricsBase;
  return typeof override === 'string' && override !== '' ? override.replace(/\/+$/, '') : LRCLIB_BASE;
}

// One time for the whole interface: every panel respects one 429 answer.
let lyricsBlockedUntil = 0;

export function lyricsBlockedUntilTime(): number {
  return lyricsBlockedUntil;
}

/** Forgets a block (for tests). */
export function clearLyricsBlock(): void {
  lyricsBlockedUntil = 0;
}

/** When a 429 answer with this Retry-After value (null: none, or not exposed to the page) ends. */
export function blockedUntil(retryAfter: string | null, now: number): number {
  let until = now + MIN_BLOCK_MS;
  if (retryAfter !== null) {
    const text = retryAfter.trim();
    const seconds = text === '' ? NaN : Number(text);
    const asked = Number.isFinite(seconds) ? now + seconds * 1000 : Date.parse(text);
    if (Number.isFinite(asked)) until = Math.max(until, asked);
  }
  return until;
}

/** The only way lyrics are requested: refused without sending while the service asked us to wait. */
export async function lyricsRequest(address: string, signal?: AbortSignal): Promise<Response> {
  if (Date.now() < lyricsBlockedUntil) throw new LyricsRateLimitError();
  const response = await fetch(address, { signal });
  if (response.status === 429) {
    // A cross-origin answer shows Retry-After only when the service exposes it; unseen, it
    // counts as absent and the block lasts the minimum minute.
    lyricsBlockedUntil = blockedUntil(response.headers.get('Retry-After'), Date.now());
    throw new LyricsRateLimitError();
  }
  return response;
}

export interface LyricsTrack {
  title: string;
  artist?: string | null;
  album?: string | null;
  durationTicks?: number | null;
}

export interface LyricsResult {
  plain: string | null;
  synced: LyricLine[] | null;
  instrumental: boolean;
}

interface ServiceRecord {
  trackName?: unknown;
  artistName?: unknown;
  duration?: unknown;
  plainLyrics?: unknown;
  syncedLyrics?: unknown;
  instrumental?: unknown;
}

const filled = (value: unknown): value is string => typeof value === 'string' && value !== '';
const hasLyrics = (record: ServiceRecord | null): record is ServiceRecord =>
  !!record && (filled(record.plainLyrics) || filled(record.syncedLyrics) || record.instrumental === true);

/** Compatibility forms folded, lower case, every run of other than letters and digits one blank. */
export function normalizeLyricsText(text: unknown): string {
  return String(text ?? '')
    .normalize('NFKC')
    .toLocaleLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();
}

/** The best search result for the track: same title and artist, closest in duration. */
export function bestCandidate(records: unknown, track: LyricsTrack): ServiceRecord | null {
  const list: ServiceRecord[] = Array.isArray(records) ? records.filter((r) => typeof r === 'object' && r !== null) : [];
  const ticks = track.durationTicks;
  const duration = typeof ticks === 'number' && Number.isFinite(ticks) && ticks > 0 ? ticks / 1e7 : null;
  const title = normalizeLyricsText(track.title);
  const artist = normalizeLyricsText(track.artist);
  const distance = (record: ServiceRecord) =>
    duration === null || typeof record.duration !== 'number' ? 0 : Math.abs(record.duration - duration);
  const kept = list.filter(
    (record) =>
      normalizeLyricsText(record.trackName) === title &&
      normalizeLyricsText(record.artistName) === artist &&
      distance(record) <= 5 &&
      hasLyrics(record),
  );
  if (duration !== null) kept.sort((a, b) => distance(a) - distance(b));
  return kept[0] ?? null;
}

/** The track's lyrics, or null when the service has none. */
export async function fetchLyrics(track: LyricsTrack, signal?: AbortSignal): Promise<LyricsResult | null> {
  const base = lyricsBaseAddress();
  const query = new URLSearchParams({ artist_name: track.artist ?? '', track_name: track.title });
  if (track.album) query.set('album_name', track.album);
  const seconds = Math.round((track.durationTicks ?? 0) / 1e7);
  if (seconds !== 0 && seconds <= 3600) query.set('duration', String(seconds));

  const response = await lyricsRequest(`${base}/api/get?${query}`, signal);
  let record: ServiceRecord | null = null;
  if (response.ok) record = (await response.json()) as ServiceRecord;
  else if (response.status !== 404) throw new Error(`Lyrics service returned ${response.status}`);

  if (!hasLyrics(record)) {
    const search = new URLSearchParams({ artist_name: track.artist ?? '', track_name: track.title });
    const found = await lyricsRequest(`${base}/api/search?${search}`, signal);
    if (!found.ok) throw new Error(`Lyrics search returned ${found.status}`);
    record = bestCandidate(await found.json(), track);
  }
  if (!record) return null;
  return {
    plain: filled(record.plainLyrics) ? record.plainLyrics : null,
    synced: filled(record.syncedLyrics) ? parseSyncedLyrics(record.syncedLyrics) : null,
    instrumental: record.instrumental === true,
  };
}

const TIME_TAG = /\[(\d{1,3}):(\d{2})(?:\.(\d{1,3}))?\]/g;

/** Timed lines of LRC text, sorted by time; a line tagged twice gives two lines. */
export function parseSyncedLyrics(text: string): LyricLine[] {
  const lines: LyricLine[] = [];
  for (const line of text.split(/\r?\n/)) {
    const words = line.replace(/\[[^\]]*\]/g, '').trim();
    if (words === '') continue;
    for (const [, minutes, seconds, fraction] of line.matchAll(TIME_TAG)) {
      const time = Number(minutes) * 60 + Number(seconds) + (fraction ? Number(`0.${fraction}`) : 0);
      lines.push({ time, text: words });
    }
  }
  return lines.sort((a, b) => a.time - b.time);
}
