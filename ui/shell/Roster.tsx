import { ChevronLeft, ChevronRight } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type DragEvent,
  type MouseEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { ModuleCycleButton } from './ModuleCycleButton';
import './Roster.css';

export interface RosterItem {
  id: string;
  label: string;
  color: string;
  icon: ReactNode;
  active: boolean;
  onClick(): void;
  onContextMenu?(event: MouseEvent<HTMLButtonElement>): void;
}

export interface RosterProps {
  title: string;
  items: RosterItem[];
  onReorder?(ids: string[], draggedId: string, targetId: string): void;
}

const STEP = 160;
const HOVER_SPEED = 5;

/** Speed per animation frame while the pointer is at `x` in a list `width` wide. */
export function edgeSpeed(x: number, width: number): number {
  const zone = Math.min(60, width / 5);
  if (x < zone) return -HOVER_SPEED * (1 - x / zone);
  if (x > width - zone) return HOVER_SPEED * (1 - (width - x) / zone);
  return 0;
}

/** The id list after moving `dragged` to the index of `target`. */
export function reorderIds(ids: readonly string[], dragged: string, target: string): string[] {
  const targetIndex = ids.indexOf(target);
  const next = ids.filter((id) => id !== dragged);
  next.splice(targetIndex, 0, dragged);
  return next;
}

// One animation-frame loop scrolls the list while a speed is set (edge zones, overflow hover).
function useFrameScroll(list: RefObject<HTMLDivElement | null>) {
  const speed = useRef(0);
  const frame = useRef<number | null>(null);
  const tick = useCallback(() => {
    const el = list.current;
    if (!el || speed.current === 0) {
      frame.current = null;
      return;
    }
    el.scrollLeft += speed.current;
    frame.current = requestAnimationFrame(tick);
  }, [list]);
  const setSpeed = useCallback(
    (value: number) => {
      speed.current = value;
      if (value !== 0 && frame.current === null) frame.current = requestAnimationFrame(tick);
    },
    [tick],
  );
  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    },
    [],
  );
  return setSpeed;
}

export function Roster({ title, items, onReorder }: RosterProps) {
  const listRef = useRef<HTMLDivElement>(null);
  const [overflow, setOverflow] = useState({ left: false, right: false });
  const setSpeed = useFrameScroll(listRef);

  const measure = useCallback(() => {
    const el = listRef.current;
    if (!el) return;
    const left = el.scrollLeft > 1;
    const right = el.scrollLeft + el.clientWidth < el.scrollWidth - 1;
    setOverflow((was) => (was.left === left && was.right === right ? was : { left, right }));
  }, []);

  const ids = items.map((item) => item.id).join('\n');
  const activeId = items.find((item) => item.active)?.id;

  useLayoutEffect(() => {
    const el = listRef.current;
    if (!el) return;
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    for (const child of Array.from(el.children)) observer.observe(child);
    return () => observer.disconnect();
  }, [ids, measure]);

  // Bring the active item into view, scrolling no further than needed.
  useEffect(() => {
    const el = listRef.current;
    const active = el?.querySelector<HTMLElement>('.roster-item.active');
    if (!el || !active) return;
    const start = active.offsetLeft - el.offsetLeft;
    const end = start + active.offsetWidth;
    let target = el.scrollLeft;
    if (start < el.scrollLeft) target = start;
    else if (end > el.scrollLeft + el.clientWidth) target = end - el.clientWidth;
    if (target !== el.scrollLeft) el.scrollTo?.({ left: target, behavior: 'smooth' });
  }, [activeId, ids]);

  const scrollStep = (direction: -1 | 1) => listRef.current?.scrollBy?.({ left: direction * STEP, behavior: 'smooth' });

  const onListMouseMove = (event: MouseEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    setSpeed(edgeSpeed(event.clientX - rect.left, rect.width));
  };

  const onDrop = (event: DragEvent<HTMLButtonElement>, targetId: string) => {
    event.preventDefault();
    const dragged = event.dataTransfer.getData('text/plain');
    if (!onReorder || !dragged || dragged === targetId || !items.some((item) => item.id === dragged)) return;
    onReorder(reorderIds(items.map((item) => item.id), dragged, targetId), dragged, targetId);
  };

  return (
    <nav className="roster" aria-label={`${title} navigation`}>
      <ModuleCycleButton />
      <div className="roster-track">
        {overflow.left && (
          <button
            type="button"
            className="roster-overflow roster-overflow-left"
            aria-label="More options to the left"
            onClick={() => scrollStep(-1)}
            onMouseEnter={() => setSpeed(-HOVER_SPEED)}
            onMouseLeave={() => setSpeed(0)}
          >
            <ChevronLeft size={16} aria-hidden />
          </button>
        )}
        <div
          ref={listRef}
          className="roster-list"
          onScroll={measure}
          onMouseMove={onListMouseMove}
          onMouseLeave={() => setSpeed(0)}
        >
          {items.map((item) => (
            <button
              key={item.id}
              type="button"
              className={item.active ? 'roster-item active' : 'roster-item'}
              aria-current={item.active ? 'page' : undefined}
              style={{ '--tool-color': item.color } as CSSProperties}
              onClick={item.onClick}
              onContextMenu={item.onContextMenu}
              draggable={onReorder ? true : undefined}
              onDragStart={
                onReorder
                  ? (event) => {
                      event.dataTransfer.setData('text/plain', item.id);
                      event.dataTransfer.effectAllowed = 'move';
                    }
                  : undefined
              }
              onDragOver={
                onReorder
                  ? (event) => {
                      event.preventDefault();
                      event.dataTransfer.dropEffect = 'move';
                    }
                  : undefined
              }
              onDrop={onReorder ? (event) => onDrop(event, item.id) : undefined}
              onDragEnd={() => setSpeed(0)}
            >
              <span className="roster-icon">{item.icon}</span>
              <span className="roster-label">{item.label}</span>
            </button>
          ))}
        </div>
        {overflow.right && (
          <button
            type="button"
            className="roster-overflow roster-overflow-right"
            aria-label="More options to the right"
            onClick={() => scrollStep(1)}
            onMouseEnter={() => setSpeed(HOVER_SPEED)}
            onMouseLeave={() => setSpeed(0)}
          >
            <ChevronRight size={16} aria-hidden />
          </button>
        )}
      </div>
    </nav>
  );
}
