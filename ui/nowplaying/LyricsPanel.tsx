// The lyrics panel of the Now Playing page: finds the current track's lyrics (the cache first),
// shows them synced or plain, and says plainly why there are none.
import { RotateCw } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useSettingsStore, type CachedLyrics, type LyricLine } from '../persistence/settingsStore';
import type { PlayerItem } from '../player/mediaSource';
import { usePlayerStore } from '../player/playerStore';
import { matchSearch, useViewQuery } from '../worktools/viewQuery';
import {
  CANCEL_CHANGED,
  CANCEL_TIMEOUT,
  LYRICS_TIMEOUT_MS,
  LyricsRateLimitError,
  fetchLyrics,
} from './lyricsService';
import { SyncedLyrics } from './SyncedLyrics';

export type LyricsStatus = 'loading' | 'metadata' | 'ready' | 'missing' | 'instrumental' | 'error';

export const LYRICS_TIMED_OUT = 'Lyrics request timed out. Please retry.';
export const LYRICS_UNREACHABLE = 'Could not reach LRCLIB. Please retry later.';

const STATUS_TEXT: Record<Exclude<LyricsStatus, 'ready' | 'error'>, string> = {
  loading: 'Finding lyrics…',
  missing: 'No matching lyrics found for this recording.',
  metadata: 'Artist and title metadata are needed to find lyrics.',
  instrumental: 'Instrumental · no lyrics.',
};

/** The cache key of a track on this page. */
export function lyricsCacheKey(track: PlayerItem): string {
  return `lyrics:${JSON.stringify([track.title, track.artist ?? null, track.album ?? null, track.durationTicks ?? null])}`;
}

const usable = (entry: CachedLyrics | undefined): entry is CachedLyrics =>
  !!entry && ((typeof entry.plain === 'string' && entry.plain !== '') || (entry.synced?.length ?? 0) > 0);

interface Shown {
  plain: string | null;
  synced: LyricLine[] | null;
  cached: boolean;
  /** New for every arrival, so the synced view starts afresh. */
  version: number;
}

let arrivals = 0;

const seek = (time: number) => usePlayerStore.getState().requestSeek(time);

function FilteredLyrics({ shown, query }: { shown: Shown; query: string }) {
  const synced = shown.synced?.filter((line) => matchSearch(query, line.text)) ?? [];
  const plain = shown.synced ? [] : (shown.plain ?? '').split(/\r?\n/).filter((line) => line.trim() && matchSearch(query, line));
  if (synced.length === 0 && plain.length === 0) return <p className="lyrics-status">No matching lyrics.</p>;
  return (
    <ul className="lyrics-matches">
      {synced.map((line, i) => (
        <li key={`s${i}`}>
          <button type="button" className="lyric-row" onClick={() => seek(line.time)}>
            {line.text}
          </button>
        </li>
      ))}
      {plain.map((line, i) => (
        <li key={`p${i}`}>{line}</li>
      ))}
    </ul>
  );
}

export function LyricsPanel({ track }: { track: PlayerItem }) {
  const query = useViewQuery();
  const [status, setStatus] = useState<LyricsStatus>('loading');
  const [shown, setShown] = useState<Shown | null>(null);
  const [error, setError] = useState('');
  // A retry belongs to the track it was pressed for; another track uses the cache again.
  const [retry, setRetry] = useState({ identity: '', count: 0 });
  const serverItemId = track.source?.kind === 'server' ? track.source.itemId : null;
  const { title, artist, album, durationTicks } = track;
  const identity = JSON.stringify([track.id, track.source ?? null]);

  useEffect(() => {
    setStatus('loading');
    setShown(null);
    setError('');
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(CANCEL_TIMEOUT), LYRICS_TIMEOUT_MS);
    const done = () => clearTimeout(timer);
    const cancel = () => {
      done();
      controller.abort(CANCEL_CHANGED);
    };

    if (!artist || !title) {
      done();
      setStatus('metadata');
      return cancel;
    }
    const entry = { title, artist, album, durationTicks };
    const key = lyricsCacheKey({ ...entry, id: '' });
    if (retry.identity !== identity) {
      const cache = useSettingsStore.getState().lyricsCache;
      const hit = [cache[key], serverItemId ? cache[serverItemId] : undefined].find(usable);
      if (hit) {
        done();
        setShown({ plain: hit.plain, synced: hit.synced?.length ? hit.synced : null, cached: true, version: ++arrivals });
        setStatus('ready');
        return cancel;
      }
    }

    void (async () => {
      try {
        const result = await fetchLyrics(entry, controller.signal);
        if (controller.signal.aborted) throw controller.signal.reason;
        const synced = result?.synced?.length ? result.synced : null;
        if (result?.instrumental) setStatus('instrumental');
        else if (result && (result.plain || synced)) {
          setShown({ plain: result.plain, synced, cached: false, version: ++arrivals });
          setStatus('ready');
          useSettingsStore.getState().setCachedLyrics(key, result.plain, synced);
        } else setStatus('missing');
      } catch (failure) {
        const reason = controller.signal.aborted ? controller.signal.reason : null;
        if (reason === CANCEL_CHANGED) return;
        setError(
          failure instanceof LyricsRateLimitError
            ? failure.message
            : reason === CANCEL_TIMEOUT
              ? LYRICS_TIMED_OUT
              : LYRICS_UNREACHABLE,
        );
        setStatus('error');
      } finally {
        done();
      }
    })();
    return cancel;
    // The run restarts for another track, changed details, or a retry.
  }, [identity, title, artist, album, durationTicks, serverItemId, retry]);

  const ready = status === 'ready' && shown;
  return (
    <section className="lyrics-panel" aria-labelledby="lyrics-heading">
      <header className="lyrics-panel-head">
        <h2 id="lyrics-heading">Lyrics</h2>
        <button
          type="button"
          className="lyrics-retry"
          aria-label="Retry lyrics"
          title="Retry lyrics"
          disabled={status === 'loading'}
          onClick={() => setRetry(({ count }) => ({ identity, count: count + 1 }))}
        >
          <RotateCw size={15} aria-hidden />
        </button>
      </header>
      <div className="lyrics-body">
        {ready && query !== '' ? (
          <FilteredLyrics shown={shown} query={query} />
        ) : ready && shown.synced ? (
          <SyncedLyrics key={`${identity}:${shown.version}`} lines={shown.synced} follow onSeek={seek} />
        ) : ready ? (
          <p className="lyrics-plain">{shown.plain}</p>
        ) : null}
        {status === 'error' ? (
          <p className="lyrics-status error" role="alert">
            {error}
          </p>
        ) : status !== 'ready' ? (
          <p className="lyrics-status">{STATUS_TEXT[status]}</p>
        ) : null}
      </div>
      <footer className="lyrics-credit">
        Lyrics by LRCLIB{ready && shown.cached ? ' · Cached' : ''}
      </footer>
    </section>
  );
}
