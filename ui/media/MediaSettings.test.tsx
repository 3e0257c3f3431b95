import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { startFakeMediaServer, type FakeMediaServer } from '../../tests/e2e/fakes/mediaServer.mjs';
import { flushAllSaves } from '../persistence/saveQueue';
import { useSettingsStore } from '../persistence/settingsStore';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { MediaSettings } from './MediaSettings';

let shell: ShellHost;
let server: FakeMediaServer | null = null;

async function setUp(before: () => void = () => {}) {
  shell = setUpShellHost();
  await useSettingsStore.getState().initialize();
  before();
  render(<MediaSettings />);
}

afterEach(async () => {
  await server?.close();
  server = null;
});

const store = () => useSettingsStore.getState();
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const status = () => screen.getByRole('status').textContent;

async function connect(address: string, key: string) {
  fireEvent.change(field('Server URL'), { target: { value: address } });
  fireEvent.change(field('API Key'), { target: { value: key } });
  fireEvent.click(screen.getByRole('button', { name: 'Save Connection' }));
}

describe('connecting the media server', () => {
  it('binds the user a key belongs to, and stores the key only in the protected store', async () => {
    server = await startFakeMediaServer({ keys: { 'user-key': 'u-ada' } });
    await setUp();
    const address = `  ${server.url}/ `;
    await connect(address, 'user-key');
    await waitFor(() => expect(status()).toBe('Bound to: Ada'));
    expect(store()).toMatchObject({ serverUrl: address, accessToken: 'user-key', userId: 'u-ada' });
    expect(server.calls().map((r) => r.path)).toEqual(['/Users/Me']);

    await flushAllSaves();
    const config = shell.storage.stores.get('jellyfin_config.json')!.text;
    expect(JSON.parse(config)).toMatchObject({ serverUrl: address, userId: 'u-ada' });
    expect(config).not.toContain('user-key');
    expect(shell.storage.stores.get('jellyfin_secrets.json')!.text).not.toContain('user-key');
    expect(JSON.parse(shell.storage.unprotected('jellyfin_secrets.json'))).toEqual({ accessToken: 'user-key' });
  });

  it('binds the first administrator for a server-wide key', async () => {
    server = await startFakeMediaServer({
      keys: { 'admin-key': null },
      users: [
        { Id: 'u-guest', Name: 'Guest', Policy: { IsAdministrator: false } },
        { Id: 'u-root', Name: 'Root', Policy: { IsAdministrator: true } },
        { Id: 'u-ada', Name: 'Ada', Policy: { IsAdministrator: true } },
      ],
    });
    await setUp();
    const seen: string[] = [];
    const observer = new MutationObserver(() => seen.push(status() ?? ''));
    observer.observe(screen.getByRole('status'), { childList: true, characterData: true, subtree: true });
    await connect(server.url, 'admin-key');
    await waitFor(() => expect(status()).toBe('Bound to: Root'));
    observer.disconnect();
    expect(seen.filter((text, i) => text !== seen[i - 1])).toEqual(['Verifying Key...', 'Key Valid. Fetching Users...', 'Bound to: Root']);
    expect(store().userId).toBe('u-root');
    expect(server.calls().map((r) => r.path)).toEqual(['/Users/Me', '/System/Info', '/Users']);
  });

  it.each<[string, { keys?: Record<string, string | null>; users?: [] } | null, string, string, string]>([
    ['an empty key', {}, '', 'user-key', 'Please enter URL and API Key'],
    ['a wrong key', {}, '', 'wrong', 'Failed: The Media server answered 401.'],
    ['a server without users', { keys: { k: null }, users: [] }, '', 'k', 'No users found on server.'],
    ['a plain-HTTP public address', null, 'http://media.example.com', 'k', 'Failed: Plain HTTP is allowed only for a local or private-network Jellyfin server. Use HTTPS for remote servers.'],
    ['nothing listening', null, 'http://127.0.0.1:9', 'k', 'Failed: Unable to connect to the server.'],
  ])('stores nothing for %s', async (name, options, address, key, text) => {
    if (options) server = await startFakeMediaServer(options);
    await setUp();
    await connect(address || server!.url, name === 'an empty key' ? '' : key);
    await waitFor(() => expect(status()).toBe(text));
    expect(store()).toMatchObject({ serverUrl: '', accessToken: '', userId: '' });
    await flushAllSaves();
    expect(shell.storage.stores.has('jellyfin_config.json')).toBe(false);
  });

  it('starts with the stored values and changes nothing until Save Connection', async () => {
    await setUp(() => store().setConnection('http://nas.local:8096', 'stored-key', 'u1'));
    expect(field('Server URL').value).toBe('http://nas.local:8096');
    expect(field('API Key').type).toBe('password');
    expect(field('API Key').value).toBe('stored-key');
    fireEvent.change(field('Server URL'), { target: { value: 'http://other.local' } });
    expect(store().serverUrl).toBe('http://nas.local:8096');
  });
});

describe('media settings', () => {
  it('shows the local-media text and edits the content switches and the refresh interval', async () => {
    await setUp();
    expect(
      screen.getByText('Music and Videos use your user folders. Add more folders from the Media browser. Audio, video and saved playlists work without a server.'),
    ).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Show Filename in Gallery'));
    expect(store().showGalleryFilename).toBe(false);
    const slider = field('Data Refresh Interval (seconds)');
    expect([slider.min, slider.max, slider.step, slider.value]).toEqual(['60', '3600', '60', '300']);
    fireEvent.change(slider, { target: { value: '600' } });
    expect(store().cacheRefreshInterval).toBe(600);
    expect(screen.getByText('10 min')).toBeTruthy();
  });

  it('approves an external player: a preset asks to locate it, Custom keeps the approved path', async () => {
    await setUp();
    shell.host.on('choose_external_player', ({ video }) => (video ? '/usr/bin/mpv' : '/usr/bin/audacious'));
    const video = screen.getByRole('group', { name: 'Video Player' });
    fireEvent.click(screen.getAllByRole('button', { name: 'External Player' })[0]);
    expect(store().videoPlayerType).toBe('external');
    expect(video.textContent).toContain('SELECT PRESET');
    expect([...video.querySelectorAll('.media-settings-presets button')].map((b) => b.textContent)).toEqual([
      'VVLC',
      'MMPV',
      'CCelluloid',
      'CCustom',
    ]);
    expect((video.querySelector('input') as HTMLInputElement).placeholder).toBe('Browse for executable...');

    fireEvent.click(screen.getByRole('button', { name: 'MPV' }));
    expect(store().videoPlayerPreset).toBe('mpv');
    expect(video.textContent).toContain('Locate MPV to approve it.');
    expect((video.querySelector('input') as HTMLInputElement).placeholder).toBe('Locate MPV...');
    fireEvent.click(screen.getByRole('button', { name: 'Locate' }));
    await waitFor(() => expect(store().externalVideoPlayerPath).toBe('/usr/bin/mpv'));
    expect(shell.host.callsOf('choose_external_player').map((c) => c.args)).toEqual([{ video: true }]);
    expect(video.textContent).not.toContain('to approve it');
    expect(screen.getByRole('button', { name: 'Change' })).toBeTruthy();

    // Custom keeps the approval; another preset drops it until that player is located.
    fireEvent.click(screen.getByRole('button', { name: 'Custom' }));
    expect(store().externalVideoPlayerPath).toBe('/usr/bin/mpv');
    fireEvent.click(screen.getByRole('button', { name: 'VLC' }));
    expect(store().externalVideoPlayerPath).toBe('');
  });

  it('shows a picker failure in the status line and keeps the path on a cancelled picker', async () => {
    await setUp(() => {
      store().setAudioPlayerType('external');
      store().setExternalAudioPlayerPath('/usr/bin/strawberry');
    });
    shell.host.fail('choose_external_player', 'A Media picker is already open');
    const audio = screen.getByRole('group', { name: 'Audio Player' });
    fireEvent.click(audio.querySelector('.media-settings-locate button')!);
    await waitFor(() => expect(status()).toBe('A Media picker is already open'));
    shell.host.on('choose_external_player', () => null);
    fireEvent.click(audio.querySelector('.media-settings-locate button')!);
    await waitFor(() => expect(shell.host.callsOf('choose_external_player')).toHaveLength(2));
    expect(store().externalAudioPlayerPath).toBe('/usr/bin/strawberry');
    expect([...audio.querySelectorAll('.media-settings-presets button')].map((b) => b.textContent)).toEqual([
      'VVLC',
      'AAudacious',
      'SStrawberry',
      'MMPV',
      'CCustom',
    ]);
  });
});
