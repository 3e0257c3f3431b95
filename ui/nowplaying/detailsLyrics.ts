// The lyrics of a server audio item on its details page: one direct lookup with all four fields,
// through the same rate-limit rule and time-out as the Now Playing page.
import type { CachedLyrics, LyricLine } from '../persistence/settingsStore';
import { lyricsBaseAddress, lyricsRequest } from './lyricsService';

/** The fields of a server audio item that the lookup uses. */
export interface DetailsLyricsItem {
  Id: string;
  Name?: string | null;
  AlbumArtist?: string | null;
  Album?: string | null;
  RunTimeTicks?: number | null;
}

const DETAILS_TAG = /\[(\d{2}):(\d{2})\.(\d{2,3})\]/;

/** Lines with one [mm:ss.xx] or [mm:ss.xxx] tag each, in file order; untagged or empty lines go. */
export function parseDetailsLyrics(text: string): LyricLine[] {
  const lines: LyricLine[] = [];
  for (const line of text.split(/\r?\n/)) {
    const match = DETAILS_TAG.exec(line);
    if (!match) continue;
    const words = line.replace(match[0], '').trim();
    if (words === '') continue;
    lines.push({ time: Number(match[1]) * 60 + Number(match[2]) + Number(`0.${match[3]}`), text: words });
  }
  return lines;
}

/**
 * The lyrics to show and cache for `item`: synced lines when there are any, else the plain text.
 * Null when the service answered anything but success; request failures reject.
 */
export async function fetchDetailsLyrics(item: DetailsLyricsItem, signal?: AbortSignal): Promise<CachedLyrics | null> {
  const ticks = item.RunTimeTicks;
  const query = new URLSearchParams({
    artist_name: item.AlbumArtist ?? '',
    track_name: item.Name ?? '',
    album_name: item.Album ?? '',
    duration: typeof ticks === 'number' && Number.isFinite(ticks) && ticks > 0 ? String(Math.round(ticks / 1e7)) : '',
  });
  const response = await lyricsRequest(`${lyricsBaseAddress()}/api/get?${query}`, signal);
  if (!response.ok) {
    console.warn(`Lyrics service returned ${response.status}`);
    return null;
  }
  const record = (await response.json()) as { plainLyrics?: unknown; syncedLyrics?: unknown } | null;
  const synced = typeof record?.syncedLyrics === 'string' ? parseDetailsLyrics(record.syncedLyrics) : [];
  const plain = typeof record?.plainLyrics === 'string' && record.plainLyrics !== '' ? record.plainLyrics : null;
  return synced.length > 0 ? { plain: null, synced } : { plain, synced: null };
}
