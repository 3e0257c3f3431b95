import { describe, expect, it } from 'vitest';
import { timeEntry } from '../test/records';
import { inTimeZone, local, localText } from '../test/timeZone';
import {
  adjustActive,
  deleteEntry,
  loadTimeLog,
  readDailyTargetHours,
  readHiddenShortcuts,
  resumeEntry,
  splitAtMidnight,
  startEntry,
  stopEntry,
  updateEntry,
  type TimeLog,
  type TimeLogState,
} from './timeLog';

const entry = (id: string, startTime: number, endTime: number | null, extra: Partial<TimeLog> = {}) => timeEntry(id, `task ${id}`, startTime, endTime, extra);

function ids() {
  let n = 0;
  return () => `n${++n}`;
}

const HOUR = 3_600_000;

// Each row: a zone, when the entry started and the time of the tick (local times of that zone),
// and the entries that come out as [start, end, hours].
const splits: [string, () => boolean, string, string, [string, string | null, number | null][]][] = [
  [
    'America/New_York',
    () => new Date(2026, 2, 8, 2, 30).getHours() === 3,
    // Spring forward at 02:00: the 8th has 23 hours.
    '2026-03-07 22:00',
    '2026-03-09 01:30',
    [
      ['2026-03-07 22:00', '2026-03-08 00:00', 2],
      ['2026-03-08 00:00', '2026-03-09 00:00', 23],
      ['2026-03-09 00:00', null, null],
    ],
  ],
  [
    'America/New_York',
    () => new Date(2026, 2, 8, 2, 30).getHours() === 3,
    // Fall back at 02:00: the 1st of November has 25 hours.
    '2026-10-31 23:00',
    '2026-11-02 00:00',
    [
      ['2026-10-31 23:00', '2026-11-01 00:00', 1],
      ['2026-11-01 00:00', '2026-11-02 00:00', 25],
      ['2026-11-02 00:00', null, null],
    ],
  ],
  [
    'America/Santiago',
    () => new Date(2026, 8, 6).getHours() === 1,
    // Midnight itself is skipped: the 6th of September starts at 01:00.
    '2026-09-05 22:00',
    '2026-09-07 01:30',
    [
      ['2026-09-05 22:00', '2026-09-06 01:00', 2],
      ['2026-09-06 01:00', '2026-09-07 00:00', 23],
      ['2026-09-07 00:00', null, null],
    ],
  ],
  [
    'America/Santiago',
    () => new Date(2026, 8, 6).getHours() === 1,
    // Clocks go back from midnight to 23:00: the 4th of April has 25 hours.
    '2026-04-04 22:00',
    '2026-04-05 00:30',
    [
      ['2026-04-04 22:00', '2026-04-05 00:00', 3],
      ['2026-04-05 00:00', null, null],
    ],
  ],
];

describe.each([...new Set(splits.map((row) => row[0]))])('midnight split in %s', (zone) => {
  inTimeZone(zone, splits.find((row) => row[0] === zone)![1]);

  it.each(splits.filter((row) => row[0] === zone).map((row) => row.slice(2) as [string, string, [string, string | null, number | null][]]))(
    'an entry from %s ticked at %s gives one entry per day',
    (start, now, expected) => {
      const state = { timeLogs: [entry('a', local(start), null)], activeTimeLogId: 'a' };
      const split = splitAtMidnight(state, local(now), ids());
      expect(
        split.timeLogs.map((e) => [localText(e.startTime), localText(e.endTime), e.endTime === null ? null : (e.endTime - e.startTime) / HOUR]),
      ).toEqual(expected);
      const last = split.timeLogs[split.timeLogs.length - 1];
      expect(split.activeTimeLogId).toBe(last.id);
      expect(split.timeLogs.map((e) => e.continuedFromPreviousDay ?? false)).toEqual(expected.map((_, i) => i > 0));
      // The next tick on the same day changes nothing.
      expect(splitAtMidnight(split, local(now) + 1000, ids())).toBe(split);
    },
  );
});

describe('midnight split', () => {
  it('leaves a log without a running entry untouched and drops an active id whose entry has ended', () => {
    const ended = { timeLogs: [entry('a', 0, 10)], activeTimeLogId: null };
    expect(splitAtMidnight(ended, Date.now(), ids())).toBe(ended);
    expect(splitAtMidnight({ ...ended, activeTimeLogId: 'a' }, Date.now(), ids())).toEqual(ended);
  });
});

describe('loading and repair', () => {
  const doc = (timeLogs: unknown[], activeTimeLogId: string | null = null) => ({ schemaVersion: 2, timeLogs, activeTimeLogId });
  const ends = (state: TimeLogState) => state.timeLogs.map((e) => [e.id, e.endTime]);

  it.each<[string, unknown, [string, number | null][], string | null]>([
    ['the stored active entry keeps running and a later open one ends at its own start', doc([entry('a', 100, null), entry('b', 200, null)], 'a'), [['a', null], ['b', 200]], 'a'],
    ['without a stored id the latest open entry runs and the earlier ends where it starts', doc([entry('a', 100, null), entry('b', 200, null)]), [['a', 200], ['b', null]], 'b'],
    ['an older bare array is repaired the same way', [entry('a', 300, null), entry('b', 100, null), entry('c', 200, 250)], [['a', null], ['b', 300], ['c', 250]], 'a'],
    ['a stored active id naming an ended entry leaves nothing running', doc([entry('a', 100, 150)], 'a'), [['a', 150]], null],
    ['an entry without an end named as active runs', doc([{ id: 'a', label: 'x', color: '#0078D4', startTime: 100, tag: 'common' }], 'a'), [['a', null]], 'a'],
    [
      'an entry without an end that is not active ends at its own start',
      doc([{ id: 'a', label: 'x', color: '#0078D4', startTime: 100, tag: 'common' }, entry('b', 50, null)], 'b'),
      [['a', 100], ['b', null]],
      'b',
    ],
  ])('%s', (_, document, expectedEnds, active) => {
    const loaded = loadTimeLog(document);
    expect(ends(loaded)).toEqual(expectedEnds);
    expect(loaded.activeTimeLogId).toBe(active);
    // Every entry is written with the key, null while it runs.
    expect(loaded.timeLogs.every((e) => 'endTime' in e)).toBe(true);
  });

  it('writes a running entry with an explicit null end', () => {
    const loaded = loadTimeLog(doc([{ id: 'a', label: 'x', color: '#0078D4', startTime: 100, tag: 'common' }], 'a'));
    expect(JSON.parse(JSON.stringify(loaded)).timeLogs[0]).toHaveProperty('endTime', null);
  });
});

describe('entry actions', () => {
  const NOW = 10 * HOUR;

  it('starting closes the running entry at now and appends the new one as active', () => {
    const state = { timeLogs: [entry('a', NOW - HOUR, null)], activeTimeLogId: 'a' };
    const next = startEntry(state, { label: 'Email', tag: 'common', color: '#00C7E6' }, NOW, 'b');
    expect(next.timeLogs).toEqual([entry('a', NOW - HOUR, NOW), { id: 'b', label: 'Email', color: '#00C7E6', startTime: NOW, endTime: null, tag: 'common' }]);
    expect(next.activeTimeLogId).toBe('b');
    expect(stopEntry(next, NOW + 5)).toEqual({ timeLogs: [next.timeLogs[0], { ...next.timeLogs[1], endTime: NOW + 5 }], activeTimeLogId: null });
  });

  it.each([
    ['"+10m" on an entry started 5 minutes ago moves its start 10 minutes back', 600_000, NOW - 15 * 60_000],
    ['"-10m" on it moves its start to now at most', -600_000, NOW],
  ])('%s', (_, ms, start) => {
    const state = { timeLogs: [entry('a', NOW - 5 * 60_000, null)], activeTimeLogId: 'a' };
    expect(adjustActive(state, ms, NOW).timeLogs[0].startTime).toBe(start);
  });

  it('resuming an ended entry keeps its duration, ends now and closes the running one', () => {
    const yesterday = NOW - 24 * HOUR;
    const state = {
      timeLogs: [entry('old', yesterday, yesterday + 30 * 60_000, { continuedFromPreviousDay: true }), entry('run', NOW - 60_000, null)],
      activeTimeLogId: 'run',
    };
    const next = resumeEntry(state, 'old', NOW);
    expect(next.activeTimeLogId).toBe('old');
    expect(next.timeLogs[0]).toEqual(entry('old', NOW - 30 * 60_000, null));
    expect(next.timeLogs[1].endTime).toBe(NOW);
    // A zero-length entry keeps its start, and so its mark.
    const still = resumeEntry({ timeLogs: [entry('z', NOW, NOW, { continuedFromPreviousDay: true })], activeTimeLogId: null }, 'z', NOW);
    expect(still.timeLogs[0].continuedFromPreviousDay).toBe(true);
    expect(resumeEntry(next, 'old', NOW + 1)).toBe(next);
  });

  it('operations on entries that do not exist change nothing', () => {
    const state = { timeLogs: [entry('a', 1, 2)], activeTimeLogId: null };
    expect(deleteEntry(state, 'x')).toBe(state);
    expect(updateEntry(state, 'x', { label: 'y' })).toBe(state);
    expect(resumeEntry(state, 'x', 5)).toBe(state);
    expect(stopEntry(state, 5)).toBe(state);
    expect(deleteEntry({ ...state, activeTimeLogId: 'a' }, 'a')).toEqual({ timeLogs: [], activeTimeLogId: null });
  });
});

describe('stored configuration readers', () => {
  it.each([
    [{ dailyTargetHours: 7.5 }, 7.5],
    [{ dailyTargetHours: 0 }, 8],
    [{ dailyTargetHours: '6' }, 8],
    [{}, 8],
    [null, 8],
  ])('daily target of %j is %d', (config, hours) => {
    expect(readDailyTargetHours(config)).toBe(hours);
  });

  it.each([
    [{ timeTrackerHiddenShortcuts: ['Email', 3] }, ['Email']],
    [{ timeTrackerHiddenShortcuts: 'Email' }, []],
    [{ notesSidebarWidth: 250 }, []],
  ])('hidden shortcuts of %j are %j', (preferences, labels) => {
    expect(readHiddenShortcuts(preferences)).toEqual(labels);
  });
});
