import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { vi } from 'vitest';
import { useSettingsStore } from '../persistence/settingsStore';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { useVaultStore } from '../vault/vaultStore';
import { resetRecentActivityForTests, useRecentActivityStore } from '../worktools/recentActivityStore';
import { guidesDone, openTools } from '../worktools/testTools';
import { useWorkToolsStore, type TodoItem } from '../worktools/workToolsStore';
import { resetProjectsStoreForTests, useProjectsStore, type Project } from './projectsStore';

let shell: ShellHost;
const NOW = Date.parse('2024-05-10T12:00:00Z');
const DAY = 86_400_000;
const ISSUE = 'https://acme.atlassian.net/browse/ABC-7';

function project(id: string, over: Partial<Project> = {}): Project {
  return {
    id,
    title: id,
    description: '',
    color: '#d13438',
    statuses: [],
    memberIds: [],
    externalMembers: [],
    progress: 0,
    createdAt: NOW - 3 * DAY - 1000,
    updatedAt: NOW - DAY,
    ...over,
  };
}

function todo(id: string, projectId: string, completed = false): TodoItem {
  return { id, text: `Task ${id}`, completed, progress: completed ? 100 : 0, createdAt: 1, priority: 'medium', category: 'Project', projectId };
}

function transfer(data: Record<string, string>) {
  return { types: Object.keys(data), getData: (type: string) => data[type] ?? '', dropEffect: 'none' };
}

async function start(projects: Project[], { path = '/worktools/projects', todos = [] as TodoItem[] } = {}) {
  shell = setUpShellHost();
  resetRecentActivityForTests();
  resetProjectsStoreForTests();
  shell.host
    .on('plugin:shell|open', () => null)
    .on('fetch_jira_issue', () => JSON.stringify({ key: 'ABC-7', summary: 'Ship it', status: 'In Progress', subtask_count: 1 }));
  await useSettingsStore.getState().initialize();
  useWorkToolsStore.setState({
    isInitialized: true,
    todos,
    jiraEmail: 'me@acme.com',
    jiraToken: 'tok',
    uiPreferences: guidesDone(['Projects']),
  });
  useProjectsStore.setState({ isInitialized: true, projects });
  const router = await openTools(path, shell.host);
  await screen.findByRole('textbox', { name: 'Project name' });
  return router;
}

beforeEach(() => {
  useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
  vi.spyOn(Date, 'now').mockReturnValue(NOW);
});
afterEach(() => vi.restoreAllMocks());

const projects = () => useProjectsStore.getState().projects;
const card = (title: string) => screen.getByRole('article', { name: title });
const expand = (title: string) => fireEvent.click(card(title).querySelector('.prj-card-head')!);

describe('creating', () => {
  it('quick entry adds a trimmed project with the default status and finishes the guide', async () => {
    await start([]);
    useWorkToolsStore.setState({ uiPreferences: { notesSidebarWidth: 250, timeTrackerHiddenShortcuts: [] } });
    expect(screen.getByText('No projects yet')).toBeTruthy();
    const button = screen.getByRole('button', { name: 'New project' }) as HTMLButtonElement;
    fireEvent.change(screen.getByRole('textbox', { name: 'Project name' }), { target: { value: '   ' } });
    expect(button.disabled).toBe(true);
    fireEvent.change(screen.getByRole('textbox', { name: 'Project name' }), { target: { value: '  Launch  ' } });
    fireEvent.click(button);
    expect(projects()).toEqual([
      { id: projects()[0].id, title: 'Launch', description: '', color: '#0078d4', statuses: ['active'], memberIds: [], externalMembers: [], progress: 0, createdAt: NOW, updatedAt: NOW },
    ]);
    expect(useWorkToolsStore.getState().uiPreferences.completedToolGuides).toEqual(['Projects']);

    act(() => useProjectsStore.getState().setDefaultStatusId(null));
    fireEvent.change(screen.getByRole('textbox', { name: 'Project name' }), { target: { value: 'Second' } });
    fireEvent.click(button);
    expect(projects().map((p) => [p.title, p.statuses])).toEqual([['Second', []], ['Launch', ['active']]]);
  });

  it('the dialog takes the title as typed, a description and an accent', async () => {
    await start([]);
    fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
    fireEvent.click(screen.getByRole('button', { name: 'New project with details' }));
    const dialog = screen.getByRole('dialog', { name: 'Create New Project' });
    const create = within(dialog).getByRole('button', { name: 'Create project' }) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    expect(document.activeElement).toBe(within(dialog).getByPlaceholderText('e.g. Website Redesign'));
    expect(within(dialog).getAllByRole('button', { pressed: true }).map((b) => b.getAttribute('aria-label'))).toEqual(['Project accent #0078d4']);
    fireEvent.change(within(dialog).getByPlaceholderText('e.g. Website Redesign'), { target: { value: ' Site ' } });
    fireEvent.change(within(dialog).getByPlaceholderText('Add basic context for the project...'), { target: { value: 'Context' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Project accent #ff8c00' }));
    fireEvent.click(create);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(projects()[0]).toMatchObject({ title: ' Site ', description: 'Context', color: '#ff8c00', statuses: ['active'] });
  });
});

describe('the list', () => {
  it('shows the matching projects newest first, with their statuses, age and open tasks', async () => {
    await start(
      [
        project('p1', { title: 'Website', description: 'marketing relaunch', statuses: ['active', 'blocked', 'custom-review'], progress: 40 }),
        project('p2', { title: 'Billing', statuses: ['gone'], createdAt: NOW + DAY }),
        project('p3', { title: 'Hiring' }),
      ],
      { todos: [todo('a', 'p1'), todo('b', 'p1', true), todo('c', 'p2')] },
    );
    act(() => useProjectsStore.setState({ statusDefinitions: useProjectsStore.getState().statusDefinitions.filter((d) => d.id !== 'custom-review') }));
    expect(screen.getAllByRole('article').map((a) => a.getAttribute('aria-label'))).toEqual(['Website', 'Billing', 'Hiring']);
    const website = card('Website');
    expect(within(website).getByRole('button', { name: 'Edit project statuses' }).textContent).toBe('ActiveBlocked+1');
    expect(website.textContent).toContain('3 days elapsed • 1 pending tasks');
    expect(within(website).getByRole('button', { name: 'Edit progress: 40%' })).toBeTruthy();
    // A status without a definition shows its id; a creation date ahead of the clock counts 0 days.
    expect(within(card('Billing')).getByRole('button', { name: 'Edit project statuses' }).textContent).toBe('gone');
    expect(card('Billing').textContent).toContain('0 days elapsed • 1 pending tasks');
    expect(within(card('Hiring')).getByRole('button', { name: 'Edit project statuses' }).textContent).toBe('Set status');
  });

  it('filters by title and description and says when nothing matches', async () => {
    const router = await start([project('p1', { title: 'Website', description: 'marketing relaunch' }), project('p2', { title: 'Billing' })]);
    await act(() => router.navigate('/worktools/projects?q=MARKETING%20web'));
    expect(screen.getAllByRole('article').map((a) => a.getAttribute('aria-label'))).toEqual(['Website']);
    await act(() => router.navigate('/worktools/projects?q=nothing'));
    expect(screen.getByText('No matching projects')).toBeTruthy();
  });

  it('opens the requested project, then clears the request when the page is left', async () => {
    useWorkToolsStore.setState({ requestedProjectId: 'p2' });
    const router = await start([project('p1'), project('p2')]);
    expect(card('p2').classList.contains('expanded')).toBe(true);
    expect(card('p1').classList.contains('expanded')).toBe(false);
    await act(() => router.navigate('/worktools/projects?project=p1'));
    expect(card('p1').classList.contains('expanded')).toBe(true);
    await act(() => router.navigate('/worktools/todo'));
    await screen.findByRole('textbox', { name: 'New task' });
    // The leaving page's clean-up runs after the next page is shown.
    await waitFor(() => expect(useWorkToolsStore.getState().requestedProjectId).toBeNull());
  });

  it('expanding a card records it as viewed; pressing the head again collapses it', async () => {
    await start([project('p1', { title: 'Website' })]);
    expand('Website');
    expect(card('Website').classList.contains('expanded')).toBe(true);
    expect(useRecentActivityStore.getState().entries).toEqual([expect.objectContaining({ kind: 'project', id: 'p1', title: 'Website', action: 'viewed' })]);
    expect(card('Website').style.height).toBe('480px');
    expand('Website');
    expect(card('Website').classList.contains('expanded')).toBe(false);
  });
});

describe('an expanded card', () => {
  it('toggles statuses against their groups and sets the progress in steps of 5', async () => {
    await start([project('p1', { title: 'Website', statuses: ['active', 'in-progress'] })]);
    fireEvent.click(within(card('Website')).getByRole('button', { name: 'Edit project statuses' }));
    const editor = within(card('Website')).getByRole('region', { name: 'Statuses' });
    const completed = within(editor).getByRole('button', { name: 'Completed' });
    expect(completed.title).toBe('Exclusive group: lifecycle');
    fireEvent.click(completed);
    expect(projects()[0]).toMatchObject({ statuses: ['in-progress', 'completed'], updatedAt: NOW });
    expect(within(editor).getByRole('button', { name: 'Completed' }).getAttribute('aria-pressed')).toBe('true');
    expect(within(editor).getByRole('button', { name: 'Active' }).getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(within(editor).getByRole('button', { name: 'Close status editor' }));
    expect(within(card('Website')).queryByRole('region', { name: 'Statuses' })).toBeNull();

    fireEvent.click(within(card('Website')).getByRole('button', { name: 'Edit progress: 0%' }));
    const slider = within(card('Website')).getByLabelText('Progress · 0%') as HTMLInputElement;
    expect([slider.min, slider.max, slider.step]).toEqual(['0', '100', '5']);
    fireEvent.change(slider, { target: { value: '35' } });
    expect(projects()[0].progress).toBe(35);
    expect(within(card('Website')).getByRole('button', { name: 'Edit progress: 35%' })).toBeTruthy();
  });

  it('adds project tasks with the category "Project" and completes them', async () => {
    await start([project('p1', { title: 'Website' })], { todos: [todo('a', 'p1'), todo('other', 'p2')] });
    useWorkToolsStore.setState({ todoCategories: ['Work'] });
    expand('Website');
    const tasks = within(card('Website')).getByRole('region', { name: 'Tasks' });
    expect(within(tasks).getByRole('button', { expanded: true }).textContent).toContain('Tasks1');
    fireEvent.click(within(tasks).getByRole('button', { name: 'Add task' }));
    const input = within(tasks).getByPlaceholderText('Add task...');
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: '  Write copy ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect((input as HTMLInputElement).value).toBe('');
    const added = useWorkToolsStore.getState().todos[0];
    expect(added).toMatchObject({ text: 'Write copy', category: 'Project', priority: 'medium', projectId: 'p1', completed: false });
    expect(useWorkToolsStore.getState().todoCategories).toEqual(['Work', 'Project']);
    fireEvent.click(within(tasks).getByRole('checkbox', { name: 'Task a' }));
    expect(useWorkToolsStore.getState().todos.find((t) => t.id === 'a')!.completed).toBe(true);
    expect(card('Website').textContent).toContain('1 pending tasks');
  });

  it('keeps external members and shows member ids the roster does not know', async () => {
    await start([project('p1', { title: 'Website', memberIds: ['m-404'], externalMembers: ['Ada Lovelace'] })]);
    fireEvent.click(within(card('Website')).getByRole('button', { name: 'Edit project team' }));
    const team = within(card('Website')).getByRole('region', { name: 'Team' });
    expect(within(team).getByRole('button', { expanded: true }).textContent).toContain('Team2');
    expect(team.textContent).toContain('m-404');
    fireEvent.click(within(team).getByRole('button', { name: 'Pick from team' }));
    expect(team.textContent).toContain('All team members assigned');

    fireEvent.click(within(team).getByRole('button', { name: 'Add external member' }));
    const input = within(team).getByPlaceholderText('New member...');
    fireEvent.change(input, { target: { value: '  Grace Hopper ' } });
    fireEvent.click(within(team).getByRole('button', { name: 'Save member' }));
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(projects()[0].externalMembers).toEqual(['Ada Lovelace', 'Grace Hopper']);
    fireEvent.click(within(team).getByRole('button', { name: 'Remove Ada Lovelace' }));
    fireEvent.click(within(team).getByRole('button', { name: 'Remove m-404' }));
    expect(projects()[0]).toMatchObject({ externalMembers: ['Grace Hopper'], memberIds: [] });
    expect(within(card('Website')).getByRole('button', { name: 'Edit project team' }).textContent).toBe('GH');
  });

  it('saves quick notes when the field is left, only when they changed', async () => {
    await start([project('p1', { title: 'Website', description: 'old' })]);
    expand('Website');
    const notes = within(card('Website')).getByRole('region', { name: 'Notes' });
    expect(notes.textContent).toContain('Has notes');
    fireEvent.click(within(notes).getByRole('button', { name: /Notes/ }));
    const field = within(notes).getByPlaceholderText('Click above to open full editor or type quick notes here...');
    fireEvent.focus(field);
    fireEvent.blur(field);
    expect(projects()[0].updatedAt).toBe(NOW - DAY);
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: '  ' } });
    fireEvent.blur(field);
    expect(projects()[0]).toMatchObject({ description: '  ', updatedAt: NOW });
    expect(notes.textContent).toContain('Empty');
  });

  it('deletes only after the confirmation, leaving its tasks and links their project id', async () => {
    await start([project('p1', { title: 'Website' })], { todos: [todo('a', 'p1')] });
    expand('Website');
    fireEvent.click(within(card('Website')).getByRole('button', { name: 'Delete project' }));
    const dialog = screen.getByRole('dialog', { name: 'Delete Project' });
    expect(dialog.textContent).toContain('This will not delete the associated tasks or links');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(projects()).toHaveLength(1);
    fireEvent.click(within(card('Website')).getByRole('button', { name: 'Delete project' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Delete Project' })).getByRole('button', { name: 'Delete' }));
    expect(projects()).toEqual([]);
    expect(useWorkToolsStore.getState().todos[0].projectId).toBe('p1');
  });
});

describe('links and assets', () => {
  const linksFold = () => within(card('Website')).getByRole('region', { name: 'Links & Assets' });
  const dropZone = () => within(linksFold()).getByText('Drop asset');

  it('a dragged text opens the fold; a dropped address lands in the project folder, plain text is ignored', async () => {
    await start([project('p1', { title: 'Website', color: '#107c10' })]);
    expand('Website');
    expect(within(linksFold()).queryByText('Drop asset')).toBeNull();
    fireEvent.dragOver(card('Website'), { dataTransfer: transfer({ 'text/plain': '' }) });
    fireEvent.drop(dropZone(), { dataTransfer: transfer({ 'text/plain': 'just words' }) });
    expect(useWorkToolsStore.getState().links).toEqual([]);

    fireEvent.drop(dropZone(), { dataTransfer: transfer({ url: 'https://example.com/docs/brief.pdf' }) });
    fireEvent.drop(dropZone(), { dataTransfer: transfer({ 'text/plain': 'https://example.com/' }) });
    const [second, first, folder] = useWorkToolsStore.getState().links;
    expect(folder).toMatchObject({ isFolder: true, projectId: 'p1', title: 'Website', status: '#107c10', children: [first.id, second.id] });
    expect(first).toMatchObject({ title: 'brief.pdf', url: 'https://example.com/docs/brief.pdf', description: '', isFolder: false, projectId: 'p1', parentId: folder.id });
    expect(second).toMatchObject({ title: 'https://example.com/', description: '' });
    expect(shell.host.callsOf('fetch_jira_issue')).toEqual([]);
    expect(linksFold().textContent).toContain('Links & Assets2');
  });

  it('a Jira issue reads "Syncing..." only while its details are fetched', async () => {
    await start([project('p1', { title: 'Website' })]);
    expand('Website');
    fireEvent.dragOver(card('Website'), { dataTransfer: transfer({ 'text/uri-list': '' }) });
    let answer!: (text: string) => void;
    shell.host.on('fetch_jira_issue', () => new Promise<string>((resolve) => (answer = resolve)));
    fireEvent.drop(dropZone(), { dataTransfer: transfer({ 'text/plain': ISSUE }) });
    expect(useWorkToolsStore.getState().links[0]).toMatchObject({ title: 'ABC-7', description: 'Syncing...' });
    expect(linksFold().textContent).toContain('Syncing...');
    await waitFor(() => expect(answer).toBeTypeOf('function'));
    expect(shell.host.callsOf('fetch_jira_issue')[0].args).toEqual({ url: ISSUE, email: 'me@acme.com', apiToken: 'tok' });
    await act(async () => answer(JSON.stringify({ key: 'ABC-7', summary: 'Ship it', status: 'In Progress' })));
    expect(useWorkToolsStore.getState().links[0]).toMatchObject({ description: 'Ship it', status: 'In Progress', lastFetched: NOW });

    shell.host.fail('fetch_jira_issue', 'Jira Cloud request failed: status code 401');
    fireEvent.drop(dropZone(), { dataTransfer: transfer({ 'text/plain': `${ISSUE}?focused=1` }) });
    await waitFor(() => expect(useWorkToolsStore.getState().links[0].description).toBe(''));
    expect(linksFold().textContent).not.toContain('Syncing...');
  });

  it('opens links through the system for the schemes the links tool opens, and lists the vault items of the project', async () => {
    await start([project('p1', { title: 'Website' })]);
    useWorkToolsStore.setState({
      links: [
        { id: 'l1', title: 'Brief', url: 'https://example.com/brief', description: '', isFolder: false, projectId: 'p1' },
        { id: 'l2', title: 'Script', url: 'javascript:alert(1)', description: '', isFolder: false, projectId: 'p1' },
        { id: 'l3', title: 'Elsewhere', url: 'https://example.com/x', description: '', isFolder: false, projectId: 'p2' },
      ],
    });
    useVaultStore.setState({ items: [{ id: 'v1', title: 'Staging login', projectId: 'p1' } as never, { id: 'v2', title: 'Other', projectId: 'p2' } as never] });
    expand('Website');
    fireEvent.click(within(linksFold()).getByRole('button', { name: /Links & Assets/ }));
    expect(linksFold().textContent).toContain('Links & Assets3');
    expect(linksFold().textContent).toContain('Staging login');
    expect(linksFold().textContent).not.toContain('Elsewhere');
    fireEvent.click(within(linksFold()).getByRole('button', { name: 'Script' }));
    fireEvent.click(within(linksFold()).getByRole('button', { name: 'Brief' }));
    await waitFor(() => expect(shell.host.callsOf('plugin:shell|open').map((c) => c.args.path)).toEqual(['https://example.com/brief']));
    act(() => useVaultStore.setState({ items: [] }));
  });
});

describe('the project note', () => {
  const openNote = async (title: string) => {
    expand(title);
    fireEvent.click(within(card(title)).getByRole('button', { name: 'Open in full editor' }));
  };

  it.each<[string, Partial<Project>, (host: ShellHost['host']) => void, string | null]>([
    ['the stored note path', { noteFileId: '@g1/notes/kept.md' }, () => {}, '@g1/notes/kept.md'],
    ['an existing note in the notes folder', {}, (host) => host.on('notes_read', () => '# Q3'), 'notes/Q3___Launch_.md'],
    [
      'a new note in the current folder',
      {},
      (host) => host.fail('notes_read', 'NOTE_NOT_FOUND: note not found').on('notes_context', () => ({ path: '/n', reference: '@g1', editor: null })),
      '@g1/notes/Q3___Launch_.md',
    ],
    [
      'a new note in the managed folder',
      {},
      (host) => host.fail('notes_read', 'NOTE_NOT_FOUND').on('notes_context', () => ({ path: '/n', reference: '', editor: null })),
      'notes/Q3___Launch_.md',
    ],
    ['no note after another failure', {}, (host) => host.fail('notes_read', 'Notes folder is unavailable'), null],
  ])('opens %s in the Notes tool', async (_, over, answer, path) => {
    const router = await start([project('p1', { title: 'Q3 / Launch!', description: 'Quick notes', ...over })]);
    answer(shell.host);
    await openNote('Q3 / Launch!');
    await waitFor(() => expect(router.state.location.pathname).toBe('/worktools/notes'));
    const { requestedNotePath, requestedNoteInitialContent } = useWorkToolsStore.getState();
    expect(requestedNotePath).toBe(path);
    expect(requestedNoteInitialContent).toBe(path === null ? null : 'Quick notes');
    expect(projects()[0].noteFileId ?? null).toBe(path ?? null);
  });
});
