// Projects and their status definitions, saved as `projects.json` in the folder `projects`.
// Loaded at start-up with the other Tools stores; afterwards every change of the three saved
// values writes the whole document through the save queue (changes seen by identity).

import { create } from 'zustand';
import { workspaceRead, workspaceWrite } from '../persistence/storeAccess';
import { registerToolStoreInitializer } from '../persistence/toolStores';
import { newId } from '../worktools/ids';
import { recordListChanges, registerRecentActivityWatcher } from '../worktools/recentActivityStore';
import {
  DEFAULT_STATUS_DEFINITIONS,
  DEFAULT_STATUS_ID,
  projectsDocument,
  readProjectsDocument,
  removeStatus,
  reorderDefinitions,
  toggleStatusIn,
  type Project,
  type StatusDefinition,
} from './statusRules';

export type { Project, StatusDefinition } from './statusRules';

export const PROJECTS_DOC = { folder: 'projects', file: 'projects.json' } as const;

export type NewProject = Omit<Project, 'id' | 'createdAt' | 'updatedAt'>;
export type ProjectChanges = Partial<Omit<Project, 'id' | 'createdAt'>>;

export interface ProjectsState {
  isInitialized: boolean;
  projects: Project[];
  statusDefinitions: StatusDefinition[];
  defaultStatusId: string | null;

  /** Adds the project at the front and gives its id. */
  addProject(fields: NewProject): string;
  updateProject(id: string, changes: ProjectChanges): void;
  deleteProject(id: string): void;
  toggleStatus(projectId: string, statusId: string): void;
  setDefaultStatusId(id: string | null): void;
  addStatusDefinition(): void;
  updateStatusDefinition(id: string, changes: Partial<Omit<StatusDefinition, 'id'>>): void;
  reorderStatus(id: string, step: -1 | 1): void;
  removeStatusDefinition(id: string, replacement: string | null): void;
  initialize(): Promise<void>;
}

export const NEW_STATUS_NAME = 'New status';
export const NEW_STATUS_COLOR = '#0078d4';

// One load at a time: the settings section may start it while start-up's load runs.
let loading: Promise<void> | null = null;

export const useProjectsStore = create<ProjectsState>()((set, get) => ({
  isInitialized: false,
  projects: [],
  statusDefinitions: [...DEFAULT_STATUS_DEFINITIONS],
  defaultStatusId: DEFAULT_STATUS_ID,

  addProject(fields) {
    const now = Date.now();
    const project: Project = { ...fields, id: newId(), createdAt: now, updatedAt: now };
    set((s) => ({ projects: [project, ...s.projects] }));
    return project.id;
  },

  updateProject(id, changes) {
    if (!get().projects.some((p) => p.id === id)) return;
    const now = Date.now();
    set((s) => ({ projects: s.projects.map((p) => (p.id === id ? { ...p, ...changes, updatedAt: now } : p)) }));
  },

  deleteProject(id) {
    const { projects } = get();
    const kept = projects.filter((p) => p.id !== id);
    if (kept.length !== projects.length) set({ projects: kept });
  },

  toggleStatus(projectId, statusId) {
    const { projects, statusDefinitions } = get();
    const project = projects.find((p) => p.id === projectId);
    if (!project) return;
    const statuses = toggleStatusIn(project.statuses, statusId, statusDefinitions);
    if (statuses === project.statuses) return;
    const now = Date.now();
    set({ projects: projects.map((p) => (p.id === projectId ? { ...p, statuses, updatedAt: now } : p)) });
  },

  setDefaultStatusId(id) {
    set({ defaultStatusId: id });
  },

  addStatusDefinition() {
    const definition: StatusDefinition = {
      id: newId(),
      name: NEW_STATUS_NAME,
      color: NEW_STATUS_COLOR,
      exclusiveGroup: null,
      closesProject: false,
    };
    set((s) => ({ statusDefinitions: [...s.statusDefinitions, definition] }));
  },

  updateStatusDefinition(id, changes) {
    set((s) => ({ statusDefinitions: s.statusDefinitions.map((d) => (d.id === id ? { ...d, ...changes } : d)) }));
  },

  reorderStatus(id, step) {
    const { statusDefinitions } = get();
    const next = reorderDefinitions(statusDefinitions, id, step);
    if (next !== statusDefinitions) set({ statusDefinitions: next });
  },

  removeStatusDefinition(id, replacement) {
    const { projects, statusDefinitions, defaultStatusId } = get();
    const current = { projects, statusDefinitions, defaultStatusId };
    const next = removeStatus(current, id, replacement, Date.now());
    if (next !== current) set(next);
  },

  initialize() {
    loading ??= (async () => {
      try {
        set({ isInitialized: false });
        const stored = await workspaceRead(PROJECTS_DOC.folder, PROJECTS_DOC.file);
        if (stored !== null) set(readProjectsDocument(stored));
        set({ isInitialized: true });
      } finally {
        loading = null;
      }
    })();
    return loading;
  },
}));

// Writes the document on every change after loading; the values set by loading are not written.
useProjectsStore.subscribe((state, previous) => {
  if (!state.isInitialized || !previous.isInitialized) return;
  if (
    state.projects === previous.projects &&
    state.statusDefinitions === previous.statusDefinitions &&
    state.defaultStatusId === previous.defaultStatusId
  )
    return;
  void workspaceWrite(PROJECTS_DOC.folder, PROJECTS_DOC.file, projectsDocument(state));
});

registerToolStoreInitializer('projects', () => useProjectsStore.getState().initialize());

// Edits and removals of projects reach the recent activity while the Tools shell is open.
registerRecentActivityWatcher('projects', () =>
  useProjectsStore.subscribe((state, previous) => {
    if (!state.isInitialized || !previous.isInitialized || state.projects === previous.projects) return;
    recordListChanges('project', previous.projects, state.projects, (p) => p.title);
  }),
);

/** Back to the state at creation, with no load running; for tests. */
export function resetProjectsStoreForTests(): void {
  loading = null;
  useProjectsStore.setState(useProjectsStore.getInitialState(), true);
}
