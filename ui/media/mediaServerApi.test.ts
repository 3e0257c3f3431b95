import { parseMediaBrowserHeader, startFakeMediaServer, type FakeMediaServer } from '../../tests/e2e/fakes/mediaServer.mjs';
import { checkServerUrl, getCurrentUser, getSystemInfo, getUsers } from './mediaServerApi';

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
