import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { HeaderSlotProvider } from '../shell/headerSlots';
import { setUpShellHost } from '../shell/testHost';
import type { FakeHost } from '../test/fakeHost';
import { SteamGames, type SteamGameList } from './SteamGames';

const GAMES: SteamGameList = {
  available: true,
  games: [
    { appId: 620, title: 'Portal 2', artworkPath: '/home/u/.local/share/Steam/appcache/librarycache/620_library_capsule.jpg' },
    { appId: 570, title: 'Dota 2', artworkPath: null },
    { appId: 9, title: '<img src=x onerror="window.hacked=1"> Tricky', artworkPath: null },
    { appId: 440, title: 'Team Fortress Classic Two', artworkPath: null },
  ],
};

let host: FakeHost;

function renderPage(path = '/media/games') {
  const router = createMemoryRouter(
    [
      {
        path: '/media/games',
        element: (
          <HeaderSlotProvider>
            <SteamGames />
          </HeaderSlotProvider>
        ),
      },
      { path: '/jellyfin', element: <div>libraries page</div> },
    ],
    { initialEntries: [path] },
  );
  const view = render(<RouterProvider router={router} />);
  return { router, ...view };
}

// A reply the test hands out when it wants.
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const titles = () => Array.from(document.querySelectorAll('.steam-game-title'), (t) => t.textContent);
const playButtons = () => screen.getAllByRole('button', { name: /^Play / }) as HTMLButtonElement[];

beforeEach(() => {
  host = setUpShellHost().host;
  host.on('steam_list_games', () => GAMES);
});

describe('Steam games page', () => {
  it('sends nothing while the Media module is disabled', () => {
    useSettingsStore.setState({ enabledModules: ['worktools'] });
    renderPage();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Steam Games');
    expect(screen.getByText('Media is disabled')).toBeTruthy();
    expect(screen.getByText('Enable it in Settings → General.')).toBeTruthy();
    expect(host.callsOf('steam_list_games')).toHaveLength(0);
    expect(screen.queryByRole('group', { name: 'Collection view' })).toBeNull();
  });

  it.each([
    ['Steam is not installed', { available: false, games: [] }, '', 'Steam is unavailable', 'Install Steam to see its games here.'],
    ['no games are installed', { available: true, games: [] }, '', 'No installed Steam games', null],
    ['the filter matches nothing', GAMES, '?q=half%20life', 'No matching games', null],
  ])('tells when %s', async (_, list, query, title, description) => {
    host.on('steam_list_games', () => list);
    renderPage(`/media/games${query}`);
    expect(screen.getByRole('status').textContent).toBe('Looking for installed Steam games…');
    await screen.findByText(title);
    expect(screen.queryByRole('status')).toBeNull();
    if (description) expect(screen.getByText(description)).toBeTruthy();
    expect(document.querySelector('.steam-game-collection')).toBeNull();
  });

  it('lists the games as text, filtered by every word, and marks the one named by item', async () => {
    const { router } = renderPage('/media/games?q=%20two%20TEAM%20&item=440');
    await waitFor(() => expect(titles()).toEqual(['Team Fortress Classic Two']));
    expect(document.querySelector('.activity-target .steam-game-title')?.textContent).toBe('Team Fortress Classic Two');

    await act(() => router.navigate('/media/games'));
    expect(titles()).toEqual(['Portal 2', 'Dota 2', '<img src=x onerror="window.hacked=1"> Tricky', 'Team Fortress Classic Two']);
    expect(document.querySelectorAll('.steam-game-card img')).toHaveLength(1);
    const image = document.querySelector('.steam-game-card img') as HTMLImageElement;
    expect(image.getAttribute('src')).toBe('asset://localhost/home/u/.local/share/Steam/appcache/librarycache/620_library_capsule.jpg');
    expect(image.getAttribute('alt')).toBe('');
    expect(image.getAttribute('loading')).toBe('lazy');
    expect(screen.getByText('Portal 2').getAttribute('title')).toBe('Portal 2');
    expect(document.querySelector('.activity-target')).toBeNull();

    const list = document.querySelector('.steam-game-collection')!;
    expect(list.className).toBe('steam-game-collection media-grid');
    expect(list.getAttribute('data-view')).toBe('grid');
    const views = screen.getByRole('group', { name: 'Collection view' });
    expect(within(views).getByRole('button', { name: 'Thumbnails' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(within(views).getByRole('button', { name: 'List' }));
    expect(list.className).toBe('steam-game-collection media-list');
    expect(list.getAttribute('data-view')).toBe('list');

    fireEvent.click(screen.getByRole('button', { name: 'Back to Media libraries' }));
    expect(router.state.location.pathname).toBe('/jellyfin');
  });

  it('falls back to the icon when the artwork fails, and tries again for a new path', async () => {
    const first = deferred<SteamGameList>();
    host.on('steam_list_games', () => first.promise);
    renderPage();
    await act(async () => first.resolve(GAMES));
    const card = () => screen.getByText('Portal 2').closest('li')!;
    fireEvent.error(card().querySelector('img')!);
    expect(card().querySelector('img')).toBeNull();
    expect(card().querySelector('.steam-game-artwork svg')).not.toBeNull();

    host.on('steam_list_games', () => ({ ...GAMES, games: [{ ...GAMES.games[0], artworkPath: '/new/path.jpg' }] }));
    fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
    fireEvent.click(screen.getByRole('button', { name: 'Refresh installed games' }));
    await waitFor(() => expect(card().querySelector('img')?.getAttribute('src')).toBe('asset://localhost/new/path.jpg'));
  });

  it('uses only the latest reply and ends loading with it', async () => {
    const replies = [deferred<SteamGameList>(), deferred<SteamGameList>(), deferred<SteamGameList>()];
    let n = 0;
    host.on('steam_list_games', () => replies[n++].promise);
    renderPage();
    await waitFor(() => expect(n).toBe(1));
    fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
    const menuRefresh = () => screen.getByRole('button', { name: 'Refresh installed games' }) as HTMLButtonElement;
    expect(menuRefresh().disabled).toBe(true);

    // A failed first reply leaves an alert whose Refresh starts the second request.
    await act(async () => replies[0].reject(new Error('Steam\u2019s library folders could not be read.')));
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toBe('Steam\u2019s library folders could not be read. Refresh');
    fireEvent.click(within(alert).getByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(n).toBe(2));
    expect(menuRefresh().disabled).toBe(true);
    // The module gate changing refreshes again while the second request is under way.
    act(() => useSettingsStore.setState({ enabledModules: ['worktools'] }));
    act(() => useSettingsStore.setState({ enabledModules: ['jellyfin', 'worktools'] }));
    await waitFor(() => expect(n).toBe(3));

    await act(async () => replies[2].resolve({ available: true, games: [GAMES.games[1]] }));
    expect(titles()).toEqual(['Dota 2']);
    expect(screen.queryByRole('status')).toBeNull();
    await act(async () => replies[1].resolve(GAMES));
    expect(titles()).toEqual(['Dota 2']);
  });

  it('changes nothing when a reply arrives after the page was left', async () => {
    const reply = deferred<SteamGameList>();
    host.on('steam_list_games', () => reply.promise);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { unmount } = renderPage();
    await waitFor(() => expect(host.callsOf('steam_list_games')).toHaveLength(1));
    unmount();
    await act(async () => reply.resolve(GAMES));
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it('keeps the list under a failed refresh', async () => {
    renderPage();
    await waitFor(() => expect(titles()).toHaveLength(4));
    host.fail('steam_list_games', 'Oxle could not read this version of Steam\u2019s game catalog.');
    fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
    fireEvent.click(screen.getByRole('button', { name: 'Refresh installed games' }));
    await screen.findByRole('alert');
    expect(titles()).toHaveLength(4);
  });

  it('starts a game, disables every Play meanwhile, and shows a failure without refreshing', async () => {
    renderPage();
    await waitFor(() => expect(titles()).toHaveLength(4));
    const launch = deferred<null>();
    host.on('steam_launch_game', () => launch.promise);

    fireEvent.click(screen.getByRole('button', { name: 'Play Dota 2' }));
    await waitFor(() => expect(host.callsOf('steam_launch_game')).toEqual([{ cmd: 'steam_launch_game', args: { appId: 570 } }]));
    expect(screen.getByRole('button', { name: 'Play Dota 2' }).textContent).toBe('Opening…');
    expect(screen.getByRole('button', { name: 'Play Portal 2' }).textContent).toBe('Play');
    expect(playButtons().every((b) => b.disabled)).toBe(true);
    await act(async () => launch.resolve(null));
    expect(playButtons().every((b) => !b.disabled)).toBe(true);

    host.fail('steam_launch_game', 'This game is no longer installed in Steam.');
    fireEvent.click(screen.getByRole('button', { name: 'Play Portal 2' }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe('This game is no longer installed in Steam. Refresh');
    expect(playButtons().every((b) => !b.disabled)).toBe(true);
    expect(titles()).toHaveLength(4);
    expect(host.callsOf('steam_list_games')).toHaveLength(1);
    expect((window as { hacked?: number }).hacked).toBeUndefined();
  });
});
