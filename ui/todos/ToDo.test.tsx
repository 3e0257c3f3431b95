import { act, fireEvent, screen, within } from '@testing-library/react';
import { vi } from 'vitest';
import { useSettingsStore } from '../persistence/settingsStore';
import { resetProjectsStoreForTests, useProjectsStore } from '../projects/projectsStore';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { resetRecentActivityForTests, useRecentActivityStore } from '../worktools/recentActivityStore';
import { guidesDone, openTools } from '../worktools/testTools';
import { useWorkToolsStore, type TodoItem } from '../worktools/workToolsStore';
import { emptyTodoText, sliderEffect, visibleTodos } from './todoList';

let shell: ShellHost;
const NOW = 1_700_000_000_000;

const todo = (id: string, over: Partial<TodoItem> = {}): TodoItem => ({
  id,
  text: `Task ${id}`,
  completed: false,
  progress: 0,
  createdAt: NOW - 1000,
  priority: 'medium',
  ...over,
});

async function start(todos: TodoItem[], { path = '/worktools/todo', categories = ['Work', 'Personal'] } = {}) {
  shell = setUpShellHost();
  resetRecentActivityForTests();
  await useSettingsStore.getState().initialize();
  useWorkToolsStore.setState({
    isInitialized: true,
    todos,
    todoCategories: categories,
    uiPreferences: guidesDone(['Tasks']),
  });
  const router = await openTools(path);
  await screen.findByRole('group', { name: 'Task views' });
  return router;
}

beforeEach(() => {
  useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
  vi.spyOn(Date, 'now').mockReturnValue(NOW);
});
afterEach(() => vi.restoreAllMocks());

const state = () => useWorkToolsStore.getState();
const item = (id: string) => state().todos.find((t) => t.id === id)!;

it('lists the view, the requested item and the search; names the empty list', () => {
  const todos = [todo('a', { text: 'Write report', category: 'Work' }), todo('b', { completed: true, text: 'Pay bills' }), todo('c', { text: 'Call mum', category: 'Personal' })];
  const ids = (list: TodoItem[]) => list.map((t) => t.id);
  expect(ids(visibleTodos(todos, 'pending', null, ''))).toEqual(['a', 'c']);
  expect(ids(visibleTodos(todos, 'history', null, ''))).toEqual(['b']);
  expect(ids(visibleTodos(todos, 'pending', 'b', ''))).toEqual(['a', 'b', 'c']);
  expect(ids(visibleTodos(todos, 'pending', null, 'WORK rep'))).toEqual(['a']);
  expect(ids(visibleTodos(todos, 'pending', null, 'personal'))).toEqual(['c']);
  const empty: [view: 'pending' | 'history', query: string, hasItems: boolean, text: string][] = [
    ['pending', 'x', true, 'No matching tasks in this view'],
    ['history', 'x', false, 'No matching tasks in this view'],
    ['history', '', true, 'No completed tasks yet.'],
    ['pending', '', true, 'All caught up!'],
    ['pending', '', false, 'Your first task starts above.'],
  ];
  for (const [view, query, hasItems, text] of empty) expect(emptyTodoText(view, query, hasItems)).toBe(text);
  expect([0, 10, 90, 94, 100].map((v) => sliderEffect(v))).toEqual([
    { kind: 'progress', progress: 0 },
    { kind: 'progress', progress: 10 },
    { kind: 'progress', progress: 90 },
    { kind: 'progress', progress: 90 },
    { kind: 'complete' },
  ]);
});

it('adds a trimmed task with the typed category, or Personal, which comes back when it was removed', async () => {
  await start([], { categories: ['Work'] });
  expect(screen.getByText('Your first task starts above.')).toBeTruthy();
  const field = screen.getByRole('textbox', { name: 'New task' });
  const add = screen.getByRole('button', { name: 'Add task' }) as HTMLButtonElement;
  expect(document.activeElement).toBe(field);
  fireEvent.change(field, { target: { value: '   ' } });
  expect(add.disabled).toBe(true);

  fireEvent.change(screen.getByRole('textbox', { name: 'Category' }), { target: { value: ' Errands ' } });
  fireEvent.change(field, { target: { value: '  Buy milk ' } });
  fireEvent.click(add);
  expect(state().todos[0]).toMatchObject({ text: 'Buy milk', category: 'Errands', priority: 'medium', progress: 0, completed: false, createdAt: NOW });
  expect(state().todoCategories).toEqual(['Work', 'Errands']);
  expect((field as HTMLInputElement).value).toBe('');
  // The category stays selected for the next task.
  expect(screen.getByRole('button', { name: 'Errands', pressed: true })).toBeTruthy();
  expect(state().uiPreferences.completedToolGuides).toEqual(['Tasks']);

  fireEvent.click(screen.getByRole('button', { name: 'Errands', pressed: true }));
  fireEvent.change(field, { target: { value: 'Walk' } });
  fireEvent.click(add);
  expect(state().todos[0]).toMatchObject({ text: 'Walk', category: 'Personal' });
  expect(state().todoCategories).toEqual(['Work', 'Errands', 'Personal']);
});

it('completes and reopens with the progress before completion; the slider at 100 completes', async () => {
  await start([todo('a', { progress: 60 }), todo('b', { progress: 30 })]);
  fireEvent.click(screen.getByRole('button', { name: 'Complete Task a' }));
  expect(item('a')).toMatchObject({ completed: true, progress: 100, progressBeforeCompletion: 60, completedAt: NOW });
  expect(screen.queryByText('Task a')).toBeNull(); // gone to the history

  fireEvent.click(screen.getByRole('button', { name: 'History' }));
  const reopen = screen.getByRole('button', { name: 'Reopen Task a', pressed: true });
  fireEvent.click(reopen);
  expect(item('a')).toEqual(todo('a', { progress: 60 }));
  expect(screen.getByText('No completed tasks yet.')).toBeTruthy();

  fireEvent.click(screen.getByRole('button', { name: 'Pending' }));
  const slider = screen.getByTitle('30% Done');
  fireEvent.change(slider, { target: { value: '70' } });
  expect(item('b')).toMatchObject({ progress: 70, completed: false });
  fireEvent.change(screen.getByTitle('70% Done'), { target: { value: '100' } });
  expect(item('b')).toMatchObject({ completed: true, progress: 100, progressBeforeCompletion: 70 });
});

it('removes a category after asking and keeps it on items; Remove Tag clears one item', async () => {
  await start([todo('a', { category: 'Work' }), todo('b', { category: 'Work' })]);
  fireEvent.click(screen.getByRole('button', { name: 'Work' }));
  const pill = screen.getByRole('button', { name: 'Work', pressed: true }).parentElement!;
  fireEvent.click(within(pill).getByTitle('Remove Category'));
  const dialog = screen.getByRole('dialog', { name: 'Remove Category' });
  expect(within(dialog).getByText('Are you sure you want to remove the category "Work"?')).toBeTruthy();
  fireEvent.click(within(dialog).getByRole('button', { name: 'Remove' }));
  expect(state().todoCategories).toEqual(['Personal']);
  expect(state().todos.map((t) => t.category)).toEqual(['Work', 'Work']);
  expect((screen.getByRole('textbox', { name: 'Category' }) as HTMLInputElement).value).toBe('');

  const row = screen.getByText('Task a').closest('li')!;
  fireEvent.click(within(row).getByTitle('Remove Tag'));
  expect(state().todos.map((t) => t.category)).toEqual(['', 'Work']);
});

it('opens on a requested completed item in the history, highlighted, and keeps it in the other view', async () => {
  const router = await start([todo('a'), todo('done', { completed: true, progress: 100 })], { path: '/worktools/todo?item=done' });
  expect(screen.getByRole('button', { name: 'History', pressed: true })).toBeTruthy();
  expect(screen.getByText('Task done').closest('li')!.className).toContain('activity-target');
  fireEvent.click(screen.getByRole('button', { name: 'Pending' }));
  expect(screen.getByText('Task done')).toBeTruthy();
  expect(screen.getByText('Task a')).toBeTruthy();

  await act(() => router.navigate('/worktools/todo?q=nothing'));
  expect(screen.getByText('No matching tasks in this view')).toBeTruthy();
});

it('records a pressed row, deletes at once, and clears completed items from the tool menu', async () => {
  await start([todo('a'), todo('p', { projectId: 'gone' }), todo('c', { completed: true, progress: 100 })]);
  expect(screen.getByText('Task p').closest('li')!.textContent).toContain('Project');

  fireEvent.pointerDown(screen.getByText('Task a'));
  expect(useRecentActivityStore.getState().entries[0]).toMatchObject({ kind: 'todo', id: 'a', title: 'Task a', action: 'viewed' });

  fireEvent.click(within(screen.getByText('Task a').closest('li')!).getByTitle('Delete Task'));
  expect(state().todos.map((t) => t.id)).toEqual(['p', 'c']);

  fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
  expect(screen.queryByRole('button', { name: 'Clear completed' })).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
  fireEvent.click(screen.getByRole('button', { name: 'History' }));
  fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
  fireEvent.click(screen.getByRole('button', { name: 'Clear completed' }));
  expect(state().todos.map((t) => t.id)).toEqual(['p']);
});

it("shows a project task with its project's title and colour, and 'Project' once the project is gone", async () => {
  useProjectsStore.setState({
    projects: [{ id: 'p1', title: 'Website', description: '', color: '#107c10', statuses: [], memberIds: [], progress: 0, createdAt: 1, updatedAt: 1 }],
  });
  try {
    await start([todo('a', { projectId: 'p1' }), todo('b', { projectId: 'gone' })]);
    const badge = within(screen.getByText('Task a').closest('li')!).getByText('Website');
    expect([badge.style.color, badge.style.borderColor]).toEqual(['rgb(16, 124, 16)', 'rgb(16, 124, 16)']);
    expect(badge.style.background).toContain('rgba(16, 124, 16, 0.2)');
    act(() => useProjectsStore.getState().deleteProject('p1'));
    expect(screen.getByText('Task a').closest('li')!.textContent).toContain('Project');
    expect(screen.queryByText('Website')).toBeNull();
  } finally {
    resetProjectsStoreForTests();
  }
});
