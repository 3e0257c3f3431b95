// The lyrics area of a server audio item's details page. It shows the cached lyrics of the item
// at once, else asks the lyrics service once, and follows the player while the item is playing.
import { useEffect, useState } from 'react';
import { useSettingsStore, type CachedLyrics } from '../persistence/settingsStore';
import { usePlayerStore } from '../player/playerStore';
import { fetchDetailsLyrics, type DetailsLyricsItem } from './detailsLyrics';
import { CANCEL_CHANGED, CANCEL_TIMEOUT, LYRICS_TIMEOUT_MS } from './lyricsService';
import { SyncedLyrics } from './SyncedLyrics';
import './NowPlaying.css';
import './DetailsLyrics.css';

const CREDIT_FADE_MS = 10_000;

export interface DetailsLyricsProps {
  /** The server audio item as the details page loaded it. */
  item: DetailsLyricsItem;
  /** Whether this item is the player's current track: only then do the lyrics follow playback. */
  isCurrentTrack: boolean;
}

interface Shown extends CachedLyrics {
  cached: boolean;
}

export function DetailsLyrics({ item, isCurrentTrack }: DetailsLyricsProps) {
  const [shown, setShown] = useState<Shown | null>(null);
  const [loading, setLoading] = useState(true);
  const [faded, setFaded] = useState(false);
  const { Id, Name, AlbumArtist, Album, RunTimeTicks } = item;

  useEffect(() => {
    setShown(null);
    setLoading(true);
    const cached = useSettingsStore.getState().lyricsCache[Id];
    if (cached) {
      setShown({ ...cached, cached: true });
      setLoading(false);
      return;
    }
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(CANCEL_TIMEOUT), LYRICS_TIMEOUT_MS);
    void fetchDetailsLyrics({ Id, Name, AlbumArtist, Album, RunTimeTicks }, controller.signal)
      .then((found) => {
        if (controller.signal.aborted || !found) return;
        useSettingsStore.getState().setCachedLyrics(Id, found.plain, found.synced);
        setShown({ ...found, cached: false });
      })
      .catch((error) => {
        if (controller.signal.reason !== CANCEL_CHANGED) console.warn('Lyrics lookup failed:', error instanceof Error ? error.message : error);
      })
      .finally(() => {
        clearTimeout(timer);
        if (controller.signal.reason !== CANCEL_CHANGED) setLoading(false);
      });
    return () => {
      clearTimeout(timer);
      controller.abort(CANCEL_CHANGED);
    };
  }, [Id, Name, AlbumArtist, Album, RunTimeTicks]);

  const hasLyrics = !!shown && ((shown.synced?.length ?? 0) > 0 || !!shown.plain);
  useEffect(() => {
    setFaded(false);
    if (!hasLyrics) return;
    const timer = setTimeout(() => setFaded(true), CREDIT_FADE_MS);
    return () => clearTimeout(timer);
  }, [hasLyrics, shown]);

  const seek = (time: number) => {
    if (isCurrentTrack) usePlayerStore.getState().requestSeek(time);
  };

  if (!hasLyrics) {
    return (
      <div className="details-lyrics empty" aria-busy={loading}>
        <div className="details-lyrics-wave" aria-hidden>
          {[0, 1, 2, 3, 4].map((bar) => (
            <span key={bar} />
          ))}
        </div>
        {!loading && <p className="details-lyrics-none">No lyrics found</p>}
      </div>
    );
  }
  return (
    <div className="details-lyrics">
      {shown.synced?.length ? (
        <SyncedLyrics key={`${Id}:${shown.cached}`} lines={shown.synced} follow={isCurrentTrack} onSeek={seek} variant="details" />
      ) : (
        <p className="lyrics-plain">{shown.plain}</p>
      )}
      <div className={faded ? 'details-lyrics-credit faded' : 'details-lyrics-credit'}>
        <span>Lyrics provided by LRCLib</span>
        {shown.cached && <span className="details-lyrics-badge">CACHED</span>}
      </div>
    </div>
  );
}
