import { describe, expect, it } from 'vitest';
import { timeEntry as entry } from '../test/records';
import { inTimeZone, local, localText } from '../test/timeZone';
import type { LinkRecord } from '../worktools/workToolsStore';
import { colorForLabel, dayTotals, holidayEntry, progressSegments, quickStartShortcuts, recentLabels, suggestionsFor } from './timeModel';

const HOUR = 3_600_000;


describe('day totals in a zone with a 02:00 change', () => {
  inTimeZone('America/New_York', () => new Date(2026, 2, 8, 2, 30).getHours() === 3);

  it('counts each entry inside the day bounds, the running one up to now and a stray open one not at all', () => {
    const logs = [
      // Across the whole short day and beyond: 23 hours of it fall on the 8th.
      entry('a', 'a', local('2026-03-07 20:00'), local('2026-03-09 02:00')),
      entry('b', 'b', local('2026-03-08 09:00'), null),
      entry('c', 'c', local('2026-03-08 10:00'), null),
    ];
    const now = local('2026-03-08 09:30');
    const totals = dayTotals({ timeLogs: logs, activeTimeLogId: 'b' }, local('2026-03-08 12:00'), now);
    expect(totals.byLabel).toEqual([
      { label: 'a', ms: 23 * HOUR },
      { label: 'b', ms: HOUR / 2 },
    ]);
    expect(totals.total).toBe(23.5 * HOUR);
    expect(dayTotals({ timeLogs: logs, activeTimeLogId: 'b' }, local('2026-11-01 12:00'), now).total).toBe(0);
    expect(dayTotals({ timeLogs: [entry('d', 'd', local('2026-11-01 00:00'), local('2026-11-02 00:00'))], activeTimeLogId: null }, local('2026-11-01 12:00'), now).total).toBe(25 * HOUR);
  });

  it.each([
    [8, '2026-03-08 17:00'],
    [7.5, '2026-03-08 16:00'],
  ])('a holiday with a target of %d hours runs from 09:00 to %s on that date', (hours, end) => {
    const holiday = holidayEntry(local('2026-03-08 15:00'), undefined, hours);
    expect([holiday.label, holiday.color, localText(holiday.startTime), localText(holiday.endTime)]).toEqual(['Holiday', '#FFD700', '2026-03-08 09:00', end]);
    expect(holidayEntry(local('2026-03-08 15:00'), 'PTO-1', hours).label).toBe('PTO-1');
  });
});

describe('colours and progress', () => {
  it('keeps a label at the colour of its place and gives a new one the next colour', () => {
    const byLabel = ['a', 'b', 'c', 'd'].map((label) => ({ label, ms: HOUR }));
    expect(colorForLabel('new', byLabel)).toBe('#FF4D4D');
    expect(colorForLabel('b', byLabel)).toBe('#00C7E6');
    const ten = Array.from({ length: 9 }, (_, i) => ({ label: `l${i}`, ms: HOUR }));
    expect(colorForLabel('tenth', ten)).toBe('#0078D4');
  });

  it('sizes each segment against the target, capped at the whole bar', () => {
    const segments = progressSegments([{ label: 'a', ms: 2 * HOUR }, { label: 'b', ms: 20 * HOUR }], 8);
    expect(segments.map((s) => [s.color, s.width])).toEqual([
      ['#0078D4', 25],
      ['#00C7E6', 100],
    ]);
  });
});

describe('Quick Start', () => {
  const logs = ['Email', 'A', 'B', 'A', 'PROJ-12: Fix login', 'C', 'D', 'E', 'F', 'G', 'H', 'I'].map((label, i) => entry(String(i), label, i, i + 1));

  it('takes recent labels newest first, without repeats or presets, at most 8', () => {
    expect(recentLabels(logs)).toEqual(['I', 'H', 'G', 'F', 'E', 'D', 'C', 'PROJ-12: Fix login']);
  });

  it('lists presets then recent labels, less the hidden ones, filtered by the search, with their kinds', () => {
    const shortcuts = quickStartShortcuts(logs, ['Design', 'I'], '');
    expect(shortcuts.slice(0, 4)).toEqual([
      { label: 'Meeting', kind: 'preset' },
      { label: 'Email', kind: 'preset' },
      { label: 'Development', kind: 'preset' },
      { label: 'H', kind: 'recent' },
    ]);
    expect(quickStartShortcuts(logs, [], 'fix')).toEqual([{ label: 'PROJ-12: Fix login', kind: 'linked' }]);
  });
});

describe('suggestions', () => {
  const link = (id: string, title: string, extra: Partial<LinkRecord> = {}): LinkRecord => ({ id, title, url: `https://x/${id}`, description: '', isFolder: false, ...extra });
  const links = [
    link('f', 'Sprint', { isFolder: true }),
    link('1', 'OX-1', { description: 'Login page', parentId: 'f' }),
    link('2', 'Docs', { url: 'https://wiki/login' }),
  ];
  const logs = [entry('a', 'Login review', 1, 2), entry('b', 'OX-1', 3, 4), entry('c', 'Login review', 5, 6)];

  it('shows the links that are not folders for an empty input', () => {
    expect(suggestionsFor(' ', links, logs).map((s) => (s.kind === 'link' ? s.link.id : s.label))).toEqual(['1', '2']);
  });

  it('matches links by title, address or description, then distinct log labels that are no link title', () => {
    const found = suggestionsFor('LOGIN', links, logs);
    expect(found.map((s) => (s.kind === 'link' ? [s.link.id, s.folder] : s.label))).toEqual([['1', 'Sprint'], ['2', undefined], 'Login review']);
  });
});
