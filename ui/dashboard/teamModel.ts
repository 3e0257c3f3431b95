// What the team widgets show beyond the roster's own rules: the badge of a time-off record, the
// holiday mark, and the dates and letters of the cards.

import { shortMonthDay, timeOffStartsLater, type TimeOffRecord } from '../teams/teamsModel';

/** The record's type, then when it starts (after today) or until when it lasts. */
export function timeOffBadge(record: TimeOffRecord, now: number): string {
  return timeOffStartsLater(record, now) ? `${record.type} (Starts ${shortMonthDay(record.start)})` : `${record.type} (Until ${shortMonthDay(record.end)})`;
}

export function isHoliday(record: TimeOffRecord): boolean {
  return String(record.type ?? '').toLowerCase().includes('holiday');
}

export function longMonthDay(date: Date): string {
  return date.toLocaleDateString(undefined, { month: 'long', day: 'numeric' });
}

export function firstLetter(name: string): string {
  return Array.from(String(name ?? '').trim())[0]?.toUpperCase() ?? '?';
}
