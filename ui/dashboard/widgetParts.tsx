// Pieces the widgets share: a clock renewed on an interval, the carousel of the team widgets, the
// picture or first letter of a person, and the widget's heading and footer.

import { ChevronLeft, ChevronRight } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { displayablePicture } from '../teams/teamsModel';
import { firstLetter } from './teamModel';

/** The current time, renewed every `intervalMs`. */
export function useNow(intervalMs = 1000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return now;
}

export const CAROUSEL_STEP_MS = 5000;

export interface Carousel {
  index: number;
  previous(): void;
  next(): void;
  /** Handlers for the widget: the automatic advance pauses under the pointer. */
  hover: { onPointerEnter(): void; onPointerLeave(): void };
}

/**
 * One of `count` cards at a time, advancing every 5 seconds while there is more than one and the
 * pointer is not over the widget; using the pager stops the advance until the pointer leaves.
 */
export function useCarousel(count: number): Carousel {
  const [index, setIndex] = useState(0);
  const [hovered, setHovered] = useState(false);
  const [held, setHeld] = useState(false);
  const running = count > 1 && !hovered && !held;

  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setIndex((i) => (i + 1) % count), CAROUSEL_STEP_MS);
    return () => clearInterval(timer);
  }, [running, count]);

  const step = (by: number) => {
    setHeld(true);
    setIndex((i) => (((i + by) % count) + count) % count);
  };

  return {
    index: count === 0 ? 0 : index % count,
    previous: () => count > 0 && step(-1),
    next: () => count > 0 && step(1),
    hover: {
      onPointerEnter: () => setHovered(true),
      onPointerLeave: () => {
        setHovered(false);
        setHeld(false);
      },
    },
  };
}

export interface CarouselPagerProps {
  carousel: Carousel;
  count: number;
  previousLabel: string;
  nextLabel: string;
}

export function CarouselPager({ carousel, count, previousLabel, nextLabel }: CarouselPagerProps) {
  if (count < 2) return null;
  return (
    <div className="dash-pager">
      <button type="button" className="oxle-icon-button dash-icon-button" aria-label={previousLabel} onClick={carousel.previous}>
        <ChevronLeft size={14} aria-hidden />
      </button>
      <span className="dash-pager-count">
        {carousel.index + 1} / {count}
      </span>
      <button type="button" className="oxle-icon-button dash-icon-button" aria-label={nextLabel} onClick={carousel.next}>
        <ChevronRight size={14} aria-hidden />
      </button>
    </div>
  );
}

/** The member's picture when it may be shown and loads, else the first letter of the name. */
export function Avatar({ name, picture, size = 28 }: { name: string; picture?: string; size?: number }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [picture]);
  const style = { width: size, height: size, fontSize: Math.round(size * 0.42) };
  const shown = displayablePicture(picture);
  if (shown && !failed) {
    return <img className="dash-avatar" style={style} src={shown} alt="" onError={() => setFailed(true)} />;
  }
  return (
    <span className="dash-avatar dash-avatar-letter" style={style} aria-hidden>
      {firstLetter(name)}
    </span>
  );
}

export function WidgetHeading({ children, actions }: { children: ReactNode; actions?: ReactNode }) {
  return (
    <div className="dash-widget-head">
      <h2 className="dash-widget-title">{children}</h2>
      {actions}
    </div>
  );
}

export function WidgetFooter({ to, children }: { to: string; children: ReactNode }) {
  const navigate = useNavigate();
  return (
    <div className="dash-widget-foot">
      <button type="button" className="dash-link-button" onClick={() => navigate(to)}>
        {children}
      </button>
    </div>
  );
}
