import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router-dom';
import { vi } from 'vitest';
import { startFakeMediaServer, type FakeMediaServer } from '../../tests/e2e/fakes/mediaServer.mjs';
import { resetPlaylistStoreForTests, usePlaylistStore } from '../media/playlistStore';
import { useSettingsStore } from '../persistence/settingsStore';
import { usePlayerStore } from '../player/playerStore';
import { useProjectsStore } from '../projects/projectsStore';
import { HeaderSlotProvider } from '../shell/headerSlots';
import { PageHeading } from '../shell/PageHeading';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { useTeamsStore } from '../teams/teamsStore';
import { useWorkToolsStore, type TodoItem } from '../worktools/workToolsStore';
import { GlobalSearch } from './GlobalSearch';
import type { SearchResult } from './searchSources';

let shell: ShellHost;
let server: FakeMediaServer | null = null;

function Elsewhere() {
  const location = useLocation();
  return <div data-testid="elsewhere">{location.pathname + location.search}</div>;
}

/** Opens the page at `path`; with `state`, as "Search all" does, one step after a Tools page. */
function open(path: string, state?: unknown) {
  const [pathname, search = ''] = path.split('?');
  const page = (
    <HeaderSlotProvider>
      <PageHeading title="Search results" />
      <GlobalSearch />
    </HeaderSlotProvider>
  );
  const router = createMemoryRouter(
    [
      { path: '/search', element: page },
      { path: '*', element: <Elsewhere /> },
    ],
    state === undefined
      ? { initialEntries: [path] }
      : { initialEntries: ['/worktools/todo', { pathname, search: search && `?${search}`, state }], initialIndex: 1 },
  );
  render(<RouterProvider router={router} />);
  return router;
}

/** Replaces the query as the bottom-row field does. */
async function type(router: ReturnType<typeof open>, q: string) {
  await act(() => router.navigate(`/search?q=${encodeURIComponent(q)}`, { replace: true, state: router.state.location.state }));
}

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const result = (hits: SearchResult['hits'], limited = false): SearchResult => ({ hits, limited });
const groupTitles = () => screen.queryAllByRole('heading', { level: 2 }).map((h) => h.textContent);
const statuses = () => [...document.querySelectorAll('.search-status')].map((p) => p.textContent);
const linksIn = (group: string) =>
  within(screen.getByRole('region', { name: group }))
    .getAllByRole('link')
    .map((a) => a.getAttribute('href'));

beforeEach(() => {
  shell = setUpShellHost();
  resetPlaylistStoreForTests();
  usePlaylistStore.setState({ ready: true, playlists: [] });
  useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
  useProjectsStore.setState({ projects: [] });
  useTeamsStore.setState({ members: [] });
  usePlayerStore.setState({ queue: [] });
  shell.host
    .on('notes_search', () => result([]))
    .on('media_search', () => result([]))
    .on('steam_list_games', () => ({ available: true, games: [] }));
  vi.useFakeTimers();
});

afterEach(async () => {
  vi.useRealTimers();
  await server?.close();
  server = null;
});

describe('groups', () => {
  it('shows the local groups at once and asks each remote source once the typing pauses for 250 ms', async () => {
    useWorkToolsStore.setState({ todos: [{ id: 't1', text: 'Plan release', category: 'Work' } as TodoItem] });
    shell.host.on('notes_search', ({ query }) => result([{ rootId: 'n', rootName: 'Notes', path: `${query}.md`, title: `${query}.md`, isFolder: false }]));
    const router = open('/search?q=p');
    expect(groupTitles()).toEqual(['Navigation', 'To Do']);
    expect(statuses()).toEqual(['Searching Notes…', 'Searching Local Media…', 'Searching Steam Games…']);
    for (const q of ['pl', 'pla', 'plan']) {
      await wait(200);
      await type(router, q);
    }
    expect(shell.host.callsOf('notes_search')).toHaveLength(0);
    await wait(250);
    expect(shell.host.callsOf('notes_search').map((call) => call.args)).toEqual([{ query: 'plan' }]);
    expect(shell.host.callsOf('media_search').map((call) => call.args)).toEqual([{ query: 'plan' }]);
    expect(groupTitles()).toEqual(['To Do', 'Notes']);
    expect(linksIn('Notes')).toEqual(['/worktools/notes']);
    expect(statuses()).toEqual([]);
  });

  it('drops an answer that arrives after the query changed', async () => {
    let answer: (value: SearchResult) => void = () => {};
    shell.host.on('media_search', () => new Promise<SearchResult>((resolve) => (answer = resolve)));
    const router = open('/search?q=old');
    await wait(250);
    const late = answer;
    await type(router, 'new');
    late(result([{ rootId: 'music', rootName: 'Music', path: 'old.mp3', title: 'old.mp3', isFolder: false }]));
    await wait(0);
    expect(statuses()).toContain('Searching Local Media…');
    expect(groupTitles()).not.toContain('Local Media');
  });

  it('shows a failed source, and a scan limit without hits, in its own status line only', async () => {
    useWorkToolsStore.setState({ todos: [{ id: 't1', text: 'zzz' } as TodoItem] });
    shell.host.fail('media_search', 'The media roots could not be read').on('notes_search', () => result([], true));
    open('/search?q=zzz');
    await wait(250);
    expect(statuses()).toEqual([
      'Search in Notes reached its scan limit. Try a more specific query.',
      'Local Media could not be searched.',
    ]);
    expect(groupTitles()).toEqual(['To Do']);
  });

  it('marks a limited group with the line under its results', async () => {
    useWorkToolsStore.setState({ todos: Array.from({ length: 51 }, (_, i) => ({ id: String(i), text: `task ${i}` }) as TodoItem) });
    open('/search?q=task');
    expect(within(screen.getByRole('region', { name: 'To Do' })).getAllByRole('link')).toHaveLength(50);
    expect(screen.getByText('Showing a limited set of results. Try a more specific search.')).toBeTruthy();
  });

  it('searches only the sources of enabled modules, and says when there is nothing', async () => {
    useSettingsStore.setState({ enabledModules: ['jellyfin'] });
    useWorkToolsStore.setState({ todos: [{ id: 't1', text: 'settings of mine' } as TodoItem] });
    const router = open('/search');
    expect(screen.getByText('Enter a search term')).toBeTruthy();
    await type(router, 'settings');
    expect(groupTitles()).toEqual(['Navigation']);
    await wait(250);
    expect(shell.host.callsOf('notes_search')).toHaveLength(0);
    await type(router, 'qqq');
    await wait(250);
    expect(screen.getByText('No matching items')).toBeTruthy();
  });
});

describe('steam games', () => {
  it('are listed once per visit and filtered here at every keystroke', async () => {
    shell.host.on('steam_list_games', () => ({
      available: true,
      games: [
        { appId: 620, title: 'Portal 2', artworkPath: null },
        { appId: 400, title: 'Portal', artworkPath: null },
        { appId: 70, title: 'Half-Life', artworkPath: null },
      ],
    }));
    const router = open('/search?q=por');
    await wait(250);
    expect(linksIn('Steam Games')).toEqual(['/media/games?q=Portal+2&item=620', '/media/games?q=Portal&item=400']);
    await type(router, 'portal 2');
    expect(linksIn('Steam Games')).toEqual(['/media/games?q=Portal+2&item=620']);
    await type(router, 'half');
    await wait(1000);
    expect(linksIn('Steam Games')).toEqual(['/media/games?q=Half-Life&item=70']);
    expect(shell.host.callsOf('steam_list_games')).toHaveLength(1);
  });

  it('try again after the next change when the listing failed', async () => {
    shell.host.fail('steam_list_games', 'Steam could not be read');
    const router = open('/search?q=por');
    await wait(250);
    expect(statuses()).toContain('Steam Games could not be searched.');
    await wait(1000);
    expect(shell.host.callsOf('steam_list_games')).toHaveLength(1);
    await type(router, 'port');
    await wait(250);
    expect(statuses()).not.toContain('Steam Games could not be searched.');
    expect(shell.host.callsOf('steam_list_games')).toHaveLength(2);
  });
});

describe('the media server', () => {
  it('is searched only while connected, and its items open their details', async () => {
    vi.useRealTimers();
    server = await startFakeMediaServer({ items: [{ Id: 'mv/1', Name: 'Alien', Type: 'Movie' }, { Id: 'a1', Name: 'Alien Song', Type: 'Audio' }] });
    const router = open('/search?q=alien');
    await new Promise((r) => setTimeout(r, 300));
    expect(server.calls()).toHaveLength(0);
    expect(statuses().some((text) => text.includes('Jellyfin'))).toBe(false);
    act(() => useSettingsStore.getState().setConnection(server!.url, 'user-key', 'u-ada'));
    await waitFor(() => expect(linksIn('Jellyfin')).toEqual(['/details/mv%2F1', '/details/a1']));
    expect(within(screen.getByRole('region', { name: 'Jellyfin' })).getByText('Movie')).toBeTruthy();
    expect(server.calls('/Users/u-ada/Items')[0].query.SearchTerm).toBe('alien');
    await server.close();
    server = null;
    await type(router, 'alien song');
    await waitFor(() => expect(statuses()).toContain('Jellyfin could not be searched.'));
  });
});

describe('leaving the page', () => {
  it('sets the requested note before the notes tool opens', async () => {
    shell.host.on('notes_search', () => result([{ rootId: 'root-1', rootName: 'Notes', path: 'Work/plan.md', title: 'plan.md', isFolder: false }]));
    open('/search?q=plan');
    await wait(250);
    fireEvent.click(within(screen.getByRole('region', { name: 'Notes' })).getByRole('link', { name: /plan\.md/ }));
    expect(useWorkToolsStore.getState().requestedNotePath).toBe('root-1/Work/plan.md');
    expect(screen.getByTestId('elsewhere').textContent).toBe('/worktools/notes');
  });

  it('goes one step back when opened by "Search all"', async () => {
    open('/search?q=x', { from: '/worktools/todo' });
    fireEvent.click(screen.getByRole('button', { name: 'Back to previous view' }));
    expect(screen.getByTestId('elsewhere').textContent).toBe('/worktools/todo');
  });

  it.each([
    ['worktools', '/worktools'],
    ['jellyfin', '/jellyfin'],
  ] as const)('opened directly, Escape goes to the home of the last module (%s)', async (module, home) => {
    useSettingsStore.setState({ lastActiveModule: module });
    const router = open('/search?q=x');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByTestId('elsewhere').textContent).toBe(home);
    expect(router.state.historyAction).toBe('REPLACE');
  });

  it('stays when the menu takes the Escape', async () => {
    open('/search?q=x');
    fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(screen.queryByTestId('elsewhere')).toBeNull();
  });
});
