// What the time tracker page shows, computed from the time slice: day totals, colours, the
// suggestions below the form, the Quick Start shortcuts and the holiday entry.

import { matchSearch } from '../worktools/viewQuery';
import { HOLIDAY_COLOR, TIME_PALETTE, dayBounds, type TimeLog, type TimeLogState, type TimeLogTag } from '../worktools/timeLog';
import type { LinkRecord } from '../worktools/workToolsStore';

export const QUICK_START_PRESETS = ['Meeting', 'Email', 'Development', 'Design'] as const;
export const DEFAULT_ENTRY_LABEL = 'Focus Time';
export const HOLIDAY_LABEL = 'Holiday';
export const TEN_MINUTES_MS = 600_000;
const HOUR_MS = 3_600_000;
const MAX_SUGGESTIONS = 20;
const RECENT_SCAN = 20;
const MAX_RECENT = 8;

export const paletteColor = (index: number) => TIME_PALETTE[index % TIME_PALETTE.length];

/** The end an entry counts with: the running one up to now, another open one not at all. */
export function effectiveEnd(entry: TimeLog, activeId: string | null, now: number): number {
  if (entry.endTime !== null) return entry.endTime;
  if (entry.id === activeId) return entry.startTime + Math.max(0, now - entry.startTime);
  return entry.startTime;
}

export interface LabelTotal {
  label: string;
  ms: number;
}

export interface DayTotals {
  total: number;
  /** Labels with time on the day, in the order of their first entry in the log. */
  byLabel: LabelTotal[];
}

/** Each entry's overlap with the day of `day`, summed, and per label. */
export function dayTotals(state: TimeLogState, day: number, now: number): DayTotals {
  const [from, to] = dayBounds(day);
  const byLabel = new Map<string, number>();
  let total = 0;
  for (const entry of state.timeLogs) {
    const overlap = Math.min(to, effectiveEnd(entry, state.activeTimeLogId, now)) - Math.max(from, entry.startTime);
    if (overlap <= 0) continue;
    total += overlap;
    byLabel.set(entry.label, (byLabel.get(entry.label) ?? 0) + overlap);
  }
  return { total, byLabel: [...byLabel].map(([label, ms]) => ({ label, ms })) };
}

export interface ProgressSegment extends LabelTotal {
  color: string;
  /** Percent of the daily target, at most 100. */
  width: number;
}

export function progressSegments(byLabel: readonly LabelTotal[], targetHours: number): ProgressSegment[] {
  const target = targetHours * HOUR_MS;
  return byLabel.map((t, i) => ({ ...t, color: paletteColor(i), width: Math.min(100, (t.ms / target) * 100) }));
}

/** A label keeps the colour of its place among the day's labels; a new one takes the next. */
export function colorForLabel(label: string, byLabel: readonly LabelTotal[]): string {
  const index = byLabel.findIndex((t) => t.label === label);
  return paletteColor(index >= 0 ? index : byLabel.length);
}

export interface EntryStart {
  label: string;
  tag: TimeLogTag;
  linkedId?: string;
}

export function linkEntry(link: LinkRecord): EntryStart {
  const label = link.description ? `${link.title}: ${link.description}` : link.title;
  return { label, tag: 'jira', linkedId: link.title };
}

export type Suggestion = { kind: 'link'; link: LinkRecord; folder?: string } | { kind: 'recent'; label: string };

export function suggestionsFor(input: string, links: readonly LinkRecord[], logs: readonly TimeLog[]): Suggestion[] {
  const folderOf = (link: LinkRecord) => links.find((l) => l.id === link.parentId && l.isFolder)?.title;
  const asLink = (link: LinkRecord): Suggestion => ({ kind: 'link', link, folder: folderOf(link) });
  const items = links.filter((l) => !l.isFolder);
  const needle = input.trim().toLowerCase();
  if (needle === '') return items.slice(0, MAX_SUGGESTIONS).map(asLink);
  const contains = (text: string | undefined) => (text ?? '').toLowerCase().includes(needle);
  const found: Suggestion[] = items.filter((l) => contains(l.title) || contains(l.url) || contains(l.description)).map(asLink);
  const titles = new Set(links.map((l) => l.title));
  const labels = new Set<string>();
  for (const entry of logs) {
    if (contains(entry.label) && !titles.has(entry.label) && !labels.has(entry.label)) {
      labels.add(entry.label);
      found.push({ kind: 'recent', label: entry.label });
    }
  }
  return found.slice(0, MAX_SUGGESTIONS);
}

export type ShortcutKind = 'preset' | 'linked' | 'recent';

export interface Shortcut {
  label: string;
  kind: ShortcutKind;
}

const PRESETS: readonly string[] = QUICK_START_PRESETS;

/** Labels of the last 20 entries, most recent first, without repeats or presets, at most 8. */
export function recentLabels(logs: readonly TimeLog[]): string[] {
  const out: string[] = [];
  for (const entry of logs.slice(-RECENT_SCAN).reverse()) {
    if (PRESETS.includes(entry.label) || out.includes(entry.label)) continue;
    out.push(entry.label);
    if (out.length === MAX_RECENT) break;
  }
  return out;
}

export function quickStartShortcuts(logs: readonly TimeLog[], hidden: readonly string[], query: string): Shortcut[] {
  const kindOf = (label: string): ShortcutKind =>
    PRESETS.includes(label) ? 'preset' : /^[A-Z]+-\d+:/.test(label) ? 'linked' : 'recent';
  return [...PRESETS, ...recentLabels(logs)]
    .filter((label) => !hidden.includes(label) && matchSearch(query, label))
    .map((label) => ({ label, kind: kindOf(label) }));
}

/** The entry "Set as holiday" adds: 09:00 for the daily target in whole hours, on that date. */
export function holidayEntry(day: number, holidayTaskId: string | undefined, targetHours: number): Omit<TimeLog, 'id'> {
  const d = new Date(day);
  const hours = Math.floor(targetHours);
  return {
    label: holidayTaskId || HOLIDAY_LABEL,
    tag: 'common',
    color: HOLIDAY_COLOR,
    startTime: new Date(d.getFullYear(), d.getMonth(), d.getDate(), 9).getTime(),
    endTime: new Date(d.getFullYear(), d.getMonth(), d.getDate(), 9 + hours).getTime(),
  };
}

/** Entries that start on the day of `day` and match the search, newest first. */
export function timelineEntries(logs: readonly TimeLog[], day: number, query: string): TimeLog[] {
  const [from, to] = dayBounds(day);
  return logs
    .filter((e) => e.startTime >= from && e.startTime < to && matchSearch(query, e.label, e.linkedId))
    .sort((a, b) => b.startTime - a.startTime);
}

const two = (n: number) => String(n).padStart(2, '0');

/** Hours, minutes and seconds, two digits each, joined by colons. */
export function formatClock(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${two(Math.floor(seconds / 3600))}:${two(Math.floor(seconds / 60) % 60)}:${two(seconds % 60)}`;
}

/** "TODAY", or the short month and day in capitals. */
export function dayLabel(day: number, today: number): string {
  if (day === today) return 'TODAY';
  return new Date(day).toLocaleDateString(undefined, { month: 'short', day: 'numeric' }).toUpperCase();
}

export function shortDate(day: number): string {
  return new Date(day).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

export function clockTime(time: number): string {
  return new Date(time).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}
