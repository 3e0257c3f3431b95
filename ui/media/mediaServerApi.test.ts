import { parseMediaBrowserHeader, startFakeMediaServer, type FakeMediaServer } from '../../tests/e2e/fakes/mediaServer.mjs';
import {
  checkServerUrl,
  getCurrentUser,
  getSystemInfo,
  getUsers,
  getImageUrl,
  getItems,
  getUserViews,
  searchItems,
  toggleFavorite,
  type ServerItemPage,
} from './mediaServerApi';
import { startTestMediaServer, type TestMediaServer } from './testMediaServer.mjs';

describe('server address check', () => {
  it.each([
    ['https://media.example.com/', 'https://media.example.com'],
    ['HTTPS://Media.Example.com:8920/jf/', 'https://media.example.com:8920/jf'],
    ['https://[2001:db8::1]:8920', 'https://[2001:db8::1]:8920'],
    ['http://localhost:8096', 'http://localhost:8096'],
    ['localhost:8096/', 'http://localhost:8096'],
    ['127.0.0.1:8096', 'http://127.0.0.1:8096'],
    ['http://10.1.2.3', 'http://10.1.2.3'],
    ['http://172.16.0.1:80', 'http://172.16.0.1'],
    ['http://172.31.0.1/jf/#x', 'http://172.31.0.1/jf'],
    ['http://192.168.1.20:8096', 'http://192.168.1.20:8096'],
    ['http://169.254.0.9', 'http://169.254.0.9'],
    ['http://[fd00::1]:8096', 'http://[fd00::1]:8096'],
    ['http://[fc00::2]', 'http://[fc00::2]'],
    ['http://[fe80::1]', 'http://[fe80::1]'],
    ['http://[::1]', 'http://[::1]'],
    ['http://nas.local', 'http://nas.local'],
    ['http://nas.local:8096', 'http://nas.local:8096'],
  ])('accepts %s as %s', (address, base) => {
    expect(checkServerUrl(address)).toBe(base);
  });

  const PLAIN = 'Plain HTTP is allowed only for a local or private-network Jellyfin server. Use HTTPS for remote servers.';
  const INVALID = 'Enter a valid HTTP or HTTPS Jellyfin server URL';
  it.each([
    ['  ', 'Enter a Jellyfin server URL'],
    ['ftp://host', INVALID],
    ['https://u:p@host', INVALID],
    ['http://user@192.168.1.2', INVALID],
    ['http://', INVALID],
    ['http://172.32.0.1', PLAIN],
    ['http://172.15.255.255:8096', PLAIN],
    ['http://192.169.0.1', PLAIN],
    ['http://11.0.0.1', PLAIN],
    ['http://media.example.com', PLAIN],
    ['media.example.com:8096', PLAIN],
    ['http://10.0.0.1.example.com', PLAIN],
    ['http://local', PLAIN],
    ['http://[2001:db8::1]', PLAIN],
    ['http://[::ffff:192.168.1.2]', PLAIN],
  ])('refuses %j', (address, message) => {
    expect(() => checkServerUrl(address)).toThrow(message);
  });
});

describe('server requests', () => {
  let server: FakeMediaServer;
  afterEach(() => server.close());

  it('asks the system information, users and current user with both authorization headers', async () => {
    server = await startFakeMediaServer({ keys: { 'user-key': 'u-ada' } });
    expect((await getSystemInfo(`${server.url}/`, 'user-key')).ServerName).toBe('Fake Jellyfin');
    expect((await getUsers(server.url, 'user-key')).map((u) => u.Name)).toEqual(['Guest', 'Ada']);
    expect((await getCurrentUser(server.url, 'user-key')).Id).toBe('u-ada');

    expect(server.calls().map((r) => [r.method, r.path, r.authForm])).toEqual([
      ['GET', '/System/Info', 'Authorization'],
      ['GET', '/Users', 'Authorization'],
      ['GET', '/Users/Me', 'Authorization'],
    ]);
    const headers = server.calls()[0].headers;
    const fields = { Client: 'Oxle', Device: 'Web', DeviceId: 'oxle-web-client', Version: '0.0.1', Token: 'user-key' };
    expect(parseMediaBrowserHeader(headers.authorization)).toEqual(fields);
    expect(headers['x-emby-authorization']).toBe(headers.authorization);
    expect(headers['content-type']).toBe('application/json');
  });

  it('fails with the address message before any request, and with the status of a refused one', async () => {
    server = await startFakeMediaServer();
    await expect(getSystemInfo('http://media.example.com', 'k')).rejects.toThrow('Plain HTTP is allowed only');
    await expect(getCurrentUser(server.url, 'wrong-key')).rejects.toThrow('The Media server answered 401.');
    expect(server.calls().map((r) => r.path)).toEqual(['/Users/Me']);
  });

  it.each([
    [false, 401],
    [true, 200],
  ])('a server with legacy authorization %s answers the legacy header alone with %i', async (legacyAuth, status) => {
    server = await startFakeMediaServer({ legacyAuth });
    const legacy = 'MediaBrowser Client="Oxle", Device="Web", DeviceId="oxle-web-client", Version="0.0.1", Token="user-key"';
    const response = await fetch(`${server.url}/System/Info`, { headers: { 'X-Emby-Authorization': legacy } });
    expect(response.status).toBe(status);
    // The program's own requests work with either kind.
    expect((await getSystemInfo(server.url, 'user-key')).ServerName).toBe('Fake Jellyfin');
  });
});

describe('requests', () => {
  let server: TestMediaServer;
  beforeAll(async () => {
    server = await startTestMediaServer({ token: 'tok+/=', user: 'u 1' });
    server.setChildren('lib', [{ Id: 'a', Name: 'Alpha', Type: 'Audio' }]);
  });
  afterAll(() => server.close());
  beforeEach(() => {
    server.requests.length = 0;
    server.recover();
  });

  const last = () => server.requests.at(-1)!;

  it('lists items with the query keys in their order, defaults and options alike', async () => {
    await getItems(server.url, 'u 1', 'tok+/=', 'lib');
    expect(last().path).toBe('/Users/u%201/Items');
    expect(last().query).toEqual([
      ['ParentId', 'lib'],
      ['Fields', 'PrimaryImageAspectRatio,DateCreated,Overview,ProductionYear,MediaSources,Name'],
      ['StartIndex', '0'],
      ['Limit', '100'],
      ['SortBy', 'Name'],
      ['SortOrder', 'Ascending'],
      ['Recursive', 'true'],
      ['IncludeItemTypes', 'Movie,Series,Season,Episode,Audio,MusicAlbum,MusicArtist,Video,BoxSet,Folder,CollectionFolder,Photo'],
    ]);

    const page = await getItems<ServerItemPage>(server.url, 'u 1', 'tok+/=', 'lib', {
      startIndex: 48,
      limit: 48,
      sortOrder: 'Descending',
      recursive: false,
      searchTerm: 'al',
      includeItemTypes: '',
    });
    expect(last().query.map(([k]) => k)).toEqual(['ParentId', 'Fields', 'StartIndex', 'Limit', 'SortBy', 'SortOrder', 'SearchTerm']);
    expect(Object.fromEntries(last().query)).toMatchObject({ StartIndex: '48', Limit: '48', SortOrder: 'Descending', SearchTerm: 'al' });
    expect(page.TotalRecordCount).toBe(1);
  });

  it('searches, reads views and marks favourites with the standard header beside the legacy one', async () => {
    await searchItems(server.url, 'u 1', 'tok+/=', 'beat');
    expect(last().query).toEqual([
      ['SearchTerm', 'beat'],
      ['Fields', 'PrimaryImageAspectRatio,ProductionYear'],
      ['Limit', '50'],
      ['Recursive', 'true'],
      ['IncludeItemTypes', 'Movie,Series,Episode,Audio,Photo'],
    ]);
    await getUserViews(server.url, 'u 1', 'tok+/=');
    expect(last().path).toBe('/Users/u%201/Views');
    const expected = 'MediaBrowser Client="Oxle", Device="Web", DeviceId="oxle-web-client", Version="0.0.1", Token="tok+/="';
    expect(last().headers.authorization).toBe(expected);
    expect(last().headers['x-emby-authorization']).toBe(expected);
    expect(last().headers['content-type']).toBe('application/json');

    await toggleFavorite(server.url, 'u 1', 'tok+/=', 'id/1', true);
    expect([last().method, last().path]).toEqual(['POST', '/Users/u%201/FavoriteItems/id%2F1']);
    await toggleFavorite(server.url, 'u 1', 'tok+/=', 'id/1', false);
    expect(last().method).toBe('DELETE');
  });

  it('fails with the status and never with the key', async () => {
    server.fail(1, 503);
    const failure = await getUserViews(server.url, 'u 1', 'tok+/=').catch((e: Error) => e.message);
    expect(failure).toBe('The Media server answered 503.');
    await expect(getUserViews(server.url, 'u 1', 'wrong')).rejects.toThrow('The Media server answered 401.');
    await expect(getUserViews('http://media.example.com', 'u 1', 'tok+/=')).rejects.toThrow(/Plain HTTP/);
  });

  it('builds image addresses from the checked base with the id encoded', () => {
    expect(getImageUrl('nas.local:8096/', 'a b')).toBe('http://nas.local:8096/Items/a%20b/Images/Primary?maxWidth=800');
    expect(getImageUrl('https://m.example.com', 'x', 'Backdrop')).toBe('https://m.example.com/Items/x/Images/Backdrop?maxWidth=800');
  });
});
