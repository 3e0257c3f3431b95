import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeStorage, type FakeStorage } from '../persistence/fakeStorage';
import { flushAllSaves, resetSaveQueueForTests } from '../persistence/saveQueue';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { timeEntry } from '../test/records';
import { INVALID_TIME_DOCUMENT, loadTimeLog, splitAtMidnight } from './timeLog';
import {
  completedToolGuidesOf,
  expandedFoldersOf,
  hiddenShortcutsOf,
  normalizeNotesConfig,
  notesSidebarWidthOf,
  useWorkToolsStore,
} from './workToolsStore';

let host: FakeHost;
let storage: FakeStorage;
const store = () => useWorkToolsStore.getState();

const writes = () =>
  host.calls
    .filter((c) => c.cmd === 'workspace_write' || c.cmd === 'save_app_config')
    .map((c) => (c.cmd === 'workspace_write' ? `${c.args.subPath}/${c.args.filename}` : (c.args.key as string)));

function seedDocument(path: string, value: unknown) {
  storage.documents.set(path, { content: JSON.stringify(value) });
}
function seedStore(key: string, value: unknown) {
  const text = JSON.stringify(value);
  storage.stores.set(key, { text: key.includes('secrets') ? storage.protect(text) : text });
}
const documentOf = (path: string) => JSON.parse(storage.documents.get(path)!.content);

async function initialize() {
  await store().initialize();
  await flushAllSaves();
  host.calls.length = 0;
}

const log = (id: string, startTime: number, endTime: number | null) => timeEntry(id, `task ${id}`, startTime, endTime);

beforeEach(() => {
  resetSaveQueueForTests();
  useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
  host = installFakeHost();
  storage = installFakeStorage(host);
});

afterEach(() => host.uninstall());

describe('loading', () => {
  it('starts from the initial values on a first start, writes nothing and leaves the Jira fields absent', async () => {
    await initialize();
    expect(store().isInitialized).toBe(true);
    expect(store().todoCategories).toEqual(['Work', 'Personal']);
    expect(store().uiPreferences).toEqual({ notesSidebarWidth: 250, timeTrackerHiddenShortcuts: [] });
    expect(store().jiraEmail).toBeUndefined();
    expect(store().jiraToken).toBeUndefined();
    expect(storage.documents.size + storage.stores.size).toBe(0);
  });

  it('reads every document and store, taking configuration objects whole', async () => {
    const todo = { id: 't1', text: 'Ship', completed: false, progress: 0, createdAt: 1, priority: 'medium' };
    const link = { id: 'l1', title: 'Docs', url: 'https://x', description: '', isFolder: false };
    seedDocument('todos/todos.json', [todo]);
    seedDocument('links/links.json', [link]);
    seedDocument('time/time.json', { schemaVersion: 2, timeLogs: [log('a', 1, 2)], activeTimeLogId: null });
    seedStore('worktools_secrets.json', { jiraEmail: 'me@example.com' });
    seedStore('worktools_config.json', {
      todoCategories: ['Home'],
      uiPreferences: { timeTrackerHiddenShortcuts: ['Email'] },
      notesConfig: { rootPath: 'C:\\Notes', expandedFolders: ['C:\\Notes\\a\\b', 'a', 'D:/x'] },
    });
    await initialize();
    const s = store();
    expect(s.todos).toEqual([todo]);
    expect(s.links).toEqual([link]);
    expect(s.timeLogs).toEqual([log('a', 1, 2)]);
    expect(s.todoCategories).toEqual(['Home']);
    // No merge inside the stored object: the width stays absent.
    expect(s.uiPreferences).toEqual({ timeTrackerHiddenShortcuts: ['Email'] });
    expect(s.timeTrackerConfig).toEqual({ dailyTargetHours: 8 });
    expect(s.notesConfig).toEqual({ rootPath: 'C:\\Notes', expandedFolders: ['a/b', 'a'] });
    expect([s.jiraEmail, s.jiraToken]).toEqual(['me@example.com', '']);
    expect(writes()).toEqual([]);
  });

  it.each([
    ['null', null],
    ['of the wrong kind', 'text'],
    ['a list', [1]],
  ])('a stored configuration value that is %s keeps the initial value', async (_, value) => {
    seedStore('worktools_config.json', { timeTrackerConfig: value, todoCategories: value === null ? null : 7, uiPreferences: value, notesConfig: value });
    await initialize();
    const s = store();
    expect(s.timeTrackerConfig).toEqual({ dailyTargetHours: 8 });
    expect(s.todoCategories).toEqual(['Work', 'Personal']);
    expect(s.uiPreferences).toEqual({ notesSidebarWidth: 250, timeTrackerHiddenShortcuts: [] });
    expect(s.notesConfig).toEqual({ rootPath: null, expandedFolders: [] });
  });

  it('inner fields that are absent or of the wrong kind read as their initial values', async () => {
    seedStore('worktools_config.json', {
      uiPreferences: { notesSidebarWidth: 'wide', timeTrackerHiddenShortcuts: null, completedToolGuides: 'Notes' },
      notesConfig: { rootPath: null },
    });
    await initialize();
    const s = store();
    expect(expandedFoldersOf(s.notesConfig)).toEqual([]);
    expect(notesSidebarWidthOf(s.uiPreferences)).toBe(250);
    expect(completedToolGuidesOf(s.uiPreferences)).toEqual([]);
    expect(hiddenShortcutsOf(s.uiPreferences)).toEqual([]);
    // The actions build on the same readers.
    store().toggleNoteFolder('a');
    store().completeToolGuide('Notes');
    expect(store().notesConfig).toEqual({ rootPath: null, expandedFolders: ['a'] });
    expect(store().uiPreferences.completedToolGuides).toEqual(['Notes']);
    // Good values are handed back as they are stored.
    expect(expandedFoldersOf(store().notesConfig)).toBe(store().notesConfig.expandedFolders);
  });

  it.each([
    ['a document the back end cannot read', () => host.fail('workspace_read', 'Access is denied. (os error 5)')],
    ['secrets that cannot be decrypted', () => storage.stores.set('worktools_secrets.json', { text: 'garbage' })],
    ['a configuration that is not JSON', () => storage.stores.set('worktools_config.json', { text: '{oops' })],
    ['an invalid time document', () => seedDocument('time/time.json', { schemaVersion: 1 })],
  ])('fails on %s and stays uninitialised, so nothing is written', async (_, breakIt) => {
    breakIt();
    await expect(store().initialize()).rejects.toBeDefined();
    expect(store().isInitialized).toBe(false);
    store().addTodo('lost?');
    await flushAllSaves();
    expect(writes()).toEqual([]);
  });
});

describe('saving by identity', () => {
  it('writes only the slice that changed, each file once per action', async () => {
    await initialize();
    store().addTodo('Write report', 'Work');
    await flushAllSaves();
    expect(writes()).toEqual(['todos/todos.json']);

    host.calls.length = 0;
    // A new category changes two slices: the list and the configuration store.
    store().addTodo('Call plumber', 'Home');
    await flushAllSaves();
    expect(writes().sort()).toEqual(['todos/todos.json', 'worktools_config.json']);
    expect(JSON.parse(storage.stores.get('worktools_config.json')!.text)).toEqual({
      timeTrackerConfig: { dailyTargetHours: 8 },
      notesConfig: { rootPath: null, expandedFolders: [] },
      todoCategories: ['Work', 'Personal', 'Home'],
      uiPreferences: { notesSidebarWidth: 250, timeTrackerHiddenShortcuts: [] },
    });

    host.calls.length = 0;
    store().setRequestedNotePath('a.md', '# A');
    store().addLink({ title: 'Docs', url: 'https://x', description: '' });
    await flushAllSaves();
    expect(writes()).toEqual(['links/links.json']);
  });

  it('writes the time document as schema 2 and the protected secrets with empty texts for blanks', async () => {
    const now = Date.now();
    seedDocument('time/time.json', [log('a', now - 1000, null)]);
    await initialize();
    store().setDailyTarget(6);
    store().setJiraConfig('', '');
    store().updateTodo('none', {});
    useWorkToolsStore.setState({ activeTimeLogId: null });
    await flushAllSaves();
    expect(writes().sort()).toEqual(['time/time.json', 'todos/todos.json', 'worktools_config.json', 'worktools_secrets.json']);
    expect(documentOf('time/time.json')).toEqual({ schemaVersion: 2, timeLogs: [log('a', now - 1000, null)], activeTimeLogId: null });
    expect(JSON.parse(storage.unprotected('worktools_secrets.json'))).toEqual({ jiraEmail: '', jiraToken: '' });
  });
});

describe('to-do actions', () => {
  it.each([
    [40, 40],
    [100, 99],
  ])('completing at progress %i and reopening gives %i', async (progress, reopened) => {
    await initialize();
    store().addTodo('x');
    const id = store().todos[0].id;
    store().updateTodo(id, { progress });
    store().toggleTodo(id);
    expect(store().todos[0]).toMatchObject({ completed: true, progress: 100, progressBeforeCompletion: progress });
    store().toggleTodo(id);
    expect(store().todos[0].progress).toBe(reopened);
    expect(store().todos[0]).not.toHaveProperty('completedAt');
    expect(store().todos[0]).not.toHaveProperty('progressBeforeCompletion');
  });

  it('reopens an item without a stored progress at 0 and keeps item categories when one is removed', async () => {
    await initialize();
    useWorkToolsStore.setState({
      todos: [{ id: 'a', text: 'a', completed: true, progress: 100, createdAt: 1, priority: 'medium', category: 'Work' }],
    });
    store().toggleTodo('a');
    expect(store().todos[0].progress).toBe(0);
    store().removeTodoCategory('Work');
    expect(store().todoCategories).toEqual(['Personal']);
    expect(store().todos[0].category).toBe('Work');
  });
});

describe('link actions', () => {
  it('deletes a folder with its whole subtree and unlinks a deleted child from its folder', async () => {
    await initialize();
    useWorkToolsStore.setState({
      links: [
        { id: 'leaf', title: '', url: '', description: '', isFolder: false, parentId: 'sub' },
        { id: 'top', title: '', url: '', description: '', isFolder: true, children: ['sub', 'x'] },
        { id: 'sub', title: '', url: '', description: '', isFolder: true, parentId: 'top', children: ['leaf'] },
        { id: 'x', title: '', url: '', description: '', isFolder: false, parentId: 'top' },
        { id: 'other', title: '', url: '', description: '', isFolder: false },
      ],
    });
    const before = store().links;
    store().deleteLink('missing');
    expect(store().links).toBe(before);
    store().deleteLink('x');
    expect(store().links.find((l) => l.id === 'top')!.children).toEqual(['sub']);
    store().deleteLink('top');
    expect(store().links.map((l) => l.id)).toEqual(['other']);
  });

  it('adds into a folder, moves between folders and finds the project folder again', async () => {
    await initialize();
    const folder = store().getOrCreateProjectFolder('p1', 'Apollo', '#ff0000');
    expect(store().getOrCreateProjectFolder('p1', 'Apollo', '#ff0000')).toBe(folder);
    expect(store().links[0]).toMatchObject({ isFolder: true, description: 'Folder for project Apollo', url: '' });
    store().addLink({ title: 'Spec', url: 'https://s', description: '', parentId: folder });
    const link = store().links[0];
    expect(link).toMatchObject({ isFolder: false, children: [], parentId: folder });
    expect(store().links.find((l) => l.id === folder)!.children).toEqual([link.id]);
    store().moveLink(link.id, undefined);
    expect(store().links.find((l) => l.id === link.id)).not.toHaveProperty('parentId');
    expect(store().links.find((l) => l.id === folder)!.children).toEqual([]);
  });
});

describe('notes configuration', () => {
  it.each([
    [undefined, { rootPath: null, expandedFolders: [] }],
    [{ rootPath: null, expandedFolders: ['C:\\x'] }, { rootPath: null, expandedFolders: ['C:\\x'] }],
    [{ rootPath: '/home/u/notes/', expandedFolders: ['/home/u/notes/a', '/etc', 'b\\c'] }, { rootPath: '/home/u/notes/', expandedFolders: ['a', 'b/c'] }],
  ])('%j loads as %j', (stored, loaded) => {
    expect(normalizeNotesConfig(stored)).toEqual(loaded);
  });
});

describe('time log', () => {
  it('closes stray open entries where the next open one starts and keeps the stored active one', () => {
    const loaded = loadTimeLog({
      schemaVersion: 2,
      timeLogs: [log('a', 100, null), log('b', 200, null), log('c', 300, null)],
      activeTimeLogId: 'b',
    });
    expect(loaded.activeTimeLogId).toBe('b');
    expect(loaded.timeLogs.map((e) => e.endTime)).toEqual([200, null, 300]);
    // Without a stored id the latest open entry runs; an older array form is accepted.
    expect(loadTimeLog([log('a', 100, null), log('b', 50, null)]).activeTimeLogId).toBe('a');
  });

  it.each([[{ schemaVersion: 2, timeLogs: [{ ...log('a', 1, 2), tag: 'x' }], activeTimeLogId: null }], [[{ ...log('a', 1, 2), endTime: '2' }]], [{}]])(
    'refuses %j',
    (document) => {
      expect(() => loadTimeLog(document)).toThrow(INVALID_TIME_DOCUMENT);
    },
  );

  it('splits a running entry at each local midnight and changes nothing before the first one', () => {
    const start = new Date(2026, 2, 1, 22, 0).getTime();
    const now = new Date(2026, 2, 3, 9, 0).getTime();
    let n = 0;
    const state = { timeLogs: [log('a', start, null)], activeTimeLogId: 'a' };
    const split = splitAtMidnight(state, now, () => `n${++n}`);
    expect(split.timeLogs.map((e) => [e.id, new Date(e.startTime).getDate(), e.endTime && new Date(e.endTime).getDate()])).toEqual([
      ['a', 1, 2],
      ['n1', 2, 3],
      ['n2', 3, null],
    ]);
    expect(split.activeTimeLogId).toBe('n2');
    expect(split.timeLogs[2].continuedFromPreviousDay).toBe(true);
    expect(splitAtMidnight(state, start + 60_000, () => 'x')).toBe(state);
  });
});
