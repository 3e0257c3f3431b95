import { describe, expect, it } from 'vitest';
import { inTimeZone, local } from '../test/timeZone';
import type { RecentActivityEntry } from '../worktools/recentActivityStore';
import { offsetLabel, WORLD_CLOCK_ZONES, zoneTime } from './clocks';
import type { MemberView, ProjectView, StatusView, TimeOffRecord } from './sources';
import {
  coversDay,
  localMidnight,
  matchTimeOffMember,
  membersOut,
  parseBirthday,
  timeOffBadge,
  upcomingBirthdays,
} from './teamModel';
import { activeProjects, continueRows, continueTarget, firstStatusName } from './widgetData';

const member = (id: string, fullName: string, over: Partial<MemberView> = {}): MemberView => ({ id, fullName, tags: ['My Team'], ...over });
const off = (over: Partial<TimeOffRecord>): TimeOffRecord => ({ id: 'r', employeeId: '', name: '', start: '', end: '', type: 'Vacation', ...over });

// West of Greenwich, where reading "2024-05-03" as UTC would put the day on May 2 at 17:00.
describe('time off in a zone west of UTC', () => {
  inTimeZone('America/Los_Angeles', () => new Date(2024, 0, 1).getTimezoneOffset() === 480);

  it('counts a record on the days from its start (or its end) to its end, inclusive, as local dates', () => {
    const today = local('2024-05-03 00:00');
    const cases: [start: string, end: string, covers: boolean][] = [
      ['2024-05-03', '2024-05-03', true],
      ['2024-05-01', '2024-05-03', true],
      ['2024-05-03', '2024-05-10', true],
      ['', '2024-05-03', true],
      ['2024-05-04', '2024-05-06', false],
      ['2024-04-28', '2024-05-02', false],
      ['2024-05-01', '', false],
      ['2024-05-01', 'soon', false],
      ['2024-02-30', '2024-05-09', false],
    ];
    for (const [start, end, covers] of cases) expect(coversDay(off({ start, end }), today), `${start}..${end}`).toBe(covers);
    expect(localMidnight(local('2024-05-03 23:59'))).toBe(today);
  });

  it('counts the My Team members out today by BambooHR id, never on an empty id', () => {
    const today = local('2024-05-03 00:00');
    const team = [member('a', 'Ann Lee', { bambooId: '7' }), member('b', 'Bo Chan', { bambooId: '' }), member('c', 'Cy Dow'), member('d', 'Di Fox', { bambooId: '9' })];
    const records = [
      off({ employeeId: '7', start: '2024-05-03', end: '2024-05-03' }),
      off({ employeeId: '7', start: '2024-05-01', end: '2024-05-07', type: 'Sick' }),
      off({ employeeId: '', start: '2024-05-01', end: '2024-05-07' }),
      off({ employeeId: '9', start: '2024-05-04', end: '2024-05-05' }),
    ];
    expect(membersOut(team, records, today).map((m) => m.id)).toEqual(['a']);
  });

  it('shows when a record starts, or until when it lasts, with the local dates', () => {
    const today = local('2024-05-03 00:00');
    const month = (d: string) => new Date(local(`${d} 00:00`)).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
    expect(timeOffBadge(off({ start: '2024-05-04', end: '2024-05-06' }), today)).toBe(`Vacation (Starts ${month('2024-05-04')})`);
    expect(timeOffBadge(off({ start: '2024-05-03', end: '2024-05-06' }), today)).toBe(`Vacation (Until ${month('2024-05-06')})`);
    expect(timeOffBadge(off({ start: '', end: '2024-05-03', type: 'Holiday' }), today)).toBe(`Holiday (Until ${month('2024-05-03')})`);
    expect(month('2024-05-04')).toContain('4');
  });

  it('gives each valid birthday its next local midnight, today counting as next year, soonest first, at most 5', () => {
    const now = local('2024-05-03 09:30');
    const members = [
      member('today', 'Today', { birthday: '05-03' }),
      member('tomorrow', 'Tomorrow', { birthday: '05-04' }),
      member('past', 'Past', { birthday: '01-15' }),
      member('leap', 'Leap', { birthday: '02-29' }),
      member('bad-month', 'Bad', { birthday: '13-01' }),
      member('bad-day', 'Bad', { birthday: '04-31' }),
      member('loose', 'Bad', { birthday: '5-3' }),
      member('none', 'None'),
      member('dec', 'Dec', { birthday: '12-31' }),
      member('jun', 'Jun', { birthday: '06-01' }),
    ];
    const list = upcomingBirthdays(members, now);
    expect(list.map((b) => b.member.id)).toEqual(['tomorrow', 'jun', 'dec', 'past', 'leap']);
    expect(list[0].date).toBe(local('2024-05-04 00:00'));
    expect(upcomingBirthdays([members[0]], now)[0].date).toBe(local('2025-05-03 00:00'));
    expect([parseBirthday('02-29'), parseBirthday(' 07-04 '), parseBirthday('00-10'), parseBirthday(704)]).toEqual([
      { month: 2, day: 29 },
      { month: 7, day: 4 },
      null,
      null,
    ]);
  });
});

describe('matching a time-off record to a member', () => {
  const roster = [
    member('kim', 'Kimberly Lee'),
    member('jon', 'Jonathan Smith'),
    member('ann', 'Ann-Marie Ortiz', { bambooId: '42' }),
    member('blank', ''),
    member('dot', 'J. R. Hart'),
  ];
  it.each([
    ['Kimberly Lee', '', 'kim'],
    ['kimberly lee', '', 'kim'],
    ['Lee', '', 'kim'],
    ['Jon S.', '', 'jon'],
    ['Jon Smith', '', 'jon'],
    ['Jonathan', '', 'jon'],
    ['Jo', '', 'jon'],
    ['Jon Doe', '', undefined],
    ['Ann-Marie Ortiz-Diaz', '', 'ann'],
    ['Somebody Else', '42', 'ann'],
    ['J. R. Hart', '', 'dot'],
    ['', '', undefined],
    ['   ', '', undefined],
    ['Nobody', '', undefined],
  ])('%j (id %j) matches %j', (name, employeeId, expected) => {
    expect(matchTimeOffMember(off({ name, employeeId }), roster)?.id).toBe(expected);
  });
});

describe('projects and recent activity', () => {
  const definitions: StatusView[] = [
    { id: 'active', name: 'Active', closesProject: false },
    { id: 'completed', name: 'Completed', closesProject: true },
    { id: 'released', name: 'Released', closesProject: true },
  ];
  const project = (id: string, statuses: string[], updatedAt: number, over: Partial<ProjectView> = {}): ProjectView => ({
    id,
    title: `Project ${id}`,
    color: '#0078d4',
    progress: 40,
    statuses,
    memberIds: [],
    updatedAt,
    ...over,
  });

  it('lists the projects that no status closes, newest change first, with the first status name', () => {
    const projects = [
      project('old', ['active'], 1),
      project('done', ['active', 'completed'], 9),
      project('new', [], 5),
      project('custom', ['custom-review'], 3),
      project('shipped', ['released'], 8),
    ];
    const active = activeProjects(projects, definitions);
    expect(active.map((p) => p.id)).toEqual(['new', 'custom', 'old']);
    expect(active.map((p) => firstStatusName(p, definitions))).toEqual(['No status', 'custom-review', 'Active']);
    expect(projects[0].id).toBe('old');
  });

  it('shows the entries whose object exists with its current title, and opens each where it lives', () => {
    const entry = (kind: RecentActivityEntry['kind'], id: string): RecentActivityEntry => ({ kind, id, title: `stored ${id}`, at: 1, action: 'viewed' });
    const rows = continueRows(
      [entry('project', 'p'), entry('person', 'gone'), entry('note', 'notes/a.md'), entry('todo', 't'), entry('link', 'l'), entry('time', 'x'), entry('todo', 'done')],
      {
        projects: [project('p', [], 1, { title: 'Renamed', progress: 140 })],
        members: [member('m', 'Ann')],
        todos: [
          { id: 't', text: 'Write', completed: false, progress: 30, createdAt: 1, priority: 'low' },
          { id: 'done', text: 'Ship', completed: true, progress: 10, createdAt: 1, priority: 'low' },
        ],
        links: [{ id: 'l', title: 'Docs', url: 'https://x', description: '', isFolder: false }],
        timeLogs: [],
      },
    );
    expect(rows).toEqual([
      { entry: entry('project', 'p'), title: 'Renamed', kind: 'project', progress: 100 },
      { entry: entry('note', 'notes/a.md'), title: 'stored notes/a.md', kind: 'note' },
      { entry: entry('todo', 't'), title: 'Write', kind: 'todo', done: false, progress: 30 },
      { entry: entry('link', 'l'), title: 'Docs', kind: 'link' },
      { entry: entry('todo', 'done'), title: 'Ship', kind: 'todo', done: true, progress: 100 },
    ]);
    expect(
      (['person', 'project', 'todo', 'time', 'link'] as const).map((kind) => continueTarget(kind, 'a b/c')),
    ).toEqual([
      '/worktools/teams/a%20b%2Fc',
      '/worktools/projects?project=a%20b%2Fc',
      '/worktools/todo?item=a%20b%2Fc',
      '/worktools/time?item=a%20b%2Fc',
      '/worktools/links?item=a%20b%2Fc',
    ]);
  });
});

describe('world clock', () => {
  it('offers the 33 zones and names their offsets as UTC, UTC+1 or UTC+5:30', () => {
    expect(WORLD_CLOCK_ZONES).toHaveLength(33);
    const january = Date.UTC(2024, 0, 15, 12);
    const july = Date.UTC(2024, 6, 15, 12);
    const cases: [zone: string, at: number, label: string][] = [
      ['Etc/UTC', january, 'UTC'],
      ['Europe/London', january, 'UTC'],
      ['Europe/London', july, 'UTC+1'],
      ['Asia/Kolkata', july, 'UTC+5:30'],
      ['Asia/Kathmandu', july, 'UTC+5:45'],
      ['America/New_York', january, 'UTC-5'],
      ['Pacific/Auckland', january, 'UTC+13'],
    ];
    for (const [zone, at, label] of cases) expect(offsetLabel(zone, at), zone).toBe(label);
    expect(zoneTime('Asia/Kolkata', Date.UTC(2024, 6, 15, 20, 5))).toBe('01:35');
    expect(zoneTime('Mars/Olympus_Mons', july)).toBe('--:--');
  });
});
