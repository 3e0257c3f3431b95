import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { vi } from 'vitest';
import { flushAllSaves } from '../persistence/saveQueue';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { WorkToolsSettings } from '../worktools/WorkToolsSettings';
import { resetProjectsStoreForTests, useProjectsStore, type Project } from './projectsStore';

let shell: ShellHost;
const KEY = 'projects/projects.json';
const store = () => useProjectsStore.getState();
const ids = () => store().statusDefinitions.map((d) => d.id);

function project(id: string, statuses: string[]): Project {
  return { id, title: id, description: '', color: '#0078d4', statuses, memberIds: [], externalMembers: [], progress: 0, createdAt: 1, updatedAt: 1 };
}

beforeEach(() => {
  shell = setUpShellHost();
  resetProjectsStoreForTests();
});
afterEach(() => vi.restoreAllMocks());

async function showLoaded(projects: Project[] = []) {
  shell.storage.documents.set(KEY, {
    content: JSON.stringify({ schemaVersion: 2, projects, statusDefinitions: useProjectsStore.getInitialState().statusDefinitions, defaultStatusId: 'active' }),
  });
  render(<WorkToolsSettings />);
  return screen.findByRole('button', { name: 'Add status' });
}

it('is the first section of the Tools settings and loads the projects store when shown first', async () => {
  let finish!: () => void;
  // Other sections read their own documents; only the projects document is held back.
  shell.host.on('workspace_read', ({ subPath }) => (subPath === 'projects' ? new Promise((resolve) => (finish = () => resolve(null))) : null));
  const { container } = render(<WorkToolsSettings />);
  const section = container.querySelector('.worktools-settings > section')!;
  expect(section.getAttribute('aria-label')).toBe('Projects — statuses');
  expect(section.textContent).toContain('Loading project settings…');
  await waitFor(() => expect(finish).toBeTypeOf('function'));
  expect(shell.host.callsOf('workspace_read').filter((c) => c.args.subPath === 'projects')).toHaveLength(1);
  await act(async () => finish());
  await waitFor(() => expect(store().isInitialized).toBe(true));
  expect(within(section as HTMLElement).getByRole('button', { name: 'Add status' }).title).toBe('Add status');
  expect(section.textContent).toContain('Closed statuses exclude projects from the Active projects widget. Changes are saved locally.');
});

it('edits a status: a blank name keeps the old one, the group is trimmed or none, the flag and colour are bound', async () => {
  await showLoaded();
  const name = screen.getByRole('textbox', { name: 'Name for Blocked' });
  fireEvent.change(name, { target: { value: '   ' } });
  fireEvent.blur(name);
  expect((name as HTMLInputElement).value).toBe('Blocked');
  fireEvent.change(name, { target: { value: '  Stuck ' } });
  fireEvent.blur(name);
  const blocked = () => store().statusDefinitions.find((d) => d.id === 'blocked')!;
  expect(blocked().name).toBe('Stuck');

  const group = screen.getByRole('combobox', { name: 'Exclusive group for Stuck' });
  expect((group as HTMLInputElement).placeholder).toBe('None');
  const suggestions = document.getElementById(group.getAttribute('list')!)!;
  expect([...suggestions.querySelectorAll('option')].map((o) => o.value)).toEqual(['lifecycle', 'phase', 'availability']);
  fireEvent.change(group, { target: { value: ' risk ' } });
  fireEvent.blur(group);
  expect(blocked().exclusiveGroup).toBe('risk');
  fireEvent.change(group, { target: { value: '  ' } });
  fireEvent.blur(group);
  expect(blocked().exclusiveGroup).toBeNull();

  fireEvent.input(screen.getByLabelText('Color for Stuck'), { target: { value: '#112233' } });
  expect(blocked().color).toBe('#112233');
  const row = screen.getByLabelText('Color for Stuck').closest('li')!;
  fireEvent.click(within(row).getByRole('checkbox', { name: 'Closed' }));
  expect(blocked().closesProject).toBe(true);

  await flushAllSaves();
  const saved = JSON.parse(shell.storage.documents.get(KEY)!.content);
  expect(saved.statusDefinitions.find((d: { id: string }) => d.id === 'blocked')).toEqual({
    id: 'blocked',
    name: 'Stuck',
    color: '#112233',
    exclusiveGroup: null,
    closesProject: true,
  });
});

it('adds, orders and sets the default status', async () => {
  await showLoaded();
  fireEvent.click(screen.getByRole('button', { name: 'Add status' }));
  expect(store().statusDefinitions.at(-1)!.name).toBe('New status');
  expect((screen.getByRole('button', { name: 'Move Active up' }) as HTMLButtonElement).disabled).toBe(true);
  expect((screen.getByRole('button', { name: 'Move New status down' }) as HTMLButtonElement).disabled).toBe(true);
  expect(screen.getByRole('button', { name: 'Move Active down' }).title).toBe('Move down');
  fireEvent.click(screen.getByRole('button', { name: 'Move Active down' }));
  expect(ids().slice(0, 2)).toEqual(['in-progress', 'active']);

  fireEvent.click(screen.getByRole('button', { name: 'Default status for new projects: Active' }));
  const options = screen.getAllByRole('option').map((o) => o.textContent);
  expect(options.slice(0, 3)).toEqual(['No default status', 'In progress', 'Active']);
  fireEvent.click(screen.getByRole('option', { name: 'No default status' }));
  expect(store().defaultStatusId).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Default status for new projects: No default status' }));
  fireEvent.click(screen.getByRole('option', { name: 'QA testing' }));
  expect(store().defaultStatusId).toBe('qa-testing');
});

it('deletes a status in use with the chosen replacement, starting without one every time', async () => {
  await showLoaded([project('a', ['active', 'in-progress', 'qa-testing']), project('b', ['in-progress']), project('c', ['blocked'])]);
  fireEvent.click(screen.getByRole('button', { name: 'Delete In progress' }));
  let dialog = screen.getByRole('dialog', { name: 'Delete project status' });
  expect(dialog.textContent).toContain(
    "2 project(s) use this status. Choose a replacement, or remove only this status from them. Other selections remain unless they conflict with the replacement's group.",
  );
  fireEvent.click(within(dialog).getByRole('button', { name: 'Replacement status: Remove without replacement' }));
  expect(within(dialog).getAllByRole('option').map((o) => o.textContent)).not.toContain('In progress');
  fireEvent.click(within(dialog).getByRole('option', { name: 'Refinement' }));
  fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
  expect(ids()).toContain('in-progress');

  fireEvent.click(screen.getByRole('button', { name: 'Delete In progress' }));
  dialog = screen.getByRole('dialog', { name: 'Delete project status' });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Replacement status: Remove without replacement' }));
  fireEvent.click(within(dialog).getByRole('option', { name: 'Refinement' }));
  fireEvent.click(within(dialog).getByRole('button', { name: 'Delete status' }));
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(ids()).not.toContain('in-progress');
  expect(store().projects.map((p) => p.statuses)).toEqual([['active', 'refinement'], ['refinement'], ['blocked']]);
});
