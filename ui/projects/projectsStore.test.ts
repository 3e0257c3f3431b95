import { vi } from 'vitest';
import { flushAllSaves } from '../persistence/saveQueue';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { resetRecentActivityForTests, startRecentActivityWatchers, useRecentActivityStore } from '../worktools/recentActivityStore';
import { resetProjectsStoreForTests, useProjectsStore, type Project } from './projectsStore';
import { DEFAULT_STATUS_DEFINITIONS } from './statusRules';

let shell: ShellHost;
const KEY = 'projects/projects.json';
const stored = () => {
  const doc = shell.storage.documents.get(KEY);
  return doc ? JSON.parse(doc.content) : undefined;
};
const writes = () => shell.host.callsOf('workspace_write').filter((c) => c.args.subPath === 'projects');
const store = () => useProjectsStore.getState();

function project(id: string, statuses: string[], over: Partial<Project> = {}): Project {
  return { id, title: id, description: '', color: '#0078d4', statuses, memberIds: [], externalMembers: [], progress: 0, createdAt: 1, updatedAt: 1, ...over };
}

beforeEach(() => {
  shell = setUpShellHost();
  resetProjectsStoreForTests();
  resetRecentActivityForTests();
});
afterEach(() => vi.restoreAllMocks());

it('starts from the defaults without a document and writes nothing before a first change', async () => {
  await store().initialize();
  await flushAllSaves();
  expect(store()).toMatchObject({ isInitialized: true, projects: [], defaultStatusId: 'active' });
  expect(store().statusDefinitions).toEqual(DEFAULT_STATUS_DEFINITIONS);
  expect(writes()).toEqual([]);

  vi.spyOn(Date, 'now').mockReturnValue(1000);
  const id = store().addProject({ title: 'Launch', description: '', color: '#d13438', statuses: ['active'], memberIds: [], externalMembers: [], progress: 0 });
  await flushAllSaves();
  expect(stored()).toEqual({
    schemaVersion: 2,
    projects: [{ id, title: 'Launch', description: '', color: '#d13438', statuses: ['active'], memberIds: [], externalMembers: [], progress: 0, createdAt: 1000, updatedAt: 1000 }],
    statusDefinitions: DEFAULT_STATUS_DEFINITIONS,
    defaultStatusId: 'active',
  });
  expect(shell.storage.documents.get(KEY)!.content).toContain('\n  "schemaVersion": 2');
});

it('reads the older array form and saves it back in the object form at the first change, stored-only fields kept', async () => {
  const old = project('p1', ['active', 'custom-review'], { dueDate: '2024-09-01' });
  delete old.externalMembers;
  shell.storage.documents.set(KEY, { content: '\uFEFF' + JSON.stringify([old]) });
  await store().initialize();
  expect(store().defaultStatusId).toBe('active');
  expect(store().statusDefinitions.at(-1)).toMatchObject({ id: 'custom-review', name: 'custom review' });
  await flushAllSaves();
  expect(writes()).toEqual([]);

  vi.spyOn(Date, 'now').mockReturnValue(50);
  store().toggleStatus('p1', 'completed');
  await flushAllSaves();
  const saved = stored();
  expect(saved.schemaVersion).toBe(2);
  expect(saved.defaultStatusId).toBe('active');
  expect(saved.projects).toEqual([{ ...old, statuses: ['custom-review', 'completed'], updatedAt: 50 }]);
  expect(saved.statusDefinitions).toHaveLength(DEFAULT_STATUS_DEFINITIONS.length + 1);
});

it('saves every change in order, each write with the whole document', async () => {
  shell.storage.documents.set(KEY, {
    content: JSON.stringify({ schemaVersion: 2, projects: [project('p1', ['in-progress'])], statusDefinitions: DEFAULT_STATUS_DEFINITIONS, defaultStatusId: null }),
  });
  await store().initialize();
  store().addStatusDefinition();
  const added = store().statusDefinitions.at(-1)!;
  expect(added).toMatchObject({ name: 'New status', color: '#0078d4', exclusiveGroup: null, closesProject: false });
  store().updateStatusDefinition(added.id, { name: 'Review', exclusiveGroup: 'phase' });
  store().removeStatusDefinition('in-progress', added.id);
  store().setDefaultStatusId(added.id);
  store().reorderStatus(added.id, -1);
  await flushAllSaves();
  expect(writes()).toHaveLength(5);
  const saved = stored();
  expect(saved.projects[0].statuses).toEqual([added.id]);
  expect(saved.defaultStatusId).toBe(added.id);
  expect(saved.statusDefinitions.map((d: { id: string }) => d.id).slice(-2)).toEqual([added.id, 'released']);
});

it('shares one load between start-up and the settings section', async () => {
  shell.storage.documents.set(KEY, { content: JSON.stringify([project('p1', [])]) });
  await Promise.all([store().initialize(), store().initialize()]);
  expect(shell.host.callsOf('workspace_read').filter((c) => c.args.subPath === 'projects')).toHaveLength(1);
  expect(store().projects.map((p) => p.id)).toEqual(['p1']);
});

it('stays uninitialised and writes nothing when the document cannot be read', async () => {
  shell.host.fail('workspace_read', 'The document is damaged');
  await expect(store().initialize()).rejects.toThrow('The document is damaged');
  store().addProject({ title: 'x', description: '', color: '#0078d4', statuses: [], memberIds: [], externalMembers: [], progress: 0 });
  await flushAllSaves();
  expect(store().isInitialized).toBe(false);
  expect(writes()).toEqual([]);
});

it('feeds edits and removals of projects to the recent activity while watched', async () => {
  shell.storage.documents.set(KEY, { content: JSON.stringify([project('p1', []), project('p2', [])]) });
  useRecentActivityStore.getState().record('project', 'p2', 'p2');
  const stop = startRecentActivityWatchers();
  await store().initialize();
  expect(useRecentActivityStore.getState().entries.map((e) => e.id)).toEqual(['p2']);

  store().updateProject('p1', { title: 'Renamed' });
  store().deleteProject('p2');
  expect(useRecentActivityStore.getState().entries).toEqual([expect.objectContaining({ kind: 'project', id: 'p1', title: 'Renamed', action: 'edited' })]);

  stop();
  store().updateProject('p1', { title: 'Unwatched' });
  expect(useRecentActivityStore.getState().entries[0].title).toBe('Renamed');
});
