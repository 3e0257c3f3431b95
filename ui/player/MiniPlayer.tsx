import { Disc3, Music, Pause, Play, SkipBack, SkipForward } from 'lucide-react';
import { useRef, useState, type KeyboardEvent } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import type { PlayerItem } from './mediaSource';
import { usePlayerStore } from './playerStore';
import './MiniPlayer.css';

const NOW_PLAYING = '/media/now-playing';
const RING_RADIUS = 20;
const RING_LENGTH = 2 * Math.PI * RING_RADIUS;

/** The line under the title: an error, else the artist, else where the track comes from. */
export function trackSubtitle(item: PlayerItem, error: string | null): string {
  if (error) return error;
  if (item.artist) return item.artist;
  return item.source?.kind === 'local' ? 'Local music' : 'Server music';
}

/** The player in the frame's bottom row. */
export function MiniPlayer() {
  const enabled = useSettingsStore((s) => s.enabledModules.includes('jellyfin'));
  const track = usePlayerStore((s) => s.currentTrack);
  const { pathname } = useLocation();
  if (!enabled || !track || pathname === NOW_PLAYING) return null;
  return <MiniPlayerView track={track} />;
}

function MiniPlayerView({ track }: { track: PlayerItem }) {
  const isPlaying = usePlayerStore((s) => s.isPlaying);
  const currentTime = usePlayerStore((s) => s.currentTime);
  const duration = usePlayerStore((s) => s.duration);
  const error = usePlayerStore((s) => s.error);
  const navigate = useNavigate();
  const [expanded, setExpanded] = useState(false);
  const toggleRef = useRef<HTMLButtonElement>(null);

  const elapsed = duration > 0 ? Math.min(1, Math.max(0, currentTime / duration)) : 0;
  const action = expanded ? 'Collapse' : 'Expand';
  const player = usePlayerStore.getState;

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape' || !expanded) return;
    event.stopPropagation();
    setExpanded(false);
    toggleRef.current?.focus();
  };

  return (
    <section className={expanded ? 'mini-player expanded' : 'mini-player'} aria-label="Music player" onKeyDown={onKeyDown}>
      <button
        ref={toggleRef}
        type="button"
        className="mini-player-toggle"
        aria-label={`${action} player: ${track.title}`}
        aria-expanded={expanded}
        title={`${track.title} — ${action} player`}
        onClick={() => setExpanded(!expanded)}
      >
        <svg className="mini-player-ring" viewBox="0 0 44 44" aria-hidden="true">
          <circle className="mini-player-ring-track" cx="22" cy="22" r={RING_RADIUS} />
          <circle
            className="mini-player-ring-progress"
            cx="22"
            cy="22"
            r={RING_RADIUS}
            strokeDasharray={RING_LENGTH}
            strokeDashoffset={RING_LENGTH * (1 - elapsed)}
            data-elapsed={elapsed}
          />
        </svg>
        <span className={isPlaying ? 'mini-player-disc spinning' : 'mini-player-disc'}>
          {track.coverUrl ? <img src={track.coverUrl} alt="" draggable={false} /> : <Music size={16} aria-hidden />}
        </span>
      </button>
      {expanded && (
        <>
          <div className="mini-player-text">
            <span className="mini-player-title">{track.title}</span>
            <span className={error ? 'mini-player-subtitle error' : 'mini-player-subtitle'}>{trackSubtitle(track, error)}</span>
          </div>
          <div className="mini-player-buttons">
            <button type="button" className="mini-player-button mini-player-previous" aria-label="Previous track" title="Previous" onClick={() => player().playPrev()}>
              <SkipBack size={16} aria-hidden />
            </button>
            <button
              type="button"
              className="mini-player-button"
              aria-label={isPlaying ? 'Pause' : 'Play'}
              title={isPlaying ? 'Pause' : 'Play'}
              onClick={() => player().setIsPlaying(!isPlaying)}
            >
              {isPlaying ? <Pause size={16} aria-hidden /> : <Play size={16} aria-hidden />}
            </button>
            <button type="button" className="mini-player-button" aria-label="Next track" title="Next" onClick={() => player().playNext()}>
              <SkipForward size={16} aria-hidden />
            </button>
            <button type="button" className="mini-player-button" aria-label="Open Now Playing" title="Open Now Playing" onClick={() => navigate(NOW_PLAYING)}>
              <Disc3 size={16} aria-hidden />
            </button>
          </div>
        </>
      )}
    </section>
  );
}
