// The record disc of the Now Playing page: turn it to seek, tap it to play or pause.
import { Music } from 'lucide-react';
import { useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { angleAround, classifyGesture, seekTarget, wrapAngle, type GestureKind, type Point } from './discGesture';

const KEY_SEEK_S = 5;

interface Gesture {
  pointerId: number;
  trackKey: string;
  centre: Point;
  start: Point;
  previous: Point;
  startAngle: number;
  previousAngle: number;
  turned: number;
  startMs: number;
  durationMs: number;
  kind: GestureKind;
}

export interface DiscProps {
  title: string;
  coverUrl?: string | null;
  /** Identifies the track, so a gesture that outlives its track does not seek the next one. */
  trackKey: string;
  isPlaying: boolean;
  /** Seconds. */
  currentTime: number;
  duration: number;
  /** Album-sleeve mode: no spinning, no turning, no spindle. */
  sleeve: boolean;
  onToggle(): void;
  onSeek(seconds: number): void;
}

export function Disc({ title, coverUrl, trackKey, isPlaying, currentTime, duration, sleeve, onToggle, onSeek }: DiscProps) {
  const gesture = useRef<Gesture | null>(null);
  const [turn, setTurn] = useState(0);
  const latestTrack = useRef(trackKey);
  latestTrack.current = trackKey;

  const pointAt = (event: PointerEvent) => ({ x: event.clientX, y: event.clientY });

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || gesture.current) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const box = event.currentTarget.getBoundingClientRect();
    const centre = { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    const start = pointAt(event);
    const angle = angleAround(centre, start);
    gesture.current = {
      pointerId: event.pointerId,
      trackKey,
      centre,
      start,
      previous: start,
      startAngle: angle,
      previousAngle: angle,
      turned: 0,
      startMs: currentTime * 1000,
      durationMs: duration * 1000,
      kind: 'pending',
    };
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const g = gesture.current;
    if (!g || g.pointerId !== event.pointerId) return;
    const point = pointAt(event);
    const angle = angleAround(g.centre, point);
    g.turned += wrapAngle(angle - g.previousAngle);
    g.previousAngle = angle;
    g.previous = point;
    if (g.kind === 'pending') g.kind = classifyGesture(g.centre, g.start, point);
    if (g.kind === 'seek' && !sleeve) setTurn(g.turned);
  };

  const end = () => {
    gesture.current = null;
    setTurn(0);
  };

  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    const g = gesture.current;
    if (!g || g.pointerId !== event.pointerId) return;
    end();
    if (g.kind === 'pending') onToggle();
    else if (g.kind === 'seek' && g.trackKey === latestTrack.current && Number.isFinite(g.durationMs) && g.durationMs > 0) {
      onSeek(seekTarget(g.startMs, g.turned, g.durationMs) / 1000);
    }
  };

  const onPointerCancel = (event: PointerEvent<HTMLDivElement>) => {
    if (gesture.current?.pointerId === event.pointerId) end();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const clamp = (s: number) => Math.min(Math.max(0, s), Math.max(0, duration));
    if (event.key === ' ' || event.key === 'Enter') onToggle();
    else if (event.key === 'ArrowRight') onSeek(clamp(currentTime + KEY_SEEK_S));
    else if (event.key === 'ArrowLeft') onSeek(clamp(currentTime - KEY_SEEK_S));
    else return;
    event.preventDefault();
  };

  const max = Math.round(duration);
  const classes = ['disc', sleeve ? 'sleeve' : '', isPlaying && !sleeve ? 'spinning' : ''].filter(Boolean).join(' ');
  return (
    <div
      className={classes}
      role="slider"
      tabIndex={0}
      aria-label={`${title}. Drag around the disc to seek; press Space to play or pause.`}
      aria-valuemin={0}
      aria-valuemax={max}
      aria-valuenow={Math.min(max, Math.max(0, Math.round(currentTime)))}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
      onKeyDown={onKeyDown}
    >
      <div className="disc-turn" style={turn ? { transform: `rotate(${turn}rad)` } : undefined}>
        <div className="disc-art">
          {coverUrl ? <img src={coverUrl} alt="" draggable={false} /> : <Music size={56} aria-hidden />}
        </div>
      </div>
      {!sleeve && <div className="disc-spindle" aria-hidden />}
    </div>
  );
}
