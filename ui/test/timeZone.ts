// Runs the tests of a block in one time zone. Node reads TZ afresh when it is assigned, so the
// block's dates (made inside its tests, never at module level) are local times of that zone. A
// probe checks that the zone took effect, so a runner that ignores the change fails loudly
// rather than testing the machine's own zone.
import { afterAll, beforeAll } from 'vitest';

// The tests run on Node; the UI's own types do not include its globals.
declare const process: { env: Record<string, string | undefined> };

export function inTimeZone(zone: string, probe: () => boolean): void {
  let previous: string | undefined;
  beforeAll(() => {
    previous = process.env.TZ;
    process.env.TZ = zone;
    if (!probe()) throw new Error(`The time zone ${zone} did not take effect in this test worker`);
  });
  afterAll(() => {
    if (previous === undefined) delete process.env.TZ;
    else process.env.TZ = previous;
  });
}

/** Local time as "YYYY-MM-DD HH:MM". */
export function localText(time: number | null): string | null {
  if (time === null) return null;
  const d = new Date(time);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** Epoch milliseconds of a local "YYYY-MM-DD HH:MM". */
export function local(text: string): number {
  const [date, time] = text.split(' ');
  const [y, m, d] = date.split('-').map(Number);
  const [h, min] = time.split(':').map(Number);
  return new Date(y, m - 1, d, h, min).getTime();
}
