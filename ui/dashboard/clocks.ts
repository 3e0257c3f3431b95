// The world clock's time zones, offsets and the time and date shown in a zone.

export interface ZoneChoice {
  city: string;
  timezone: string;
}

export const WORLD_CLOCK_ZONES: readonly ZoneChoice[] = [
  ['Honolulu', 'Pacific/Honolulu'],
  ['Anchorage', 'America/Anchorage'],
  ['Los Angeles', 'America/Los_Angeles'],
  ['Denver', 'America/Denver'],
  ['Chicago', 'America/Chicago'],
  ['Mexico City', 'America/Mexico_City'],
  ['New York', 'America/New_York'],
  ['Toronto', 'America/Toronto'],
  ['Bogotá', 'America/Bogota'],
  ['Buenos Aires', 'America/Argentina/Buenos_Aires'],
  ['São Paulo', 'America/Sao_Paulo'],
  ['UTC', 'Etc/UTC'],
  ['London', 'Europe/London'],
  ['Paris', 'Europe/Paris'],
  ['Rome', 'Europe/Rome'],
  ['Berlin', 'Europe/Berlin'],
  ['Cairo', 'Africa/Cairo'],
  ['Johannesburg', 'Africa/Johannesburg'],
  ['Moscow', 'Europe/Moscow'],
  ['Dubai', 'Asia/Dubai'],
  ['Karachi', 'Asia/Karachi'],
  ['Kolkata', 'Asia/Kolkata'],
  ['Kathmandu', 'Asia/Kathmandu'],
  ['Dhaka', 'Asia/Dhaka'],
  ['Bangkok', 'Asia/Bangkok'],
  ['Singapore', 'Asia/Singapore'],
  ['Hong Kong', 'Asia/Hong_Kong'],
  ['Beijing', 'Asia/Shanghai'],
  ['Tokyo', 'Asia/Tokyo'],
  ['Seoul', 'Asia/Seoul'],
  ['Adelaide', 'Australia/Adelaide'],
  ['Sydney', 'Australia/Sydney'],
  ['Auckland', 'Pacific/Auckland'],
].map(([city, timezone]) => ({ city, timezone }));

export const CLOCKS_PER_PAGE = 2;

function formatter(locale: string | undefined, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat | null {
  try {
    return new Intl.DateTimeFormat(locale, options);
  } catch {
    // A zone the system's time-zone data does not have.
    return null;
  }
}

/** The zone's short offset at `now` in the form UTC, UTC+1 or UTC+5:30; empty when the zone is unknown. */
export function offsetLabel(timezone: string, now: number): string {
  const f = formatter('en-US', { timeZone: timezone, timeZoneName: 'shortOffset' });
  const name = f?.formatToParts(now).find((p) => p.type === 'timeZoneName')?.value ?? '';
  // Some time-zone data writes the zero offset as "GMT+0".
  return name.replace(/^GMT[+-]0$/, 'GMT').replace('GMT', 'UTC');
}

/** Hours and minutes in the zone, 24-hour, two digits each; "--:--" when the zone is unknown. */
export function zoneTime(timezone: string, now: number): string {
  const f = formatter('en-GB', { timeZone: timezone, hour: '2-digit', minute: '2-digit', hour12: false });
  return f ? f.format(now) : '--:--';
}

/** Short weekday, day and short month in the zone; empty when the zone is unknown. */
export function zoneDate(timezone: string, now: number): string {
  const f = formatter(undefined, { timeZone: timezone, weekday: 'short', day: 'numeric', month: 'short' });
  return f ? f.format(now) : '';
}

export function pageCount(cities: number): number {
  return Math.max(1, Math.ceil(cities / CLOCKS_PER_PAGE));
}

/** The page (from 0) on which the city at `index` is shown. */
export function pageOf(index: number): number {
  return Math.floor(index / CLOCKS_PER_PAGE);
}
