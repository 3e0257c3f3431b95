// The shared store of the Tools module: to-dos, links, the time log, the Jira credentials, the
// notes view and a few preferences. Loaded once at start-up; afterwards every changed slice is
// written at once through the save queue, changes being seen by identity (actions replace what
// they change and never mutate in place).

import { create } from 'zustand';
import { loadAppConfig, saveAppConfig, workspaceRead, workspaceWrite } from '../persistence/storeAccess';
import { registerToolStoreInitializer } from '../persistence/toolStores';
import { newId } from './ids';
import {
  addManualEntry,
  adjustActive,
  deleteEntry,
  loadTimeLog,
  resumeEntry,
  splitAtMidnight,
  startEntry,
  stopEntry,
  updateEntry,
  type TimeLog,
  type TimeLogState,
  type TimeLogTag,
} from './timeLog';

export type { TimeLog, TimeLogTag } from './timeLog';

export type TodoPriority = 'low' | 'medium' | 'high';

export interface TodoItem {
  id: string;
  text: string;
  completed: boolean;
  progress: number;
  createdAt: number;
  priority: TodoPriority;
  category?: string;
  projectId?: string | null;
  completedAt?: number;
  progressBeforeCompletion?: number;
}

export interface LinkRecord {
  id: string;
  title: string;
  url: string;
  description: string;
  isFolder: boolean;
  children?: string[];
  parentId?: string;
  projectId?: string;
  status?: string;
  issueType?: string | null;
  issueIconUrl?: string | null;
  parentKey?: string | null;
  parentSummary?: string | null;
  updated?: string | null;
  assigneeName?: string | null;
  assigneeAvatarUrl?: string | null;
  subtaskCount?: number;
  lastFetched?: number;
}

export type NewLink = Omit<LinkRecord, 'id' | 'isFolder' | 'children'> & { isFolder?: boolean };

export interface TimeTrackerConfig {
  dailyTargetHours: number;
  defaultTaskId?: string;
  holidayTaskId?: string;
}

export interface UiPreferences {
  notesSidebarWidth: number;
  timeTrackerHiddenShortcuts: string[];
  completedToolGuides?: string[];
}

export interface NotesConfig {
  rootPath: string | null;
  expandedFolders: string[];
}

export interface WorkToolsData {
  isInitialized: boolean;
  todos: TodoItem[];
  todoCategories: string[];
  links: LinkRecord[];
  jiraEmail?: string;
  jiraToken?: string;
  timeLogs: TimeLog[];
  activeTimeLogId: string | null;
  timeTrackerConfig: TimeTrackerConfig;
  uiPreferences: UiPreferences;
  notesConfig: NotesConfig;
  requestedNotePath: string | null;
  requestedNoteInitialContent: string | null;
  requestedProjectId: string | null;
}

export interface WorkToolsActions {
  initialize(): Promise<void>;

  addTodo(text: string, category?: string, priority?: TodoPriority, projectId?: string): void;
  updateTodo(id: string, changes: Partial<TodoItem>): void;
  toggleTodo(id: string): void;
  deleteTodo(id: string): void;
  clearCompletedTodos(): void;
  removeTodoCategory(name: string): void;

  /** Adds the record and gives its id. */
  addLink(fields: NewLink): string;
  updateLink(id: string, changes: Partial<LinkRecord>): void;
  deleteLink(id: string): void;
  moveLink(id: string, newParentId?: string): void;
  getOrCreateProjectFolder(projectId: string, title: string, status: string): string;

  setJiraConfig(email: string, token: string): void;

  setNotesRootPath(path: string | null): void;
  toggleNoteFolder(path: string): void;
  setRequestedNotePath(path: string | null, initialContent?: string | null): void;
  setRequestedProjectId(id: string | null): void;
  setNotesSidebarWidth(width: number): void;
  setTimeTrackerHiddenShortcuts(labels: string[]): void;
  completeToolGuide(tool: string): void;

  tickTimeTracker(now: number): void;
  startTimeEntry(label: string, tag: TimeLogTag, color: string, linkedId?: string): void;
  stopTimeEntry(): void;
  deleteTimeLog(id: string): void;
  updateTimeLog(id: string, changes: Partial<TimeLog>): void;
  adjustActiveLogTime(ms: number): void;
  resumeTimeLog(id: string): void;
  addManualTimeLog(entry: Omit<TimeLog, 'id'> & { id?: string }): void;
  setDailyTarget(hours: number): void;
  setDefaultTaskConfig(taskId: string): void;
  setHolidayTaskConfig(taskId: string): void;
}

export type WorkToolsState = WorkToolsData & WorkToolsActions;

export const WORKTOOLS_CONFIG_STORE = 'worktools_config.json';
export const WORKTOOLS_SECRETS_STORE = 'worktools_secrets.json';
export const TODOS_DOC = { folder: 'todos', file: 'todos.json' } as const;
export const LINKS_DOC = { folder: 'links', file: 'links.json' } as const;
export const TIME_DOC = { folder: 'time', file: 'time.json' } as const;

const INITIAL_CATEGORIES = ['Work', 'Personal'];
const INITIAL_TIME_CONFIG: TimeTrackerConfig = { dailyTargetHours: 8 };
const INITIAL_PREFERENCES: UiPreferences = { notesSidebarWidth: 250, timeTrackerHiddenShortcuts: [] };
const INITIAL_NOTES_CONFIG: NotesConfig = { rootPath: null, expandedFolders: [] };

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const NO_TEXTS: string[] = [];
const isTextList = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((entry) => typeof entry === 'string');
// Readers of the inner fields of the stored objects, which are taken whole from the file: an
// absent value or one of the wrong kind reads as the initial value. They hand back the stored
// list itself when it is good, so a selector sees the same value until it changes.
export const expandedFoldersOf = (config: NotesConfig): string[] =>
  isTextList(config.expandedFolders) ? config.expandedFolders : NO_TEXTS;
export const notesSidebarWidthOf = (preferences: UiPreferences): number =>
  typeof preferences.notesSidebarWidth === 'number' && Number.isFinite(preferences.notesSidebarWidth)
    ? preferences.notesSidebarWidth
    : INITIAL_PREFERENCES.notesSidebarWidth;
export const completedToolGuidesOf = (preferences: UiPreferences): string[] =>
  isTextList(preferences.completedToolGuides) ? preferences.completedToolGuides : NO_TEXTS;
export const hiddenShortcutsOf = (preferences: UiPreferences): string[] =>
  isTextList(preferences.timeTrackerHiddenShortcuts) ? preferences.timeTrackerHiddenShortcuts : NO_TEXTS;

/**
 * Expanded folders are kept relative to the notes folder in slash form. Older versions stored
 * absolute Windows paths; those under the root are made relative, others are dropped.
 */
export function normalizeNotesConfig(stored: unknown): NotesConfig {
  // Missing, null or not an object: the initial value.
  if (!isObject(stored)) return INITIAL_NOTES_CONFIG;
  const value = stored as unknown as NotesConfig;
  if (typeof stored.rootPath !== 'string' || stored.rootPath === '') return value;
  const root = stored.rootPath.replace(/\\/g, '/').replace(/\/+$/, '');
  const folders = Array.isArray(stored.expandedFolders) ? stored.expandedFolders : [];
  const expandedFolders: string[] = [];
  for (const entry of folders) {
    if (typeof entry !== 'string') continue;
    let folder = entry.replace(/\\/g, '/');
    if (folder.startsWith(root + '/')) folder = folder.slice(root.length + 1);
    if (folder.startsWith('/') || /^[A-Za-z]:\//.test(folder)) continue;
    expandedFolders.push(folder);
  }
  return { ...value, rootPath: stored.rootPath, expandedFolders };
}

function secretText(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function withChildAdded(record: LinkRecord, id: string): LinkRecord {
  return { ...record, children: [...(record.children ?? []), id] };
}

function withChildRemoved(record: LinkRecord, id: string): LinkRecord {
  return { ...record, children: (record.children ?? []).filter((child) => child !== id) };
}

// Time-log actions are plain functions of the time slice; an unchanged slice is not set again.
function changeTimeLog(change: (state: TimeLogState) => TimeLogState): void {
  const s = useWorkToolsStore.getState();
  const current = { timeLogs: s.timeLogs, activeTimeLogId: s.activeTimeLogId };
  const next = change(current);
  if (next !== current) useWorkToolsStore.setState({ timeLogs: next.timeLogs, activeTimeLogId: next.activeTimeLogId });
}

export const useWorkToolsStore = create<WorkToolsState>()((set, get) => ({
  isInitialized: false,
  todos: [],
  todoCategories: INITIAL_CATEGORIES,
  links: [],
  jiraEmail: undefined,
  jiraToken: undefined,
  timeLogs: [],
  activeTimeLogId: null,
  timeTrackerConfig: INITIAL_TIME_CONFIG,
  uiPreferences: INITIAL_PREFERENCES,
  notesConfig: INITIAL_NOTES_CONFIG,
  requestedNotePath: null,
  requestedNoteInitialContent: null,
  requestedProjectId: null,

  async initialize() {
    set({ isInitialized: false });
    // One after another, in a fixed order; any failure leaves the store uninitialised so that
    // nothing is written over the files.
    const todos = await workspaceRead<TodoItem[]>(TODOS_DOC.folder, TODOS_DOC.file);
    const links = await workspaceRead<LinkRecord[]>(LINKS_DOC.folder, LINKS_DOC.file);
    const time = await workspaceRead(TIME_DOC.folder, TIME_DOC.file);
    const secrets = await loadAppConfig(WORKTOOLS_SECRETS_STORE, true);
    const config = await loadAppConfig(WORKTOOLS_CONFIG_STORE);

    const next: Partial<WorkToolsData> = {};
    if (todos !== null) next.todos = todos;
    if (links !== null) next.links = links;
    if (time !== null) Object.assign(next, loadTimeLog(time));
    if (isObject(config)) {
      // Each object is taken whole: there is no merge with the initial values inside them. A
      // value of the wrong kind (null among them) keeps the initial value, as a missing one does.
      if (isObject(config.timeTrackerConfig)) next.timeTrackerConfig = config.timeTrackerConfig as unknown as TimeTrackerConfig;
      if (Array.isArray(config.todoCategories)) next.todoCategories = config.todoCategories as string[];
      if (isObject(config.uiPreferences)) next.uiPreferences = config.uiPreferences as unknown as UiPreferences;
      next.notesConfig = normalizeNotesConfig(config.notesConfig);
    }
    if (secrets !== null) {
      const stored = isObject(secrets) ? secrets : {};
      next.jiraEmail = secretText(stored.jiraEmail);
      next.jiraToken = secretText(stored.jiraToken);
    }
    set(next);
    set({ isInitialized: true });
    get().tickTimeTracker(Date.now());
  },

  addTodo(text, category = 'Personal', priority = 'medium', projectId) {
    const item: TodoItem = {
      id: newId(),
      text,
      completed: false,
      progress: 0,
      category,
      priority,
      createdAt: Date.now(),
      ...(projectId !== undefined ? { projectId } : {}),
    };
    set((s) => ({
      todos: [item, ...s.todos],
      ...(s.todoCategories.includes(category) ? {} : { todoCategories: [...s.todoCategories, category] }),
    }));
  },

  updateTodo(id, changes) {
    set((s) => ({ todos: s.todos.map((t) => (t.id === id ? { ...t, ...changes } : t)) }));
  },

  toggleTodo(id) {
    set((s) => ({
      todos: s.todos.map((t) => {
        if (t.id !== id) return t;
        if (!t.completed) {
          return { ...t, completed: true, completedAt: Date.now(), progressBeforeCompletion: t.progress, progress: 100 };
        }
        const { completedAt: _at, progressBeforeCompletion: before, ...rest } = t;
        return { ...rest, completed: false, progress: Math.min(99, before ?? 0) };
      }),
    }));
  },

  deleteTodo(id) {
    set((s) => ({ todos: s.todos.filter((t) => t.id !== id) }));
  },

  clearCompletedTodos() {
    set((s) => ({ todos: s.todos.filter((t) => !t.completed) }));
  },

  removeTodoCategory(name) {
    set((s) => ({ todoCategories: s.todoCategories.filter((c) => c !== name) }));
  },

  addLink(fields) {
    const id = newId();
    const record: LinkRecord = { ...fields, id, isFolder: Boolean(fields.isFolder), children: [] };
    set((s) => {
      const parentId = fields.parentId;
      const rest =
        parentId !== undefined && s.links.some((l) => l.id === parentId)
          ? s.links.map((l) => (l.id === parentId ? withChildAdded(l, id) : l))
          : s.links;
      return { links: [record, ...rest] };
    });
    return id;
  },

  updateLink(id, changes) {
    set((s) => ({ links: s.links.map((l) => (l.id === id ? { ...l, ...changes } : l)) }));
  },

  deleteLink(id) {
    const { links } = get();
    const target = links.find((l) => l.id === id);
    if (!target) return;
    const removed = new Set([id]);
    // Parents may be listed after their children, so repeat until no record joins.
    for (let grew = true; grew; ) {
      grew = false;
      for (const l of links) {
        if (!removed.has(l.id) && l.parentId !== undefined && removed.has(l.parentId)) {
          removed.add(l.id);
          grew = true;
        }
      }
    }
    set({
      links: links
        .filter((l) => !removed.has(l.id))
        .map((l) => (l.id === target.parentId ? withChildRemoved(l, id) : l)),
    });
  },

  moveLink(id, newParentId) {
    const { links } = get();
    const record = links.find((l) => l.id === id);
    if (!record) return;
    const oldParentId = record.parentId;
    const sameFolder = oldParentId === newParentId;
    set({
      links: links.map((l) => {
        if (l.id === id) {
          const { parentId: _old, ...rest } = l;
          return newParentId === undefined ? rest : { ...rest, parentId: newParentId };
        }
        if (sameFolder) return l;
        if (l.id === oldParentId) return withChildRemoved(l, id);
        if (l.id === newParentId) return withChildAdded(l, id);
        return l;
      }),
    });
  },

  getOrCreateProjectFolder(projectId, title, status) {
    const existing = get().links.find((l) => l.isFolder && l.projectId === projectId);
    if (existing) return existing.id;
    const id = newId();
    const folder: LinkRecord = {
      id,
      title,
      isFolder: true,
      projectId,
      url: '',
      description: `Folder for project ${title}`,
      children: [],
      status,
    };
    set((s) => ({ links: [folder, ...s.links] }));
    return id;
  },

  setJiraConfig(email, token) {
    set({ jiraEmail: email, jiraToken: token });
  },

  setNotesRootPath(path) {
    set((s) => ({ notesConfig: { ...s.notesConfig, rootPath: path } }));
  },

  toggleNoteFolder(path) {
    set((s) => {
      const folders = expandedFoldersOf(s.notesConfig);
      const expandedFolders = folders.includes(path) ? folders.filter((f) => f !== path) : [...folders, path];
      return { notesConfig: { ...s.notesConfig, expandedFolders } };
    });
  },

  setRequestedNotePath(path, initialContent = null) {
    set({ requestedNotePath: path, requestedNoteInitialContent: initialContent });
  },

  setRequestedProjectId(id) {
    set({ requestedProjectId: id });
  },

  setNotesSidebarWidth(width) {
    set((s) => ({ uiPreferences: { ...s.uiPreferences, notesSidebarWidth: width } }));
  },

  setTimeTrackerHiddenShortcuts(labels) {
    set((s) => ({ uiPreferences: { ...s.uiPreferences, timeTrackerHiddenShortcuts: labels } }));
  },

  completeToolGuide(tool) {
    const done = completedToolGuidesOf(get().uiPreferences);
    if (done.includes(tool)) return;
    set((s) => ({ uiPreferences: { ...s.uiPreferences, completedToolGuides: [...done, tool] } }));
  },

  tickTimeTracker(now) {
    if (!get().isInitialized) return;
    changeTimeLog((s) => splitAtMidnight(s, now, newId));
  },

  startTimeEntry(label, tag, color, linkedId) {
    changeTimeLog((s) => startEntry(s, { label, tag, color, linkedId }, Date.now(), newId()));
  },

  stopTimeEntry() {
    changeTimeLog((s) => stopEntry(s, Date.now()));
  },

  deleteTimeLog(id) {
    changeTimeLog((s) => deleteEntry(s, id));
  },

  updateTimeLog(id, changes) {
    changeTimeLog((s) => updateEntry(s, id, changes));
  },

  adjustActiveLogTime(ms) {
    changeTimeLog((s) => adjustActive(s, ms, Date.now()));
  },

  resumeTimeLog(id) {
    changeTimeLog((s) => resumeEntry(s, id, Date.now()));
  },

  addManualTimeLog(entry) {
    changeTimeLog((s) => addManualEntry(s, entry, newId));
  },

  setDailyTarget(hours) {
    set((s) => ({ timeTrackerConfig: { ...s.timeTrackerConfig, dailyTargetHours: hours } }));
  },

  setDefaultTaskConfig(taskId) {
    set((s) => ({ timeTrackerConfig: { ...s.timeTrackerConfig, defaultTaskId: taskId } }));
  },

  setHolidayTaskConfig(taskId) {
    set((s) => ({ timeTrackerConfig: { ...s.timeTrackerConfig, holidayTaskId: taskId } }));
  },
}));

// Writes each changed slice once, only between two initialised states: the values set while
// loading are never written back.
useWorkToolsStore.subscribe((state, previous) => {
  if (!state.isInitialized || !previous.isInitialized) return;
  if (state.todos !== previous.todos) void workspaceWrite(TODOS_DOC.folder, TODOS_DOC.file, state.todos);
  if (state.links !== previous.links) void workspaceWrite(LINKS_DOC.folder, LINKS_DOC.file, state.links);
  if (state.timeLogs !== previous.timeLogs || state.activeTimeLogId !== previous.activeTimeLogId) {
    void workspaceWrite(TIME_DOC.folder, TIME_DOC.file, {
      schemaVersion: 2,
      timeLogs: state.timeLogs,
      activeTimeLogId: state.activeTimeLogId,
    });
  }
  if (
    state.timeTrackerConfig !== previous.timeTrackerConfig ||
    state.notesConfig !== previous.notesConfig ||
    state.todoCategories !== previous.todoCategories ||
    state.uiPreferences !== previous.uiPreferences
  ) {
    saveAppConfig(WORKTOOLS_CONFIG_STORE, {
      timeTrackerConfig: state.timeTrackerConfig,
      notesConfig: state.notesConfig,
      todoCategories: state.todoCategories,
      uiPreferences: state.uiPreferences,
    }).catch(() => {});
  }
  if (state.jiraEmail !== previous.jiraEmail || state.jiraToken !== previous.jiraToken) {
    saveAppConfig(
      WORKTOOLS_SECRETS_STORE,
      { jiraEmail: state.jiraEmail ?? '', jiraToken: state.jiraToken ?? '' },
      true,
    ).catch(() => {});
  }
});

registerToolStoreInitializer('worktools', () => useWorkToolsStore.getState().initialize());
