import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { useSettingsStore } from '../persistence/settingsStore';
import type { PlayerItem } from '../player/mediaSource';
import { useVideoOverlayStore } from '../player/videoOverlayStore';
import { usePlayerStore } from '../player/playerStore';
import { renderMedia, setUpMediaHost, spyOnPlayer, type MediaHost, type PlayerSpies } from './testLibrary';
import { startTestMediaServer, type TestMediaServer } from './testMediaServer.mjs';

const TOKEN = 'sekret-token-123';
let server: TestMediaServer;
let media: MediaHost;
let player: PlayerSpies;

const song = {
  Id: 's 1',
  Name: 'Blue Song',
  Type: 'Audio',
  ParentId: 'album',
  AlbumId: 'album',
  Album: 'Blue',
  AlbumArtist: 'Ann',
  Artists: ['Ann'],
  ArtistItems: [{ Id: 'ar1', Name: 'Ann' }],
  RunTimeTicks: 2_000_000_000,
};
const film = {
  Id: 'm1',
  Name: 'The Film',
  Type: 'Movie',
  CommunityRating: 7.26,
  ProductionYear: 2001,
  OfficialRating: 'PG',
  RunTimeTicks: 54_300_000_000,
  Genres: ['Drama', 'Comedy'],
  Overview: 'A long story.',
  ProviderIds: { Imdb: 'tt0012345' },
  UserData: { IsFavorite: false },
  People: [
    { Id: 'p1', Name: 'Jo', Role: 'Lead', Type: 'Actor' },
    { Id: 'p2', Name: 'Max', Role: '', Type: 'Director' },
  ],
};

beforeAll(async () => {
  server = await startTestMediaServer({ token: TOKEN, user: 'me' });
  server.setChildren('album', [song, { Id: 's2', Name: 'Another', Type: 'Audio', ParentId: 'album' }]);
  server.setItem(film);
});
afterAll(() => server.close());

beforeEach(() => {
  media = setUpMediaHost();
  server.requests.length = 0;
  server.recover();
  useSettingsStore.setState({ serverUrl: server.url, userId: 'me', accessToken: TOKEN });
  player = spyOnPlayer();
});

const serverSource = (itemId: string) => ({ kind: 'server' as const, serverUrl: server.url, userId: 'me', itemId });

async function show(id: string) {
  const router = renderMedia(`/details/${encodeURIComponent(id)}`);
  await screen.findByRole('heading', { level: 2 });
  return router;
}

describe('details page', () => {
  it.each([
    ['without a connection', { accessToken: '' }, 's 1', 'Loading...'],
    ['for an item the server does not know', {}, 'nope', 'Item not found'],
  ])('%s shows only its state', async (_name, settings, id, text) => {
    useSettingsStore.setState(settings);
    renderMedia(`/details/${id}`);
    expect(await screen.findByText(text)).toBeTruthy();
    expect(screen.queryByRole('heading', { level: 2 })).toBeNull();
  });

  it('plays an audio item within its album, with links to the artist and the album', async () => {
    await show('s 1');
    const siblings = server.requests.find((r) => r.path === '/Users/me/Items')!;
    expect(Object.fromEntries(siblings.query)).toMatchObject({ ParentId: 'album', IncludeItemTypes: 'Audio' });
    expect(siblings.query.some(([key]) => key === 'Recursive')).toBe(false);
    expect(screen.getByRole('link', { name: 'Ann' }).getAttribute('href')).toBe('/person/ar1');
    expect(screen.getByRole('link', { name: 'Blue' }).getAttribute('href')).toBe('/browse/Blue?id=album');

    fireEvent.click(screen.getByRole('button', { name: /^Play$/ }));
    const [queue] = player.setQueue.mock.calls[0] as [PlayerItem[]];
    // In the server's order (by name), the artist filled in where the server names none.
    expect(queue.map((i) => [i.id, i.artist])).toEqual([
      ['s2', 'Unknown Artist'],
      ['s 1', 'Ann'],
    ]);
    expect(queue[1].source).toEqual(serverSource('s 1'));
    expect(player.setTrack).toHaveBeenCalledWith(queue[1]);
    expect(document.body.textContent).not.toContain(TOKEN);
  });

  it('hands audio to the external player with a stream of the checked server, falling back to the built-in player', async () => {
    useSettingsStore.setState({ audioPlayerType: 'external', externalAudioPlayerPath: '/usr/bin/vlc' });
    media.host.on('launch_external_player', () => null);
    await show('s 1');
    fireEvent.click(screen.getByRole('button', { name: /^Play$/ }));
    await waitFor(() => expect(media.host.callsOf('launch_external_player')).toHaveLength(1));
    expect(media.host.callsOf('launch_external_player')[0].args).toEqual({
      path: '/usr/bin/vlc',
      video: false,
      url: `${server.url}/Audio/s%201/stream.mp3?static=true&api_key=${TOKEN}&ApiKey=${TOKEN}`,
    });
    expect(player.setTrack).not.toHaveBeenCalled();

    media.host.fail('launch_external_player', 'Choose and approve this external player again in Media settings.');
    fireEvent.click(screen.getByRole('button', { name: /^Play$/ }));
    await waitFor(() => expect(player.setTrack).toHaveBeenCalledOnce());
  });

  it('goes to Now Playing once this track has played and another takes its place', async () => {
    const router = await show('s 1');
    const self: PlayerItem = { id: 's 1', title: 'Blue Song', source: serverSource('s 1') };
    act(() => usePlayerStore.setState({ currentTrack: self, isPlaying: true }));
    fireEvent.click(screen.getByRole('button', { name: 'Pause Blue Song' }));
    expect(player.setIsPlaying).toHaveBeenCalledWith(false);
    expect(router.state.location.pathname).toBe('/details/s%201');

    act(() => usePlayerStore.setState({ currentTrack: { id: 's2', title: 'Another', source: serverSource('s2') } }));
    expect(router.state.location.pathname).toBe('/media/now-playing');
  });

  it.each([
    ['in the overlay', 'internal', ''],
    ['in the external player', 'external', '/usr/bin/mpv'],
  ] as const)('plays a film %s from its video stream', async (_name, type, path) => {
    useSettingsStore.setState({ videoPlayerType: type, externalVideoPlayerPath: path });
    media.host.on('launch_external_player', () => null);
    await show('m1');
    fireEvent.click(screen.getByRole('button', { name: /^Play$/ }));
    const url = `${server.url}/Videos/m1/stream.mp4?Static=true&mediaSourceId=m1&deviceId=oxle-web-client&api_key=${TOKEN}&ApiKey=${TOKEN}`;
    if (type === 'internal') {
      expect(useVideoOverlayStore.getState().src).toBe(url);
    } else {
      await waitFor(() => expect(media.host.callsOf('launch_external_player')[0]?.args).toEqual({ path, video: true, url }));
      expect(useVideoOverlayStore.getState().isOpen).toBe(false);
    }
  });

  it('shows the facts of a film and its people, filtered by the view', async () => {
    media.host.on('plugin:shell|open', () => null);
    await show('m1');
    const facts = document.querySelector('.details-facts')!.textContent;
    expect(facts).toBe(' 7.32001PG91 minDrama, Comedy');
    fireEvent.click(screen.getByTitle('Open on the film database'));
    await waitFor(() => expect(media.host.callsOf('plugin:shell|open')[0]?.args).toEqual({ path: 'https://www.imdb.com/title/tt0012345/' }));

    const overview = screen.getByRole('button', { name: 'A long story.' });
    fireEvent.click(overview);
    expect(overview.getAttribute('aria-expanded')).toBe('true');

    expect(screen.getAllByRole('link').map((a) => a.getAttribute('href'))).toEqual(['/person/p1', '/person/p2']);
  });

  it('lists only the people that match the view query', async () => {
    renderMedia('/details/m1?q=direct');
    await screen.findByRole('heading', { level: 2 });
    expect(screen.getAllByRole('link').map((a) => a.textContent)).toEqual(['MaxDirector']);
  });

  it('flips the favourite at once and tells the server', async () => {
    await show('m1');
    const favourite = screen.getByRole('button', { name: 'Favorite' });
    fireEvent.click(favourite);
    expect(favourite.getAttribute('aria-pressed')).toBe('true');
    await waitFor(() => expect(server.requests.at(-1)).toMatchObject({ method: 'POST', path: '/Users/me/FavoriteItems/m1' }));
  });
});
