import { useSettingsStore } from '../persistence/settingsStore';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import {
  isValidMediaSource,
  normalizeMediaSource,
  openInExternalPlayer,
  resolvePlaybackUrl,
  toReusableTrack,
  type MediaSource,
} from './mediaSource';
import { mediaServerIdentity } from './serverIdentity';

const localPath = (path: string) => ({ kind: 'local', rootId: 'music', path });

describe('media sources', () => {
  it.each([
    ['a relative path', localPath('Album/01 song.mp3'), true],
    ['a path of 32,768 characters', localPath('x'.repeat(32_768)), true],
    ['a path of 32,769 characters', localPath('x'.repeat(32_769)), false],
    ['a drive letter', localPath('C:song.mp3'), false],
    ['a leading slash', localPath('/abs.mp3'), false],
    ['a leading backslash', localPath('\\abs.mp3'), false],
    ['a .. segment', localPath('a/../b.mp3'), false],
    ['a .. segment between backslashes', localPath('a\\..\\b.mp3'), false],
    ['dots inside a name', localPath('a..b/c.mp3'), true],
    ['an empty path', localPath(''), false],
    ['an empty root', { kind: 'local', rootId: '', path: 'a.mp3' }, false],
    ['a server without scheme', { kind: 'server', serverUrl: '10.0.0.2:8096', userId: 'u', itemId: 'i' }, true],
    ['a server with a user name', { kind: 'server', serverUrl: 'http://me@10.0.0.2', userId: 'u', itemId: 'i' }, false],
    ['an ftp server', { kind: 'server', serverUrl: 'ftp://host', userId: 'u', itemId: 'i' }, false],
    ['an empty user', { kind: 'server', serverUrl: 'http://host', userId: '', itemId: 'i' }, false],
    ['another kind', { kind: 'other' }, false],
    ['null', null, false],
  ])('checks %s', (_name, value, valid) => {
    expect(isValidMediaSource(value)).toBe(valid);
  });

  it('gives one identity to the spellings of a server address', () => {
    const spellings = ['10.0.0.2:8096/jf', 'http://10.0.0.2:8096/jf/', 'HTTP://10.0.0.2:8096/jf?x=1#top'];
    expect(spellings.map(mediaServerIdentity)).toEqual(Array(3).fill('http://10.0.0.2:8096/jf'));
    expect(() => mediaServerIdentity('http://user:pw@10.0.0.2')).toThrow('Invalid Media server identity');
  });

  it('keeps only the record keys, and turns an item into a reusable track', () => {
    const item = {
      id: 'i1',
      title: 'T',
      coverUrl: 'data:,',
      source: { kind: 'server', serverUrl: 'host:8096/', userId: 'u', itemId: 'i1', extra: 1 } as unknown as MediaSource,
    };
    expect(toReusableTrack(item)).toEqual({
      id: 'i1',
      title: 'T',
      artist: null,
      album: null,
      source: { kind: 'server', serverUrl: 'http://host:8096', userId: 'u', itemId: 'i1' },
    });
    expect(() => toReusableTrack({ id: 'x', title: 'x' })).toThrow('This track has no reusable Media source');
    expect(() => normalizeMediaSource(localPath('../x'))).toThrow('Invalid Media source');
  });
});

describe('playback addresses', () => {
  let host: FakeHost;
  beforeEach(() => {
    useSettingsStore.setState(useSettingsStore.getInitialState(), true);
    host = installFakeHost({
      media_resolve: ({ relativePath }) => `/home/u/Music/${relativePath}`,
      launch_external_player: () => null,
    });
  });
  afterEach(() => host.uninstall());

  const server = (serverUrl = 'http://192.168.1.5:8096/', itemId = 'id 1/x'): MediaSource => ({
    kind: 'server',
    serverUrl,
    userId: 'u1',
    itemId,
  });

  it('plays a local file from the media server of the host when there is one', async () => {
    Object.assign(window.__OXLE__!, { mediaBase: 'http://127.0.0.1:5000/tok' });
    const source: MediaSource = { kind: 'local', rootId: 'music', path: 'A/b c.flac' };
    expect(await resolvePlaybackUrl(source)).toBe('http://127.0.0.1:5000/tok/home/u/Music/A/b%20c.flac');
    expect(host.callsOf('media_resolve')[0].args).toEqual({ rootId: 'music', relativePath: 'A/b c.flac' });
    host.fail('media_resolve', 'Unsupported Media file');
    await expect(resolvePlaybackUrl(source)).rejects.toBe('Unsupported Media file');
  });

  it('builds the stream of the connected server with the item id encoded', async () => {
    useSettingsStore.setState({ serverUrl: '192.168.1.5:8096', userId: 'u1', accessToken: 'a&b' });
    expect(await resolvePlaybackUrl(server())).toBe(
      'http://192.168.1.5:8096/Audio/id%201%2Fx/stream.mp3?static=true&api_key=a%26b&ApiKey=a%26b',
    );
    expect(await resolvePlaybackUrl(server(), true)).toBe(
      'http://192.168.1.5:8096/Videos/id%201%2Fx/stream.mp4?static=true&api_key=a%26b&ApiKey=a%26b',
    );
  });

  it.each([
    ['another server', { serverUrl: 'http://192.168.1.6:8096' }],
    ['another user', { userId: 'u2' }],
    ['no token', { accessToken: '' }],
  ])('asks to reconnect for %s', async (_name, change) => {
    useSettingsStore.setState({ serverUrl: 'http://192.168.1.5:8096', userId: 'u1', accessToken: 't', ...change });
    await expect(resolvePlaybackUrl(server())).rejects.toThrow(
      'Reconnect to this track’s original server and account to play it.',
    );
  });

  it('refuses a plain-HTTP stream of a public server', async () => {
    useSettingsStore.setState({ serverUrl: 'http://media.example.com', userId: 'u1', accessToken: 't' });
    await expect(resolvePlaybackUrl(server('http://media.example.com'))).rejects.toThrow(/^Plain HTTP is allowed only/);
  });

  it('hands local files by path and server items by stream to the external player', async () => {
    useSettingsStore.setState({ serverUrl: 'https://media.example.com', userId: 'u1', accessToken: 't' });
    await openInExternalPlayer({ kind: 'local', rootId: 'videos', path: 'm.mkv' }, '/usr/bin/mpv', true);
    await openInExternalPlayer(server('https://media.example.com', 'abc'), '/usr/bin/vlc', false);
    expect(host.callsOf('launch_external_player').map((c) => c.args)).toEqual([
      { path: '/usr/bin/mpv', video: true, rootId: 'videos', relativePath: 'm.mkv' },
      { path: '/usr/bin/vlc', video: false, url: 'https://media.example.com/Audio/abc/stream.mp3?static=true&api_key=t&ApiKey=t' },
    ]);
  });
});
