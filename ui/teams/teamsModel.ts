// The team roster's records and the rules the pages and the dashboard share: member
// normalisation, tags, the interaction score, the avatar disc, BambooHR dates (date-only texts,
// read as local dates), who is out and the coming birthdays.

export type Health = 'green' | 'yellow' | 'red' | 'gray';
export type InteractionType = 'note' | '1:1' | 'feedback' | 'goal' | 'vacation';
export type Sentiment = 'positive' | 'neutral' | 'negative';
export type AvatarSource = 'bamboo' | 'manual';

export interface TeamMember {
  id: string;
  fullName: string;
  firstName?: string;
  lastName?: string;
  role: string;
  email?: string;
  tags: string[];
  health: Health;
  bambooId?: string;
  avatarUrl?: string;
  avatarRemoteUrl?: string;
  avatarSource?: AvatarSource;
  birthday?: string;
  jobTitle?: string;
  department?: string;
  location?: string;
}

export interface Interaction {
  id: string;
  memberId: string;
  type: InteractionType;
  content: string;
  sentiment: Sentiment;
  timestamp: number;
}

export interface TimeOffRecord {
  id: string;
  employeeId: string;
  name: string;
  start: string;
  end: string;
  type: string;
}

export interface DirectoryEntry {
  id: string;
  displayName: string;
  firstName: string;
  lastName: string;
  jobTitle: string;
  workEmail: string;
  photoUrl?: string;
}

export interface TeamsConfig {
  teamName: string;
  bambooDomain: string;
  bambooApiKey: string;
}

export const MY_TEAM_TAG = 'My Team';
export const WATCHLIST_TAG = 'Watchlist';
export const HEALTH_VALUES: readonly Health[] = ['green', 'yellow', 'red', 'gray'];
export const HEALTH_COLORS: Record<Health, string> = {
  green: '#107c10',
  yellow: '#ffb900',
  red: '#e81123',
  gray: '#666',
};

/** The colour of a stored health word; any other value shows as gray. */
export function healthColor(health: unknown): string {
  return HEALTH_COLORS[(HEALTH_VALUES as readonly unknown[]).includes(health) ? (health as Health) : 'gray'];
}

function isText(value: unknown): value is string {
  return typeof value === 'string';
}

/**
 * A member as loaded: pictures kept by earlier versions get their source. A member with a
 * source or a remote address already is left as it is.
 */
export function normalizeMember(member: TeamMember): TeamMember {
  if (member.avatarSource !== undefined || member.avatarRemoteUrl !== undefined) return member;
  const picture = member.avatarUrl;
  if (member.bambooId && isText(picture) && /^https?:\/\//i.test(picture)) {
    return { ...member, avatarRemoteUrl: picture, avatarSource: 'bamboo' };
  }
  if (picture) return { ...member, avatarSource: 'manual' };
  return member;
}

export function hasTag(member: Pick<TeamMember, 'tags'>, tag: string): boolean {
  return Array.isArray(member.tags) && member.tags.includes(tag);
}

/** The members on the My Team roster, in roster order. */
export function myTeamMembers(members: readonly TeamMember[]): TeamMember[] {
  return members.filter((member) => hasTag(member, MY_TEAM_TAG));
}

/** Where the member dialog's tags start: the member's own, else the tag of the view it was opened from. */
export function startingTags(memberTags: readonly string[] | undefined, fromWatchlist: boolean): string[] {
  if (memberTags && memberTags.length > 0) return [...memberTags];
  return [fromWatchlist ? WATCHLIST_TAG : MY_TEAM_TAG];
}

/** The saved tags: the starting tags without "My Team", with it first when the box is ticked. */
export function savedTags(start: readonly string[], includeInMyTeam: boolean): string[] {
  const rest = start.filter((tag) => tag !== MY_TEAM_TAG);
  return includeInMyTeam ? [MY_TEAM_TAG, ...rest] : rest;
}

/** Positive interactions of the member minus the negative ones. */
export function interactionScore(interactions: readonly Interaction[], memberId: string): number {
  let score = 0;
  for (const interaction of interactions) {
    if (interaction.memberId !== memberId) continue;
    if (interaction.sentiment === 'positive') score += 1;
    else if (interaction.sentiment === 'negative') score -= 1;
  }
  return score;
}

/** The filled share of the score bar in percent: half plus five per point, kept within the bar. */
export function scoreBarWidth(score: number): number {
  return Math.min(100, Math.max(0, 50 + 5 * score));
}

/** The hue of a name's initials disc. */
export function avatarHue(name: string): number {
  let value = 0;
  for (let i = 0; i < name.length; i += 1) value = name.charCodeAt(i) + ((value | 0) << 5) - value;
  return Math.abs(value) % 360;
}

/** The first character of each of the first two words, in upper case; "?" for none. */
export function avatarInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean).slice(0, 2);
  const initials = words.map((word) => Array.from(word)[0].toUpperCase()).join('');
  return initials === '' ? '?' : initials;
}

export function avatarGradient(name: string): string {
  const h = avatarHue(name);
  return `linear-gradient(135deg, hsla(${h}, 70%, 58%, 0.95), hsla(${(h + 28) % 360}, 70%, 44%, 0.95))`;
}

/** A picture the page may show: an image data URL or an https address. */
export function displayablePicture(url: string | undefined | null): string | null {
  if (!isText(url)) return null;
  return /^data:image\//i.test(url) || /^https:\/\//i.test(url) ? url : null;
}

/**
 * A BambooHR date ("YYYY-MM-DD", a date without a time or zone) as local midnight of that day,
 * or null when it is not such a date.
 */
export function parseBambooDate(text: unknown): Date | null {
  if (!isText(text)) return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(year, month - 1, day);
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return null;
  return date;
}

function dayNumber(date: Date): number {
  return date.getFullYear() * 10000 + (date.getMonth() + 1) * 100 + date.getDate();
}

/** Local midnight of the day of `now`. */
export function startOfLocalDay(now: number): Date {
  const d = new Date(now);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}

/** Whether the record's days, from `start` (or `end` without one) to `end` inclusive, hold the day of `now`. */
export function timeOffCoversDay(record: TimeOffRecord, now: number): boolean {
  const end = parseBambooDate(record.end);
  const start = parseBambooDate(record.start) ?? end;
  if (!start || !end) return false;
  const today = dayNumber(new Date(now));
  return dayNumber(start) <= today && today <= dayNumber(end);
}

/** Whether the record starts on a later day than that of `now`. */
export function timeOffStartsLater(record: TimeOffRecord, now: number): boolean {
  const start = parseBambooDate(record.start);
  return start !== null && start.getTime() > startOfLocalDay(now).getTime();
}

/** A BambooHR date as short month and day ("May 3"); a text that is not a date is shown as it is. */
export function shortMonthDay(text: string): string {
  const date = parseBambooDate(text);
  return date ? date.toLocaleDateString('en-US', { month: 'short', day: 'numeric' }) : text;
}

/** The first record of the member's BambooHR id (compared as texts); none without an id. */
export function timeOffForMember(records: readonly TimeOffRecord[], member: TeamMember): TimeOffRecord | undefined {
  const id = String(member.bambooId ?? '');
  if (id === '') return undefined;
  return records.find((record) => String(record.employeeId) === id);
}

/** The first record whose name is the member's full name, ignoring case; none for an empty name. */
export function timeOffByName(records: readonly TimeOffRecord[], fullName: string): TimeOffRecord | undefined {
  const name = fullName.trim().toLowerCase();
  if (name === '') return undefined;
  return records.find((record) => isText(record.name) && record.name.trim().toLowerCase() === name);
}

export function isVacation(type: string): boolean {
  return type.toLowerCase().includes('vacation');
}

/**
 * The number of members with a record of their BambooHR id that covers today (the My team
 * widget's "out"). Members are counted, not records, so two records of one person never make the
 * share of people not out negative.
 */
export function countOutToday(members: readonly TeamMember[], records: readonly TimeOffRecord[], now: number): number {
  const out = new Set(records.filter((record) => timeOffCoversDay(record, now)).map((record) => String(record.employeeId ?? '')));
  return members.filter((m) => String(m.bambooId ?? '') !== '' && out.has(String(m.bambooId))).length;
}

/**
 * The member a time-off record stands for, by name: the same name, one containing the other,
 * or first names of which one begins with the other and a last name with the same first
 * letter (or none on the record). Never a match for an empty name.
 */
export function matchTimeOffMember(record: TimeOffRecord, members: readonly TeamMember[]): TeamMember | undefined {
  const name = (isText(record.name) ? record.name : '').toLowerCase().replace('.', '').trim();
  if (name === '') return undefined;
  const [recordFirst, recordSecond] = name.split(/\s+/);
  return members.find((member) => {
    const full = (isText(member.fullName) ? member.fullName : '').toLowerCase().trim();
    if (full === '') return false;
    if (full === name || full.includes(name) || name.includes(full)) return true;
    const [memberFirst, memberSecond] = full.split(/\s+/);
    const firstsMatch = recordFirst.startsWith(memberFirst) || memberFirst.startsWith(recordFirst);
    if (!firstsMatch) return false;
    if (recordSecond === undefined) return true;
    return memberSecond !== undefined && memberSecond.startsWith(recordSecond[0]);
  });
}

/** A birthday typed as MM-DD, or null when it is not a real month and day. */
export function parseBirthday(text: unknown): { month: number; day: number } | null {
  if (!isText(text)) return null;
  const match = /^(\d{2})-(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const month = Number(match[1]);
  const day = Number(match[2]);
  if (month < 1 || month > 12 || day < 1) return null;
  // Days of the month in a leap year, so that 02-29 counts.
  if (day > new Date(2000, month, 0).getDate()) return null;
  return { month, day };
}

/**
 * The next local midnight of the birthday after `now` (a birthday today is next year's); a 29
 * February waits for the next leap year.
 */
export function nextBirthday(birthday: { month: number; day: number }, now: number): Date {
  let year = new Date(now).getFullYear();
  for (;;) {
    const date = new Date(year, birthday.month - 1, birthday.day);
    if (date.getMonth() === birthday.month - 1 && date.getTime() > now) return date;
    year += 1;
  }
}

export interface UpcomingBirthday {
  member: TeamMember;
  date: Date;
}

/** Members with a valid birthday, by their next one, at most `limit`. */
export function upcomingBirthdays(members: readonly TeamMember[], now: number, limit = 5): UpcomingBirthday[] {
  const out: UpcomingBirthday[] = [];
  for (const member of members) {
    const birthday = parseBirthday(member.birthday);
    if (birthday) out.push({ member, date: nextBirthday(birthday, now) });
  }
  return out.sort((a, b) => a.date.getTime() - b.date.getTime()).slice(0, limit);
}

export interface TimelineDay {
  label: string;
  entries: Interaction[];
}

/** Interactions newest first, grouped by local day ("Mon, Jan 6, 2025"). */
export function timelineDays(interactions: readonly Interaction[]): TimelineDay[] {
  const sorted = [...interactions].sort((a, b) => b.timestamp - a.timestamp);
  const days: TimelineDay[] = [];
  for (const entry of sorted) {
    const label = new Date(entry.timestamp).toLocaleDateString('en-US', {
      weekday: 'short',
      month: 'short',
      day: 'numeric',
      year: 'numeric',
    });
    const last = days[days.length - 1];
    if (last && last.label === label) last.entries.push(entry);
    else days.push({ label, entries: [entry] });
  }
  return days;
}

/** Two-digit hour and minute of a time. */
export function timeOfDay(timestamp: number): string {
  const d = new Date(timestamp);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}
