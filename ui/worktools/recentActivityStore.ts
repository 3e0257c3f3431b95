// The short history of objects opened or changed in the Tools module, read by the dashboard.
// Loaded when the Tools shell first opens; records made before that are merged in. Writes are
// debounced through the save queue, so a pending one is still written when the program exits.

import { create } from 'zustand';
import { invoke } from '../bridge';
import { scheduleSave } from '../persistence/saveQueue';
import { workspaceRead } from '../persistence/storeAccess';
import { useWorkToolsStore, type WorkToolsState } from './workToolsStore';

export type ActivityKind = 'project' | 'person' | 'note' | 'todo' | 'link' | 'time';
export type ActivityAction = 'viewed' | 'edited';

export interface RecentActivityEntry {
  id: string;
  title: string;
  at: number;
  kind: ActivityKind;
  action: ActivityAction;
}

export interface RecentActivityState {
  entries: RecentActivityEntry[];
  initialized: boolean;
  record(kind: ActivityKind, id: string, title: string, action?: ActivityAction): void;
  remove(kind: ActivityKind, id: string): void;
  clear(): void;
  initialize(): Promise<void>;
}

export const ACTIVITY_DOC = { folder: 'dashboard', file: 'recent-activity.json' } as const;
export const MAX_ACTIVITY_ENTRIES = 40;
export const MAX_ACTIVITY_TITLE = 200;
export const ACTIVITY_SAVE_DELAY_MS = 250;

const KINDS: readonly string[] = ['project', 'person', 'note', 'todo', 'link', 'time'];

function isEntry(value: unknown): value is RecentActivityEntry {
  if (typeof value !== 'object' || value === null) return false;
  const e = value as Record<string, unknown>;
  return (
    KINDS.includes(e.kind as string) &&
    typeof e.id === 'string' &&
    typeof e.title === 'string' &&
    typeof e.at === 'number' &&
    Number.isFinite(e.at)
  );
}

/** Valid entries, newest first, one per object, at most 40. */
export function normalizeActivity(entries: readonly unknown[]): RecentActivityEntry[] {
  const sorted = entries.filter(isEntry).sort((a, b) => b.at - a.at);
  const seen = new Set<string>();
  const out: RecentActivityEntry[] = [];
  for (const entry of sorted) {
    const key = `${entry.kind}\n${entry.id}`;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(entry);
    if (out.length === MAX_ACTIVITY_ENTRIES) break;
  }
  return out;
}

let loading: Promise<void> | null = null;

export const useRecentActivityStore = create<RecentActivityState>()((set, get) => ({
  entries: [],
  initialized: false,

  record(kind, id, title, action = 'viewed') {
    const entry: RecentActivityEntry = { id, title: Array.from(String(title)).slice(0, MAX_ACTIVITY_TITLE).join(''), at: Date.now(), kind, action };
    set((s) => ({ entries: normalizeActivity([entry, ...s.entries]) }));
  },

  remove(kind, id) {
    const { entries } = get();
    const kept = entries.filter((e) => e.kind !== kind || e.id !== id);
    if (kept.length !== entries.length) set({ entries: kept });
  },

  clear() {
    set({ entries: [] });
  },

  initialize() {
    if (get().initialized) return Promise.resolve();
    loading ??= (async () => {
      try {
        const stored = await workspaceRead(ACTIVITY_DOC.folder, ACTIVITY_DOC.file);
        const merged = [...get().entries, ...(Array.isArray(stored) ? stored : [])];
        set({ entries: normalizeActivity(merged), initialized: true });
      } finally {
        loading = null;
      }
    })();
    return loading;
  },
}));

useRecentActivityStore.subscribe((state, previous) => {
  if (!state.initialized || state.entries === previous.entries) return;
  const content = JSON.stringify(state.entries, null, 2);
  scheduleSave(
    `${ACTIVITY_DOC.folder}/${ACTIVITY_DOC.file}`,
    () => invoke('workspace_write', { subPath: ACTIVITY_DOC.folder, filename: ACTIVITY_DOC.file, content }),
    ACTIVITY_SAVE_DELAY_MS,
  );
});

/** Forgets the entries and any running load; for tests. */
export function resetRecentActivityForTests(): void {
  loading = null;
  useRecentActivityStore.setState({ entries: [], initialized: false });
}

/**
 * Records as edited every item of `next` that is new or a different object than in `previous`,
 * and removes the entries of items that disappeared.
 */
export function recordListChanges<T extends { id: string }>(
  kind: ActivityKind,
  previous: readonly T[],
  next: readonly T[],
  title: (item: T) => unknown,
): void {
  const { record, remove } = useRecentActivityStore.getState();
  const before = new Map(previous.map((item) => [item.id, item]));
  const after = new Set(next.map((item) => item.id));
  for (const item of next) if (before.get(item.id) !== item) record(kind, item.id, String(title(item) ?? ''), 'edited');
  for (const item of previous) if (!after.has(item.id)) remove(kind, item.id);
}

export type StopWatching = () => void;
type WatcherStart = () => StopWatching;

// The stores of other tools (projects, team) add their watchers here when they load.
const watchers = new Map<string, WatcherStart>();

export function registerRecentActivityWatcher(name: string, start: WatcherStart): void {
  watchers.set(name, start);
}

function watchWorkTools(): StopWatching {
  return useWorkToolsStore.subscribe((state: WorkToolsState, previous: WorkToolsState) => {
    if (!state.isInitialized || !previous.isInitialized) return;
    if (state.todos !== previous.todos) recordListChanges('todo', previous.todos, state.todos, (t) => t.text);
    if (state.links !== previous.links) recordListChanges('link', previous.links, state.links, (l) => l.title);
    if (state.timeLogs !== previous.timeLogs) recordListChanges('time', previous.timeLogs, state.timeLogs, (t) => t.label);
  });
}

registerRecentActivityWatcher('worktools', watchWorkTools);

/** Starts every registered watcher; the result stops them all. */
export function startRecentActivityWatchers(): StopWatching {
  const stops = [...watchers.values()].map((start) => start());
  return () => stops.forEach((stop) => stop());
}
