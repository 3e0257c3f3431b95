import { describe, expect, it } from 'vitest';
import { inTimeZone, local } from '../test/timeZone';
import {
  avatarGradient,
  avatarHue,
  avatarInitials,
  countOutToday,
  displayablePicture,
  interactionScore,
  matchTimeOffMember,
  normalizeMember,
  parseBambooDate,
  parseBirthday,
  savedTags,
  scoreBarWidth,
  shortMonthDay,
  startingTags,
  timeOffCoversDay,
  timeOffStartsLater,
  upcomingBirthdays,
  type Interaction,
  type TeamMember,
  type TimeOffRecord,
} from './teamsModel';

const member = (id: string, over: Partial<TeamMember> = {}): TeamMember => ({
  id,
  fullName: `Person ${id}`,
  role: '',
  tags: [],
  health: 'green',
  ...over,
});

const record = (over: Partial<TimeOffRecord>): TimeOffRecord => ({
  id: 'r',
  employeeId: '',
  name: '',
  start: '',
  end: '',
  type: 'Vacation',
  ...over,
});

it('gives pictures kept by earlier versions their source, leaving members that have one', () => {
  const cases: [Partial<TeamMember>, Partial<TeamMember>][] = [
    [{ bambooId: '7', avatarUrl: 'HTTPS://x.bamboohr.com/p.jpg' }, { avatarRemoteUrl: 'HTTPS://x.bamboohr.com/p.jpg', avatarSource: 'bamboo' }],
    [{ bambooId: '7', avatarUrl: 'http://x/p.jpg' }, { avatarRemoteUrl: 'http://x/p.jpg', avatarSource: 'bamboo' }],
    [{ bambooId: '7', avatarUrl: 'data:image/png;base64,AA' }, { avatarSource: 'manual' }],
    [{ avatarUrl: 'https://x/p.jpg' }, { avatarSource: 'manual' }],
    [{ avatarUrl: 'https://x/p.jpg', avatarSource: 'manual', bambooId: '7' }, {}],
    [{ avatarUrl: 'https://x/p.jpg', avatarRemoteUrl: 'https://y', bambooId: '7' }, {}],
    [{ bambooId: '7' }, {}],
  ];
  for (const [stored, added] of cases) {
    const before = member('a', stored);
    expect(normalizeMember(before), JSON.stringify(stored)).toEqual({ ...before, ...added });
  }
});

it('starts the dialog tags from the member or the view, and puts My Team first when ticked', () => {
  expect(startingTags(undefined, true)).toEqual(['Watchlist']);
  expect(startingTags([], false)).toEqual(['My Team']);
  expect(startingTags(['Lead', 'My Team'], true)).toEqual(['Lead', 'My Team']);
  expect(savedTags(['Watchlist'], false)).toEqual(['Watchlist']);
  expect(savedTags(['Lead', 'My Team'], true)).toEqual(['My Team', 'Lead']);
  expect(savedTags(['Lead', 'My Team'], false)).toEqual(['Lead']);
});

it('scores positive against negative interactions of the member, with the bar kept within 0 to 100', () => {
  const sentiments = ['positive', 'positive', 'negative', 'negative', 'negative', 'neutral'] as const;
  const interactions: Interaction[] = sentiments.map((sentiment, i) => ({
    id: String(i),
    memberId: 'a',
    type: 'note',
    content: '',
    sentiment,
    timestamp: i,
  }));
  interactions.push({ ...interactions[0], id: 'other', memberId: 'b' });
  expect(interactionScore(interactions, 'a')).toBe(-1);
  expect(interactionScore(interactions, 'b')).toBe(1);
  const widths: [number, number][] = [[-1, 45], [0, 50], [3, 65], [10, 100], [12, 100], [-11, 0]];
  for (const [score, width] of widths) expect(scoreBarWidth(score), String(score)).toBe(width);
});

it('derives the initials disc from the name', () => {
  const hues: [string, number][] = [
    ['', 0],
    ['A', 65],
    ['Kim Lee', 163],
    ['Alex Morgan', 66],
    ['Zoë Ørsted', 212],
    ['李小龍', 348],
    ['Bartholomew Fitzgerald-Worthington III', 101],
    ['😀 Smile', 299],
  ];
  for (const [name, hue] of hues) expect(avatarHue(name), name).toBe(hue);
  expect(avatarGradient('Kim Lee')).toBe('linear-gradient(135deg, hsla(163, 70%, 58%, 0.95), hsla(191, 70%, 44%, 0.95))');
  expect(avatarGradient('李小龍')).toContain('hsla(16, 70%, 44%, 0.95)');
  const initials: [string, string][] = [['kim lee', 'KL'], ['  Ada  ', 'A'], ['Anna Maria Lopez', 'AM'], ['', '?'], ['😀 smile', '😀S']];
  for (const [name, expected] of initials) expect(avatarInitials(name), name).toBe(expected);
});

it('shows only image data URLs and https addresses as pictures', () => {
  const cases: [string | undefined, boolean][] = [
    ['data:image/png;base64,AA', true],
    ['HTTPS://x.bamboohr.com/p.jpg', true],
    ['http://x.bamboohr.com/p.jpg', false],
    ['data:text/html,<b>x</b>', false],
    ['javascript:alert(1)', false],
    [undefined, false],
  ];
  for (const [url, shown] of cases) expect(displayablePicture(url), String(url)).toBe(shown ? url : null);
});

it('matches a time-off name to the first fitting member, never on an empty name', () => {
  const members = [
    member('1', { fullName: 'Katherine Lee' }),
    member('2', { fullName: 'Jon Smith' }),
    member('3', { fullName: 'Robert Brown' }),
    member('4', { fullName: '' }),
  ];
  const cases: [string, string | undefined][] = [
    ['katherine lee', '1'],
    ['Lee', '1'],
    ['Katherine Lee-Wong', '1'],
    ['Kath L.', '1'],
    ['Jonathan Smith', '2'],
    ['Jonathan', '2'],
    ['Jonathan Doe', undefined],
    ['Rob B', '3'],
    ['Bob Brown', undefined],
    ['', undefined],
    ['   ', undefined],
  ];
  for (const [name, id] of cases) expect(matchTimeOffMember(record({ name }), members)?.id, name).toBe(id);
});

it('reads birthdays as real month and day, skipping others, and lists the next five', () => {
  const valid: [string, { month: number; day: number } | null][] = [
    ['03-15', { month: 3, day: 15 }],
    [' 12-31 ', { month: 12, day: 31 }],
    ['02-29', { month: 2, day: 29 }],
    ['02-30', null],
    ['13-01', null],
    ['00-10', null],
    ['04-31', null],
    ['3-5', null],
    ['March 5', null],
    ['', null],
  ];
  for (const [text, expected] of valid) expect(parseBirthday(text), text).toEqual(expected);
  expect(parseBirthday(315)).toBeNull();
});

describe.each([
  ['America/Los_Angeles', -7],
  ['Pacific/Pago_Pago', -11],
  ['UTC', 0],
  ['Asia/Kathmandu', 5.75],
  ['Pacific/Kiritimati', 14],
])('in %s', (zone, hours) => {
  inTimeZone(zone, () => new Date(Date.UTC(2024, 4, 1, 12)).getTimezoneOffset() === -hours * 60);

  it('reads BambooHR dates as local days, the end included', () => {
    expect(parseBambooDate('2024-05-03')?.getTime()).toBe(local('2024-05-03 00:00'));
    expect(parseBambooDate('2024-02-30')).toBeNull();
    expect(parseBambooDate('2024-05-03T00:00:00Z')).toBeNull();
    expect(shortMonthDay('2024-05-03')).toBe('May 3');
    expect(shortMonthDay('soon')).toBe('soon');

    const trip = record({ start: '2024-05-01', end: '2024-05-03' });
    const covers: [string, boolean][] = [
      ['2024-04-30 23:59', false],
      ['2024-05-01 00:00', true],
      ['2024-05-03 23:59', true],
      ['2024-05-04 00:00', false],
    ];
    for (const [at, expected] of covers) expect(timeOffCoversDay(trip, local(at)), at).toBe(expected);
    expect(timeOffCoversDay(record({ end: '2024-05-03' }), local('2024-05-03 08:00'))).toBe(true);
    expect(timeOffCoversDay(record({ start: '2024-05-01' }), local('2024-05-01 08:00'))).toBe(false);
    expect(timeOffStartsLater(trip, local('2024-04-30 23:59'))).toBe(true);
    expect(timeOffStartsLater(trip, local('2024-05-01 00:01'))).toBe(false);
  });

  it('counts the records of My Team ids that cover today, and the coming birthdays', () => {
    const team = [member('a', { bambooId: '7' }), member('b', { bambooId: '' }), member('c')];
    const records = [
      record({ employeeId: '7', start: '2024-05-01', end: '2024-05-03' }),
      record({ employeeId: '7', start: '2024-05-04', end: '2024-05-05' }),
      record({ employeeId: '', start: '2024-05-01', end: '2024-05-03' }),
      record({ employeeId: '8', start: '2024-05-01', end: '2024-05-03' }),
    ];
    expect(countOutToday(team, records, local('2024-05-03 22:00'))).toBe(1);
    expect(countOutToday(team, records, local('2024-05-04 01:00'))).toBe(1);
    expect(countOutToday(team, records, local('2024-05-06 01:00'))).toBe(0);
    // Two records of one person covering the day count that person once.
    const twice = [...records, record({ employeeId: '7', start: '2024-05-02', end: '2024-05-08', type: 'Sick' })];
    expect(countOutToday(team, twice, local('2024-05-03 12:00'))).toBe(1);

    const now = local('2025-03-15 09:00');
    const people = [
      member('today', { birthday: '03-15' }),
      member('tomorrow', { birthday: '03-16' }),
      member('leap', { birthday: '02-29' }),
      member('bad', { birthday: '02-30' }),
      member('none'),
      member('dec', { birthday: '12-01' }),
      member('jan', { birthday: '01-02' }),
      member('apr', { birthday: '04-01' }),
    ];
    const next = upcomingBirthdays(people, now).map(({ member: m, date }) => [m.id, date.getTime()]);
    expect(next).toEqual([
      ['tomorrow', local('2025-03-16 00:00')],
      ['apr', local('2025-04-01 00:00')],
      ['dec', local('2025-12-01 00:00')],
      ['jan', local('2026-01-02 00:00')],
      ['today', local('2026-03-15 00:00')],
    ]);
    expect(upcomingBirthdays([people[2]], now)[0].date.getTime()).toBe(local('2028-02-29 00:00'));
  });
});
