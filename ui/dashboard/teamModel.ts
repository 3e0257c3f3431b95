// The team widgets' rules: who of My Team is out today, which member a time-off record stands for,
// the badge of a record, and the coming birthdays.

import type { MemberView, TimeOffRecord } from './sources';

export const MY_TEAM_TAG = 'My Team';
export const MAX_BIRTHDAYS = 5;

/**
 * A date-only text (YYYY-MM-DD, anything after the date ignored) as the local midnight that starts
 * that day, or null. Parsing it as UTC would move the day for everyone west of Greenwich.
 */
export function parseLocalDate(text: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(typeof text === 'string' ? text.trim() : '');
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(year, month - 1, day);
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return null;
  return date.getTime();
}

/** The local midnight that starts the day of `time`. */
export function localMidnight(time: number): number {
  const d = new Date(time);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** True when the record's days, from its start (or its end when it has none) to its end inclusive, hold `midnight`. */
export function coversDay(record: TimeOffRecord, midnight: number): boolean {
  const end = parseLocalDate(record.end);
  const start = record.start ? parseLocalDate(record.start) : end;
  return start !== null && end !== null && start <= midnight && midnight <= end;
}

export function isMyTeam(member: MemberView): boolean {
  return Array.isArray(member.tags) && member.tags.includes(MY_TEAM_TAG);
}

function idText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

/** The members among `members` with a time-off record covering the day of `midnight` (by BambooHR id). */
export function membersOut(members: readonly MemberView[], records: readonly TimeOffRecord[], midnight: number): MemberView[] {
  const outIds = new Set(records.filter((r) => coversDay(r, midnight)).map((r) => idText(r.employeeId)));
  outIds.delete('');
  return members.filter((m) => outIds.has(idText(m.bambooId)));
}

function words(text: string): string[] {
  return text.split(/\s+/).filter(Boolean);
}

/**
 * The roster member a time-off record stands for: the member with its BambooHR id, else the first
 * whose name matches the record's. An empty name or id matches nobody.
 */
export function matchTimeOffMember(record: TimeOffRecord, members: readonly MemberView[]): MemberView | undefined {
  const id = idText(record.employeeId);
  if (id !== '') {
    const byId = members.find((m) => idText(m.bambooId) === id);
    if (byId) return byId;
  }
  const name = String(record.name ?? '').toLowerCase().replace('.', '').trim();
  if (name === '') return undefined;
  const [first, second] = words(name);
  return members.find((member) => {
    const full = String(member.fullName ?? '').toLowerCase().trim();
    if (full === '') return false;
    if (full === name || full.includes(name) || name.includes(full)) return true;
    const [memberFirst, memberSecond] = words(full);
    if (!memberFirst.startsWith(first) && !first.startsWith(memberFirst)) return false;
    return second === undefined || (memberSecond !== undefined && memberSecond.startsWith(second[0]));
  });
}

export function shortMonthDay(time: number): string {
  return new Date(time).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

function shownDate(text: string): string {
  const time = parseLocalDate(text);
  return time === null ? text : shortMonthDay(time);
}

/** The record's type, then when it starts (after today) or until when it lasts. */
export function timeOffBadge(record: TimeOffRecord, todayMidnight: number): string {
  const start = parseLocalDate(record.start);
  if (start !== null && start > todayMidnight) return `${record.type} (Starts ${shownDate(record.start)})`;
  return `${record.type} (Until ${shownDate(record.end)})`;
}

export function isHoliday(record: TimeOffRecord): boolean {
  return String(record.type ?? '').toLowerCase().includes('holiday');
}

/** Month and day of an MM-DD birthday, or null when it is not a real day of the year. */
export function parseBirthday(text: unknown): { month: number; day: number } | null {
  const m = /^(\d{2})-(\d{2})$/.exec(typeof text === 'string' ? text.trim() : '');
  if (!m) return null;
  const month = Number(m[1]);
  const day = Number(m[2]);
  // A leap year, so that 02-29 counts.
  const check = new Date(2000, month - 1, day);
  if (month < 1 || month > 12 || check.getMonth() !== month - 1 || check.getDate() !== day) return null;
  return { month, day };
}

export interface UpcomingBirthday {
  member: MemberView;
  /** The local midnight of the next occurrence. */
  date: number;
}

/** The next occurrence of each valid birthday, a birthday today counting as next year's; soonest first, at most 5. */
export function upcomingBirthdays(members: readonly MemberView[], now: number): UpcomingBirthday[] {
  const year = new Date(now).getFullYear();
  const list: UpcomingBirthday[] = [];
  for (const member of members) {
    const birthday = parseBirthday(member.birthday);
    if (!birthday) continue;
    let date = new Date(year, birthday.month - 1, birthday.day).getTime();
    if (date <= now) date = new Date(year + 1, birthday.month - 1, birthday.day).getTime();
    list.push({ member, date });
  }
  return list.sort((a, b) => a.date - b.date).slice(0, MAX_BIRTHDAYS);
}

export function longMonthDay(time: number): string {
  return new Date(time).toLocaleDateString(undefined, { month: 'long', day: 'numeric' });
}

export function firstLetter(name: string): string {
  return Array.from(String(name ?? '').trim())[0]?.toUpperCase() ?? '?';
}
