// Synced lyrics that follow the player line by line and word by word. One animation-frame loop
// keeps its own clock and writes element styles directly, so playback never re-renders the list.
import { useEffect, useRef } from 'react';
import type { LyricLine } from '../persistence/settingsStore';
import { usePlayerStore } from '../player/playerStore';

/** How far the loop's clock may drift from the player before it is set to the player's position. */
const MAX_DRIFT_S = 0.3;
/** The last line counts as lasting this long. */
const LAST_LINE_S = 4;
/** Hand scrolling pauses the automatic scroll for this long. */
const MANUAL_SCROLL_MS = 1500;

/** The line whose time has come and whose successor's has not; -1 before the first. */
export function activeLineIndex(lines: readonly LyricLine[], clock: number): number {
  let index = -1;
  for (let i = 0; i < lines.length && lines[i].time <= clock; i++) index = i;
  return index;
}

/** How far the active line is sung, 0..1. */
export function lineProgress(lines: readonly LyricLine[], index: number, clock: number): number {
  const start = lines[index].time;
  const next = index + 1 < lines.length ? lines[index + 1].time : start + LAST_LINE_S;
  const span = next - start;
  const progress = span > 0 ? (clock - start) / span : 1;
  return Math.min(1, Math.max(0, progress));
}

export interface SyncedLyricsProps {
  lines: readonly LyricLine[];
  /** Follow the player's position; otherwise the lines stand still, none sung. */
  follow: boolean;
  onSeek(time: number): void;
  /** The details page draws sung words white with a glow. */
  variant?: 'now-playing' | 'details';
}

function styleRow(row: HTMLElement, state: 'sung' | 'upcoming') {
  row.dataset.state = state;
  row.style.opacity = state === 'sung' ? '1' : '';
  row.style.filter = state === 'sung' ? 'none' : '';
  row.style.transform = '';
  for (const word of row.querySelectorAll<HTMLElement>('.lyric-word')) {
    word.dataset.sung = String(state === 'sung');
    word.style.opacity = state === 'sung' ? '1' : '0.7';
  }
}

/** Remount (a new `key`) when new lyrics arrive or the track changes: every style starts afresh. */
export function SyncedLyrics({ lines, follow, onSeek, variant = 'now-playing' }: SyncedLyricsProps) {
  const viewport = useRef<HTMLDivElement>(null);
  const spacer = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const el = viewport.current;
    if (!el) return;
    el.scrollTop = 0;
    const rows = [...el.querySelectorAll<HTMLElement>('.lyric-row')];
    for (const row of rows) styleRow(row, 'upcoming');
    if (!follow) return;

    let manualAt = -Infinity;
    const manual = () => {
      manualAt = performance.now();
    };
    const events = ['wheel', 'touchmove', 'mousedown', 'keydown'] as const;
    for (const name of events) el.addEventListener(name, manual, { passive: true });

    let clock = usePlayerStore.getState().currentTime;
    let last = performance.now();
    let active = -1;
    let frame = 0;
    const centre = (row: HTMLElement) => row.offsetTop + row.offsetHeight / 2;

    const tick = (now: number) => {
      const { currentTime, isPlaying } = usePlayerStore.getState();
      if (isPlaying) clock += Math.max(0, now - last) / 1000;
      last = now;
      if (!isPlaying || Math.abs(clock - currentTime) > MAX_DRIFT_S) clock = currentTime;

      const index = activeLineIndex(lines, clock);
      if (index !== active) {
        rows.forEach((row, i) => styleRow(row, i < index ? 'sung' : 'upcoming'));
        active = index;
      }
      const half = `${el.clientHeight / 2}px`;
      if (spacer.current && spacer.current.style.height !== half) spacer.current.style.height = half;
      if (index >= 0 && rows[index]) {
        const row = rows[index];
        const progress = lineProgress(lines, index, clock);
        row.dataset.state = 'active';
        row.style.opacity = '1';
        row.style.filter = 'none';
        row.style.transform = 'translateX(10px) scale(1.02)';
        const words = [...row.querySelectorAll<HTMLElement>('.lyric-word')];
        const sung = Math.min(Math.floor(progress * words.length), words.length - 1);
        words.forEach((word, i) => {
          word.dataset.sung = String(i <= sung);
          word.style.opacity = i <= sung ? '1' : '0.5';
        });
        if (now - manualAt > MANUAL_SCROLL_MS) {
          const next = rows[index + 1] ?? row;
          const target = centre(row) + (centre(next) - centre(row)) * progress;
          el.scrollTop = target - el.clientHeight / 2;
        }
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => {
      cancelAnimationFrame(frame);
      for (const name of events) el.removeEventListener(name, manual);
    };
  }, [lines, follow]);

  return (
    <div className={`synced-lyrics ${variant}`} ref={viewport}>
      {lines.map((line, i) => (
        <button key={i} type="button" className="lyric-row" onClick={() => onSeek(line.time)}>
          {line.text
            .split(/\s+/)
            .filter(Boolean)
            .map((word, w) => (
              <span key={w} className="lyric-word">
                {word}{' '}
              </span>
            ))}
        </button>
      ))}
      <div className="synced-lyrics-end" ref={spacer} aria-hidden />
    </div>
  );
}
