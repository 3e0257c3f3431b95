import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { vi } from 'vitest';
import { useSettingsStore } from '../persistence/settingsStore';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { resetRecentActivityForTests, useRecentActivityStore } from '../worktools/recentActivityStore';
import { guidesDone, openTools } from '../worktools/testTools';
import { useWorkToolsStore, type LinkRecord } from '../worktools/workToolsStore';

let shell: ShellHost;
const ISSUE = 'https://acme.atlassian.net/browse/ABC-7';
const NOW = Date.parse('2024-05-10T12:00:00Z');

const record = (over: Partial<LinkRecord> & { id: string }): LinkRecord => ({
  title: over.id,
  url: '',
  description: '',
  isFolder: false,
  ...over,
});

function issueAnswer(over: Record<string, unknown> = {}) {
  return JSON.stringify({
    key: 'ABC-7',
    summary: 'Ship <b>it</b>',
    status: 'In Progress',
    source: 'api',
    issue_type: 'Story',
    issue_icon_url: 'https://acme.atlassian.net/story.svg',
    parent_key: 'ABC-1',
    parent_summary: 'The epic',
    updated: '2024-05-10T11:15:00.000+0000',
    subtask_count: 2,
    assignee_name: 'Kim',
    assignee_avatar_url: 'http://insecure.example/k.png',
    ...over,
  });
}

async function start(links: LinkRecord[], { path = '/worktools/links', email = 'me@acme.com', token = 'tok' } = {}) {
  shell = setUpShellHost();
  resetRecentActivityForTests();
  shell.host.on('fetch_jira_issue', () => issueAnswer()).on('plugin:shell|open', () => null);
  await useSettingsStore.getState().initialize();
  useWorkToolsStore.setState({
    isInitialized: true,
    links,
    jiraEmail: email,
    jiraToken: token,
    uiPreferences: guidesDone(['Links']),
  });
  const router = await openTools(path, shell.host);
  await screen.findByRole('textbox', { name: 'Link URL' });
  return router;
}

beforeEach(() => {
  useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
  vi.spyOn(Date, 'now').mockReturnValue(NOW);
});
afterEach(() => vi.restoreAllMocks());

const links = () => useWorkToolsStore.getState().links;
const fetches = () => shell.host.callsOf('fetch_jira_issue').map((c) => c.args);
const row = (title: string) => screen.getByRole('button', { name: title });

function transfer(data: Record<string, string>) {
  const store = { ...data };
  return {
    get types() {
      return Object.keys(store);
    },
    getData: (type: string) => store[type] ?? '',
    setData: (type: string, value: string) => {
      store[type] = value;
    },
    dropEffect: 'none',
    effectAllowed: 'all',
  };
}

function drag(from: HTMLElement, to: HTMLElement) {
  const dataTransfer = transfer({});
  fireEvent.dragStart(from, { dataTransfer });
  fireEvent.dragOver(to, { dataTransfer });
  fireEvent.drop(to, { dataTransfer });
}

describe('adding', () => {
  it('a pasted issue address opens the dialog with its key; leaving the address fetches; saving keeps the details', async () => {
    await start([]);
    const entry = screen.getByRole('textbox', { name: 'Link URL' });
    const add = screen.getByRole('button', { name: 'Add URL' }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    fireEvent.change(entry, { target: { value: ` ${ISSUE} ` } });
    fireEvent.click(add);

    const dialog = screen.getByRole('dialog', { name: 'Add Link' });
    expect((within(dialog).getByPlaceholderText('e.g. Project reference') as HTMLInputElement).value).toBe('ABC-7');
    expect((entry as HTMLInputElement).value).toBe('');
    expect(fetches()).toEqual([]);

    fireEvent.blur(within(dialog).getByLabelText('URL'));
    await within(dialog).findByText('In Progress');
    expect(fetches()).toEqual([{ url: ISSUE, email: 'me@acme.com', apiToken: 'tok' }]);
    expect((within(dialog).getByPlaceholderText('Why is this link useful?') as HTMLTextAreaElement).value).toBe('Ship <b>it</b>');

    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    const [saved] = links();
    expect(saved).toEqual({
      id: saved.id,
      title: 'ABC-7',
      url: ISSUE,
      description: 'Ship <b>it</b>',
      status: 'In Progress',
      isFolder: false,
      children: [],
      issueType: 'Story',
      issueIconUrl: 'https://acme.atlassian.net/story.svg',
      parentKey: 'ABC-1',
      parentSummary: 'The epic',
      updated: '2024-05-10T11:15:00.000+0000',
      subtaskCount: 2,
      assigneeName: 'Kim',
      assigneeAvatarUrl: 'http://insecure.example/k.png',
      lastFetched: NOW,
    });
    expect(useWorkToolsStore.getState().uiPreferences.completedToolGuides).toEqual(['Links']);
    // Text from Jira is shown as text.
    expect(row('ABC-7').textContent).toContain('Ship <b>it</b>');
  });

  it('a failed fetch leaves the fields as they were, and an answer after the address changed is dropped', async () => {
    await start([]);
    shell.host.fail('fetch_jira_issue', 'Jira Cloud request failed: status code 401');
    fireEvent.click(screen.getByTitle('New Link'));
    const dialog = screen.getByRole('dialog', { name: 'Add Link' });
    const url = within(dialog).getByLabelText('URL');
    fireEvent.change(url, { target: { value: ISSUE } });
    expect((within(dialog).getByPlaceholderText('e.g. Project reference') as HTMLInputElement).value).toBe('ABC-7');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Fetch Jira details' }));
    await waitFor(() => expect((within(dialog).getByRole('button', { name: 'Fetch Jira details' }) as HTMLButtonElement).disabled).toBe(false));
    expect(within(dialog).queryByText(/Status:/)).toBeNull();

    let answer!: (text: string) => void;
    shell.host.on('fetch_jira_issue', () => new Promise<string>((resolve) => (answer = resolve)));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Fetch Jira details' }));
    await waitFor(() => expect(answer).toBeTypeOf('function'));
    fireEvent.change(url, { target: { value: 'https://example.com/x' } });
    await act(async () => answer(issueAnswer()));
    expect((within(dialog).getByPlaceholderText('Why is this link useful?') as HTMLTextAreaElement).value).toBe('');
    expect(within(dialog).queryByText(/Status:/)).toBeNull();
  });

  it('presets the folder from the row or the selected folder, never from a selected link', async () => {
    await start([record({ id: 'f', title: 'Refs', isFolder: true }), record({ id: 'l', title: 'Plain', url: 'https://example.com' })]);
    const folderField = () => within(screen.getByRole('dialog')).getByLabelText('Folder') as HTMLSelectElement;
    fireEvent.click(row('Plain'));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.click(screen.getByTitle('New Link'));
    expect(folderField().value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));

    fireEvent.click(row('Refs'));
    fireEvent.click(screen.getByTitle('New Link'));
    expect(folderField().value).toBe('f');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));

    fireEvent.click(within(row('Refs')).getByRole('button', { name: 'Add Sub-folder' }));
    expect(screen.getByRole('dialog', { name: 'Create Folder' })).toBeTruthy();
    expect(folderField().value).toBe('f');
    fireEvent.change(screen.getByPlaceholderText('e.g. References'), { target: { value: 'Inner' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(links()[0]).toMatchObject({ title: 'Inner', isFolder: true, url: '', parentId: 'f' });
    expect(links().find((l) => l.id === 'f')!.children).toEqual([links()[0].id]);
    expect(row('Inner')).toBeTruthy(); // the parent folder is open
  });

  it('a link dropped from another program opens the dialog and fetches at once; other text only closes the overlay', async () => {
    await start([]);
    fireEvent.dragEnter(document.body, { dataTransfer: transfer({ 'text/uri-list': '' }) });
    expect(screen.getByText('Drop Link Here')).toBeTruthy();
    fireEvent.drop(document.body, { dataTransfer: transfer({ 'text/plain': 'just words' }) });
    expect(screen.queryByText('Drop Link Here')).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.dragEnter(document.body, { dataTransfer: transfer({ 'text/uri-list': '' }) });
    fireEvent.drop(document.body, { dataTransfer: transfer({ 'text/uri-list': `# from the browser\r\n${ISSUE}\r\nhttps://other/\r\n` }) });
    const dialog = screen.getByRole('dialog', { name: 'Add Link' });
    expect((within(dialog).getByLabelText('URL') as HTMLInputElement).value).toBe(ISSUE);
    await within(dialog).findByText('In Progress');
    expect(fetches()).toHaveLength(1);
  });
});

describe('information', () => {
  it('refreshes an issue opened after 15 minutes, once, and not one fetched 10 minutes ago', async () => {
    await start([
      record({ id: 'fresh', title: 'Fresh', url: ISSUE, lastFetched: NOW - 10 * 60_000 }),
      record({ id: 'old', title: 'Old', url: ISSUE, lastFetched: NOW - 16 * 60_000, description: 'before' }),
    ]);
    fireEvent.click(row('Fresh'));
    expect(screen.getByRole('dialog', { name: 'Fresh' })).toBeTruthy();
    expect(fetches()).toEqual([]);
    expect(useRecentActivityStore.getState().entries[0]).toMatchObject({ kind: 'link', id: 'fresh', title: 'Fresh', action: 'viewed' });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));

    fireEvent.click(row('Old'));
    const dialog = screen.getByRole('dialog', { name: /^Old/ });
    expect(within(dialog).getByText('Refreshing...')).toBeTruthy();
    await within(dialog).findByText('Ship <b>it</b>');
    expect(fetches()).toHaveLength(1);
    expect(links().find((l) => l.id === 'old')).toMatchObject({ description: 'Ship <b>it</b>', status: 'In Progress', lastFetched: NOW, subtaskCount: 2 });
    expect(within(dialog).getByText('45m ago')).toBeTruthy();
    expect(within(dialog).getByText('Kim')).toBeTruthy();
    // The avatar came over plain http: not shown. The type icon is https.
    expect(within(dialog).getByAltText('Type').getAttribute('src')).toBe('https://acme.atlassian.net/story.svg');
    expect(dialog.querySelectorAll('img')).toHaveLength(1);

    fireEvent.click(within(dialog).getByTitle('Open Parent ABC-1'));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Open in Browser' }));
    await waitFor(() => expect(shell.host.callsOf('plugin:shell|open').map((c) => c.args.path)).toEqual(['https://acme.atlassian.net/browse/ABC-1', ISSUE]));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a refresh that fails or answers something unusable keeps the saved details', async () => {
    const saved = record({ id: 'j', title: 'Kept', url: ISSUE, description: 'saved summary', status: 'Done', lastFetched: NOW - 60 * 60_000 });
    await start([saved]);
    shell.host.on('fetch_jira_issue', () => '{}');
    fireEvent.click(row('Kept'));
    await waitFor(() => expect(screen.queryByText('Refreshing...')).toBeNull());
    shell.host.fail('fetch_jira_issue', 'Jira Cloud returned an invalid issue response');
    fireEvent.click(screen.getByRole('button', { name: 'Force Refresh' }));
    await waitFor(() => expect(fetches()).toHaveLength(2));
    await waitFor(() => expect(screen.queryByText('Refreshing...')).toBeNull());
    expect(links()).toEqual([saved]);
    expect(screen.getByText(/^Synced: /)).toBeTruthy();
  });

  it('shows a parent without a usable key but offers no way to open it, and a manual link as such', async () => {
    await start([
      record({ id: 'p', title: 'Odd parent', url: ISSUE, parentKey: '../../admin', lastFetched: NOW }),
      record({ id: 'm', title: 'Manual', url: 'https://example.com/' }),
    ]);
    fireEvent.click(row('Odd parent'));
    expect(screen.getByText('../../admin')).toBeTruthy();
    expect(screen.queryByTitle(/^Open Parent/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    fireEvent.click(row('Manual'));
    const dialog = screen.getByRole('dialog', { name: 'Manual' });
    expect(within(dialog).getByText('Link Info')).toBeTruthy();
    expect(within(dialog).getByText('No description added.')).toBeTruthy();
    expect(within(dialog).getByText('Manual Entry')).toBeTruthy();
    expect(within(dialog).queryByText('Subtasks')).toBeNull();
    expect(fetches()).toEqual([]);
  });

  it('both dialogs take the focus when they open and close on Escape', async () => {
    await start([record({ id: 'm', title: 'Manual', url: 'https://example.com/' })]);
    fireEvent.click(row('Manual'));
    const info = screen.getByRole('dialog', { name: 'Manual' });
    expect(info.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(screen.getByTitle('New Link'));
    const add = screen.getByRole('dialog', { name: 'Add Link' });
    expect(add.contains(document.activeElement)).toBe(true);
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(links()).toHaveLength(1);
  });

  it('opens the info of the requested link inside nested folders without recording or refreshing', async () => {
    await start(
      [record({ id: 'a', title: 'Outer', isFolder: true }), record({ id: 'b', title: 'Inner', isFolder: true, parentId: 'a' }), record({ id: 'c', title: 'Deep', url: ISSUE, parentId: 'b' })],
      { path: '/worktools/links?item=c' },
    );
    expect(row('Outer').getAttribute('aria-expanded')).toBe('true');
    expect(row('Inner').getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByRole('dialog', { name: 'Deep' })).toBeTruthy();
    expect(fetches()).toEqual([]);
    expect(useRecentActivityStore.getState().entries).toEqual([]);
  });
});

describe('the tree', () => {
  const tree = () => [
    record({ id: 'a', title: 'Outer', isFolder: true, children: ['b'] }),
    record({ id: 'b', title: 'Inner', isFolder: true, parentId: 'a', children: ['c'] }),
    record({ id: 'c', title: 'Budget', url: 'https://example.com/budget', parentId: 'b' }),
    record({ id: 'd', title: 'Top', url: 'https://example.com/top' }),
  ];

  it('ignores a folder dropped into itself or below itself and moves links by folder or to the top', async () => {
    await start(tree(), { path: '/worktools/links?item=c' });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    const before = links();
    drag(row('Inner'), row('Inner'));
    drag(row('Inner'), row('Budget')); // a link row counts as its folder: Inner itself
    expect(links()).toBe(before);

    drag(row('Top'), row('Budget'));
    expect(links().find((l) => l.id === 'd')!.parentId).toBe('b');
    expect(links().find((l) => l.id === 'b')!.children).toEqual(['c', 'd']);

    drag(row('Budget'), document.querySelector('.links-tree') as HTMLElement);
    expect(links().find((l) => l.id === 'c')!.parentId).toBeUndefined();
    expect(links().find((l) => l.id === 'b')!.children).toEqual(['d']);

    // A top-level folder does not drag.
    expect(row('Outer').getAttribute('draggable')).toBe('false');
  });

  it('search shows a nested match with its folders open; clearing it brings back the previous expansion', async () => {
    const router = await start(tree());
    expect(screen.queryByRole('button', { name: 'Budget' })).toBeNull();
    await act(() => router.navigate('/worktools/links?q=budg'));
    expect(row('Budget')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Top' })).toBeNull();
    fireEvent.click(row('Inner')); // folds only the search's own set
    expect(screen.queryByRole('button', { name: 'Budget' })).toBeNull();
    await act(() => router.navigate('/worktools/links'));
    expect(row('Outer').getAttribute('aria-expanded')).toBe('false');
    expect(row('Top')).toBeTruthy();
    await act(() => router.navigate('/worktools/links?q=nothing-like-this'));
    expect(screen.getByText('No matching links')).toBeTruthy();
  });

  it('deletes a folder with everything below it at once, and opens a link on a double press', async () => {
    await start(tree(), { path: '/worktools/links?item=b' });
    fireEvent.doubleClick(row('Budget'));
    await waitFor(() => expect(shell.host.callsOf('plugin:shell|open').map((c) => c.args.path)).toEqual(['https://example.com/budget']));
    fireEvent.click(within(row('Outer')).getByRole('button', { name: 'Delete' }));
    expect(links().map((l) => l.id)).toEqual(['d']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a links document with a loop of parents or a lost parent still shows every record', async () => {
    await start([
      record({ id: 'x', title: 'Loop X', isFolder: true, parentId: 'y' }),
      record({ id: 'y', title: 'Loop Y', isFolder: true, parentId: 'x' }),
      record({ id: 'o', title: 'Orphan', url: 'https://example.com/o', parentId: 'gone' }),
    ], { path: '/worktools/links?item=x' });
    expect(screen.getAllByRole('button', { name: 'Loop X' }).length).toBeGreaterThan(0);
    expect(screen.getAllByRole('button', { name: 'Loop Y' }).length).toBeGreaterThan(0);
    expect(row('Orphan')).toBeTruthy();
    fireEvent.click(within(screen.getAllByRole('button', { name: 'Loop X' })[0]).getByRole('button', { name: 'Delete' }));
    expect(links().map((l) => l.id)).toEqual(['o']);
  });

  it('expands and collapses every folder from the tool menu, and opens project folders when first seen', async () => {
    await start(tree());
    fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
    fireEvent.click(screen.getByRole('button', { name: 'Expand all' }));
    expect(row('Budget')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
    expect((screen.getByRole('button', { name: 'Expand all' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Collapse all' }));
    expect(screen.queryByRole('button', { name: 'Inner' })).toBeNull();

    act(() => {
      useWorkToolsStore.getState().getOrCreateProjectFolder('p1', 'Apollo', '#8b5cf6');
    });
    expect(within(row('Apollo')).getByText('Project')).toBeTruthy();
    expect(row('Apollo').getAttribute('aria-expanded')).toBe('true');
  });
});

it('says there are no links yet', async () => {
  await start([]);
  expect(screen.getByText('No saved links yet')).toBeTruthy();
  expect(screen.getByText('Paste a URL above or drop a link here.')).toBeTruthy();
});
