import { describe, expect, it } from 'vitest';
import type { Project } from '../projects/statusRules';
import type { TeamMember, TimeOffRecord } from '../teams/teamsModel';
import { inTimeZone, local } from '../test/timeZone';
import type { RecentActivityEntry } from '../worktools/recentActivityStore';
import { offsetLabel, WORLD_CLOCK_ZONES, zoneTime } from './clocks';
import { isHoliday, timeOffBadge } from './teamModel';
import { continueRows, continueTarget } from './widgetData';

const member = (id: string, fullName: string): TeamMember => ({ id, fullName, role: '', tags: ['My Team'], health: 'green' });
const off = (over: Partial<TimeOffRecord>): TimeOffRecord => ({ id: 'r', employeeId: '', name: '', start: '', end: '', type: 'Vacation', ...over });

// West of Greenwich, where reading "2024-05-04" as UTC would put the day on May 3 at 17:00.
describe('the badge of a time-off record, west of UTC', () => {
  inTimeZone('America/Los_Angeles', () => new Date(2024, 0, 1).getTimezoneOffset() === 480);

  it('says when a later record starts, else until when it lasts', () => {
    const cases: [start: string, end: string, now: string, badge: string][] = [
      ['2024-05-04', '2024-05-06', '2024-05-03 23:59', 'Vacation (Starts May 4)'],
      ['2024-05-04', '2024-05-06', '2024-05-04 00:00', 'Vacation (Until May 6)'],
      ['2024-05-01', '2024-05-03', '2024-05-03 12:00', 'Vacation (Until May 3)'],
      ['', '2024-05-03', '2024-05-01 12:00', 'Vacation (Until May 3)'],
    ];
    for (const [start, end, now, badge] of cases) expect(timeOffBadge(off({ start, end }), local(now)), `${start}..${end} at ${now}`).toBe(badge);
    expect([isHoliday(off({ type: 'Company Holiday' })), isHoliday(off({ type: 'Vacation' }))]).toEqual([true, false]);
  });
});

describe('recent activity', () => {
  const project = (id: string, over: Partial<Project> = {}): Project => ({
    id,
    title: `Project ${id}`,
    description: '',
    color: '#0078d4',
    progress: 40,
    statuses: [],
    memberIds: [],
    createdAt: 1,
    updatedAt: 1,
    ...over,
  });

  it('shows the entries whose object exists with its current title, and opens each where it lives', () => {
    const entry = (kind: RecentActivityEntry['kind'], id: string): RecentActivityEntry => ({ kind, id, title: `stored ${id}`, at: 1, action: 'viewed' });
    const rows = continueRows(
      [entry('project', 'p'), entry('person', 'gone'), entry('person', 'm'), entry('note', 'notes/a.md'), entry('todo', 't'), entry('link', 'l'), entry('time', 'x'), entry('time', 'old'), entry('todo', 'done')],
      {
        projects: [project('p', { title: 'Renamed', progress: 140 })],
        members: [member('m', 'Ann')],
        todos: [
          { id: 't', text: 'Write', completed: false, progress: 30, createdAt: 1, priority: 'low' },
          { id: 'done', text: 'Ship', completed: true, progress: 10, createdAt: 1, priority: 'low' },
        ],
        links: [{ id: 'l', title: 'Docs', url: 'https://x', description: '', isFolder: false }],
        timeLogs: [{ id: 'x', label: 'Focus', color: '#0078D4', startTime: 1, endTime: 2, tag: 'common' }],
      },
    );
    expect(rows).toEqual([
      { entry: entry('project', 'p'), title: 'Renamed', kind: 'project', progress: 100 },
      { entry: entry('person', 'm'), title: 'Ann', kind: 'person' },
      { entry: entry('note', 'notes/a.md'), title: 'stored notes/a.md', kind: 'note' },
      { entry: entry('todo', 't'), title: 'Write', kind: 'todo', done: false, progress: 30 },
      { entry: entry('link', 'l'), title: 'Docs', kind: 'link' },
      { entry: entry('time', 'x'), title: 'Focus', kind: 'time' },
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
