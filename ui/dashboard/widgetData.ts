// What the Continue widget lists: the recent activity, by the objects' current titles.

import type { ActivityKind, RecentActivityEntry } from '../worktools/recentActivityStore';
import type { TimeLog } from '../worktools/timeLog';
import type { LinkRecord, TodoItem } from '../worktools/workToolsStore';
import { clampProgress } from '../projects/ProgressRing';
import type { Project } from '../projects/statusRules';
import type { TeamMember } from '../teams/teamsModel';

export const CONTINUE_PREVIEW = 4;

export const KIND_LABELS: Readonly<Record<ActivityKind, string>> = {
  person: 'Team',
  todo: 'To Do',
  project: 'Project',
  note: 'Note',
  link: 'Link',
  time: 'Time',
};

export const KIND_COLORS: Readonly<Record<ActivityKind, string>> = {
  project: '#8b5cf6',
  person: '#00a97b',
  note: '#0078d4',
  todo: '#ef7900',
  link: '#0078d4',
  time: '#e35276',
};

export interface ContinueSources {
  projects: readonly Project[];
  members: readonly TeamMember[];
  todos: readonly TodoItem[];
  links: readonly LinkRecord[];
  timeLogs: readonly TimeLog[];
}

export type ContinueRow =
  | { entry: RecentActivityEntry; title: string; kind: 'project'; progress: number }
  | { entry: RecentActivityEntry; title: string; kind: 'todo'; done: boolean; progress: number }
  | { entry: RecentActivityEntry; title: string; kind: 'person' | 'note' | 'link' | 'time' };

const text = (value: unknown) => (typeof value === 'string' ? value : String(value ?? ''));

function rowFor(entry: RecentActivityEntry, s: ContinueSources): ContinueRow | null {
  switch (entry.kind) {
    case 'note':
      return { entry, title: entry.title, kind: 'note' };
    case 'project': {
      const project = s.projects.find((p) => p.id === entry.id);
      return project ? { entry, title: text(project.title), kind: 'project', progress: clampProgress(project.progress) } : null;
    }
    case 'person': {
      const member = s.members.find((m) => m.id === entry.id);
      return member ? { entry, title: text(member.fullName), kind: 'person' } : null;
    }
    case 'todo': {
      const todo = s.todos.find((t) => t.id === entry.id);
      if (!todo) return null;
      return { entry, title: text(todo.text), kind: 'todo', done: todo.completed === true, progress: todo.completed ? 100 : clampProgress(todo.progress) };
    }
    case 'link': {
      const link = s.links.find((l) => l.id === entry.id);
      return link ? { entry, title: text(link.title), kind: 'link' } : null;
    }
    case 'time': {
      const log = s.timeLogs.find((l) => l.id === entry.id);
      return log ? { entry, title: text(log.label), kind: 'time' } : null;
    }
    default:
      return null;
  }
}

/** The entries whose object still exists, with the object's current title; notes keep theirs. */
export function continueRows(entries: readonly RecentActivityEntry[], sources: ContinueSources): ContinueRow[] {
  return entries.map((entry) => rowFor(entry, sources)).filter((row): row is ContinueRow => row !== null);
}

/** Where a row opens: the tool's route, with the object named in the query or the path. */
export function continueTarget(kind: Exclude<ActivityKind, 'note'>, id: string): string {
  const encoded = encodeURIComponent(id);
  switch (kind) {
    case 'person':
      return `/worktools/teams/${encoded}`;
    case 'project':
      return `/worktools/projects?project=${encoded}`;
    case 'todo':
      return `/worktools/todo?item=${encoded}`;
    case 'time':
      return `/worktools/time?item=${encoded}`;
    case 'link':
      return `/worktools/links?item=${encoded}`;
  }
}
