// The Now Playing page (route /media/now-playing): the current track on its disc, the transport
// and the track's lyrics.
import { CircleSlash, Disc3, Music, Pause, Play, Repeat, Repeat1, Shuffle, SkipBack, SkipForward, Volume2 } from 'lucide-react';
import { useState } from 'react';
import { useSettingsStore } from '../persistence/settingsStore';
import { trackSubtitle } from '../player/MiniPlayer';
import { usePlayerStore } from '../player/playerStore';
import type { RepeatMode } from '../player/session';
import { ToolMenuPortal } from '../shell/headerSlots';
import { ToolEmptyState } from '../worktools/toolShell';
import { Disc } from './Disc';
import { LyricsPanel } from './LyricsPanel';
import './NowPlaying.css';

const NEXT_REPEAT: Record<RepeatMode, RepeatMode> = { off: 'all', all: 'one', one: 'off' };

/** minutes:seconds with two-digit seconds. */
export function clockText(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export function NowPlaying() {
  const enabled = useSettingsStore((s) => s.enabledModules.includes('jellyfin'));
  const track = usePlayerStore((s) => s.currentTrack);
  const isPlaying = usePlayerStore((s) => s.isPlaying);
  const currentTime = usePlayerStore((s) => s.currentTime);
  const duration = usePlayerStore((s) => s.duration);
  const volume = usePlayerStore((s) => s.volume);
  const repeatMode = usePlayerStore((s) => s.repeatMode);
  const shuffle = usePlayerStore((s) => s.shuffle);
  const error = usePlayerStore((s) => s.error);
  const [sleeve, setSleeve] = useState(false);
  const player = usePlayerStore.getState;

  if (!enabled) {
    return (
      <div className="now-playing-empty">
        <ToolEmptyState icon={CircleSlash} title="Media is disabled" description="Enable it in Settings → General." />
      </div>
    );
  }
  if (!track) {
    return (
      <div className="now-playing-empty">
        <ToolEmptyState icon={Music} title="Nothing playing" description="Choose a track in Media to start listening." />
      </div>
    );
  }

  const trackKey = JSON.stringify([track.id, track.source ?? null]);
  const subtitle = trackSubtitle(track, null) + (track.album ? ` · ${track.album}` : '');
  const toggle = () => player().setIsPlaying(!isPlaying);

  return (
    <div className="now-playing">
      <ToolMenuPortal>
        <button type="button" className="tool-menu-row" onClick={() => setSleeve(!sleeve)}>
          <Disc3 size={16} aria-hidden /> {sleeve ? 'Show spinning disc' : 'Show album sleeve'}
        </button>
      </ToolMenuPortal>
      {error && (
        <p className="now-playing-error" role="alert">
          {error}
        </p>
      )}
      <div className="now-playing-main">
        <div className="now-playing-deck">
          <Disc
            title={track.title}
            coverUrl={track.coverUrl}
            trackKey={trackKey}
            isPlaying={isPlaying}
            currentTime={currentTime}
            duration={duration}
            sleeve={sleeve}
            onToggle={toggle}
            onSeek={(seconds) => player().requestSeek(seconds)}
          />
          <div className="now-playing-text">
            <h2 className="now-playing-title">{track.title}</h2>
            <p className="now-playing-subtitle">{subtitle}</p>
          </div>
          <div className="now-playing-transport">
            <button type="button" className="np-button" aria-label="Shuffle" title="Shuffle" aria-pressed={shuffle} onClick={() => player().setShuffle(!shuffle)}>
              <Shuffle size={18} aria-hidden />
            </button>
            <button type="button" className="np-button" aria-label="Previous" title="Previous" onClick={() => player().playPrev()}>
              <SkipBack size={20} aria-hidden />
            </button>
            <button type="button" className="np-button np-play" aria-label={isPlaying ? 'Pause' : 'Play'} title={isPlaying ? 'Pause' : 'Play'} onClick={toggle}>
              {isPlaying ? <Pause size={22} aria-hidden /> : <Play size={22} aria-hidden />}
            </button>
            <button type="button" className="np-button" aria-label="Next" title="Next" onClick={() => player().playNext()}>
              <SkipForward size={20} aria-hidden />
            </button>
            <button
              type="button"
              className="np-button"
              aria-label={`Repeat: ${repeatMode}`}
              title={`Repeat: ${repeatMode}`}
              aria-pressed={repeatMode !== 'off'}
              onClick={() => player().setRepeat(NEXT_REPEAT[repeatMode])}
            >
              {repeatMode === 'one' ? <Repeat1 size={18} aria-hidden /> : <Repeat size={18} aria-hidden />}
            </button>
          </div>
          <div className="now-playing-position">
            <input
              type="range"
              aria-label="Playback position"
              min={0}
              max={duration > 0 ? duration : 1}
              step={0.1}
              value={Math.min(currentTime, duration > 0 ? duration : 1)}
              onChange={(event) => player().requestSeek(Number(event.target.value))}
            />
            <span className="now-playing-clock">
              {clockText(currentTime)} / {clockText(duration)}
            </span>
          </div>
          <label className="now-playing-volume">
            <Volume2 size={16} aria-hidden />
            <input
              type="range"
              aria-label="Volume"
              min={0}
              max={1}
              step={0.01}
              value={volume}
              onChange={(event) => player().setVolume(Number(event.target.value))}
            />
          </label>
        </div>
        <LyricsPanel track={track} />
      </div>
    </div>
  );
}
