// The disc's pointer gesture: a movement around the centre seeks (one clockwise turn spans the
// whole track), a movement across it is a drag that does nothing, and a tap toggles playback.

export const MOVE_THRESHOLD_PX = 8;
export const DRAG_THRESHOLD_PX = 14;
export const MIN_RADIUS_PX = 6;
export const TANGENTIAL_DOMINANCE = 1.15;

export type GestureKind = 'pending' | 'seek' | 'drag';

export interface Point {
  x: number;
  y: number;
}

/** The angle `a` wrapped into -π..π. */
export function wrapAngle(a: number): number {
  let angle = a % (2 * Math.PI);
  if (angle > Math.PI) angle -= 2 * Math.PI;
  if (angle < -Math.PI) angle += 2 * Math.PI;
  return angle;
}

/** The angle of `p` around `centre`; on screen (y down) it grows clockwise. */
export function angleAround(centre: Point, p: Point): number {
  return Math.atan2(p.y - centre.y, p.x - centre.x);
}

/** What a pending gesture that started at `start` has become now that the pointer is at `point`. */
export function classifyGesture(centre: Point, start: Point, point: Point): GestureKind {
  const dx = point.x - start.x;
  const dy = point.y - start.y;
  const moved = Math.hypot(dx, dy);
  if (moved < MOVE_THRESHOLD_PX) return 'pending';
  const rx = start.x - centre.x;
  const ry = start.y - centre.y;
  const radius = Math.hypot(rx, ry);
  if (radius < MIN_RADIUS_PX) return 'drag';
  const radial = Math.abs((dx * rx + dy * ry) / radius);
  const tangential = Math.abs((dx * -ry + dy * rx) / radius);
  if (tangential >= MOVE_THRESHOLD_PX && tangential > TANGENTIAL_DOMINANCE * radial) return 'seek';
  if (radial >= MOVE_THRESHOLD_PX || moved >= DRAG_THRESHOLD_PX) return 'drag';
  return 'pending';
}

/** Where a seek gesture lands, in milliseconds. */
export function seekTarget(startMs: number, turnedRadians: number, durationMs: number): number {
  const target = startMs + (turnedRadians / (2 * Math.PI)) * durationMs;
  return Math.min(durationMs, Math.max(0, target));
}
