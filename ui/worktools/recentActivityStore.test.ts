import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeStorage, type FakeStorage } from '../persistence/fakeStorage';
import { flushAllSaves, resetSaveQueueForTests } from '../persistence/saveQueue';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import {
  resetRecentActivityForTests,
  startRecentActivityWatchers,
  useRecentActivityStore,
  type RecentActivityEntry,
} from './recentActivityStore';
import { useWorkToolsStore } from './workToolsStore';

const PATH = 'dashboard/recent-activity.json';
let host: FakeHost;
let storage: FakeStorage;
const activity = () => useRecentActivityStore.getState();
const writesOfActivity = () => host.callsOf('workspace_write').filter((c) => c.args.subPath === 'dashboard');
const stored = (): RecentActivityEntry[] => JSON.parse(storage.documents.get(PATH)!.content);

beforeEach(() => {
  vi.useFakeTimers();
  resetSaveQueueForTests();
  resetRecentActivityForTests();
  useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
  host = installFakeHost();
  storage = installFakeStorage(host);
});

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
});

describe('recording', () => {
  it('keeps one entry per kind and id with the newer time and action, and cuts titles to 200 characters', () => {
    vi.setSystemTime(1000);
    activity().record('todo', 'a', 'First');
    activity().record('link', 'a', 'Same id, other kind');
    vi.setSystemTime(2000);
    activity().record('todo', 'a', 'x'.repeat(250), 'edited');
    expect(activity().entries).toEqual([
      { kind: 'todo', id: 'a', title: 'x'.repeat(200), at: 2000, action: 'edited' },
      { kind: 'link', id: 'a', title: 'Same id, other kind', at: 1000, action: 'viewed' },
    ]);
  });

  it('pushes the oldest out with the 41st distinct object', () => {
    for (let i = 0; i < 41; i++) {
      vi.setSystemTime(i);
      activity().record('note', `n${i}`, `Note ${i}`);
    }
    expect(activity().entries).toHaveLength(40);
    expect(activity().entries[0].id).toBe('n40');
    expect(activity().entries.some((e) => e.id === 'n0')).toBe(false);
  });
});

describe('loading and saving', () => {
  it('loads once, merges earlier records with the stored ones, drops invalid entries and writes the merge', async () => {
    storage.documents.set(PATH, {
      content: JSON.stringify([
        { kind: 'todo', id: 'old', title: 'Stored', at: 10, action: 'viewed' },
        { kind: 'todo', id: 'dup', title: 'Older copy', at: 5, action: 'viewed' },
        { kind: 'weird', id: 'x', title: 'x', at: 1 },
        { kind: 'todo', id: 'nan', title: 'x', at: null },
      ]),
    });
    vi.setSystemTime(50);
    activity().record('todo', 'dup', 'Newer copy');
    await Promise.all([activity().initialize(), activity().initialize()]);
    await activity().initialize();
    expect(host.callsOf('workspace_read')).toHaveLength(1);
    expect(activity().entries.map((e) => [e.id, e.title])).toEqual([
      ['dup', 'Newer copy'],
      ['old', 'Stored'],
    ]);
    await vi.advanceTimersByTimeAsync(250);
    expect(stored().map((e) => e.id)).toEqual(['dup', 'old']);
  });

  it('writes a burst of ten changes once, 250 ms after the last, and nothing before loading', async () => {
    activity().record('todo', 'early', 'Early');
    await vi.advanceTimersByTimeAsync(1000);
    expect(writesOfActivity()).toHaveLength(0);
    await activity().initialize();
    for (let i = 0; i < 10; i++) {
      activity().record('link', `l${i}`, `Link ${i}`);
      await vi.advanceTimersByTimeAsync(20);
    }
    await vi.advanceTimersByTimeAsync(229);
    expect(writesOfActivity()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(writesOfActivity()).toHaveLength(1);
    expect(stored()).toHaveLength(11);
  });

  it('has a pending write written by a flush, as at exit', async () => {
    await activity().initialize();
    activity().record('time', 't', 'Meeting');
    await flushAllSaves();
    expect(stored().map((e) => e.id)).toEqual(['t']);
  });
});

describe('watchers', () => {
  it('records changed and new to-dos, links and time entries as edited and removes deleted ones', async () => {
    await useWorkToolsStore.getState().initialize();
    const stop = startRecentActivityWatchers();
    const tools = useWorkToolsStore.getState();
    tools.addTodo('Pay invoice');
    const todoId = useWorkToolsStore.getState().todos[0].id;
    tools.addLink({ title: 'Board', url: 'https://b', description: '' });
    useWorkToolsStore.setState({
      timeLogs: [{ id: 't1', label: 'Standup', color: '#0078D4', startTime: 1, endTime: 2, tag: 'meeting' }],
    });
    expect(activity().entries.map((e) => [e.kind, e.title, e.action]).sort()).toEqual([
      ['link', 'Board', 'edited'],
      ['time', 'Standup', 'edited'],
      ['todo', 'Pay invoice', 'edited'],
    ]);
    tools.deleteTodo(todoId);
    expect(activity().entries.some((e) => e.kind === 'todo')).toBe(false);
    stop();
    tools.addTodo('Unwatched');
    expect(activity().entries.some((e) => e.title === 'Unwatched')).toBe(false);
  });

  it('ignores the change that loads the work-tools store', async () => {
    storage.documents.set('todos/todos.json', {
      content: JSON.stringify([{ id: 'a', text: 'a', completed: false, progress: 0, createdAt: 1, priority: 'low' }]),
    });
    const stop = startRecentActivityWatchers();
    await useWorkToolsStore.getState().initialize();
    stop();
    expect(activity().entries).toEqual([]);
  });
});
