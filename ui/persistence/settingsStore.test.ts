import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { installFakeStorage, type FakeStorage } from './fakeStorage';
import { flushAllSaves, resetSaveQueueForTests } from './saveQueue';
import {
  INITIALIZATION_FAILED,
  normalizeDefaultModule,
  normalizeLastActiveModule,
  normalizeModules,
  resetSettings,
  useSettingsStore,
  type ModuleName,
} from './settingsStore';
import { clearToolStoreInitializersForTests, registerToolStoreInitializer } from './toolStores';

const DATA = '/home/user/.config/app.velmoran.oxle/data';

let host: FakeHost;
let storage: FakeStorage;

const store = () => useSettingsStore.getState();
const saves = () => host.callsOf('save_app_config').map((call) => call.args.key);
const json = (value: unknown) => JSON.stringify(value, null, 2);

function seed(key: string, value: unknown): void {
  const text = typeof value === 'string' ? value : JSON.stringify(value);
  storage.stores.set(key, { text: key.includes('secrets') ? storage.protect(text) : text });
}

async function initialize(): Promise<void> {
  await store().initialize();
  await flushAllSaves();
  host.calls.length = 0;
}

beforeEach(() => {
  vi.useFakeTimers();
  resetSaveQueueForTests();
  clearToolStoreInitializersForTests();
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
  host = installFakeHost();
  storage = installFakeStorage(host, DATA);
});

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
});

describe('normalisers', () => {
  it.each<[unknown, ModuleName[]]>([
    [undefined, ['worktools', 'jellyfin']],
    ['worktools', ['worktools', 'jellyfin']],
    [[], ['worktools', 'jellyfin']],
    [['x', 3], ['worktools', 'jellyfin']],
    [['worktools', 'worktools', 'x'], ['worktools']],
    [['jellyfin', 'worktools', 'jellyfin'], ['jellyfin', 'worktools']],
  ])('modules %j become %j', (value, modules) => {
    expect(normalizeModules(value)).toEqual(modules);
  });

  it.each<[unknown, ModuleName[], string, string]>([
    ['last-used', ['jellyfin'], 'last-used', 'jellyfin'],
    ['jellyfin', ['worktools'], 'worktools', 'worktools'],
    ['worktools', ['jellyfin'], 'jellyfin', 'jellyfin'],
    [42, ['jellyfin', 'worktools'], 'worktools', 'worktools'],
    ['jellyfin', ['jellyfin', 'worktools'], 'jellyfin', 'jellyfin'],
  ])('default and last active module %j with %j: %s and %s', (value, modules, home, last) => {
    expect(normalizeDefaultModule(value, modules)).toBe(home);
    expect(normalizeLastActiveModule(value, modules)).toBe(last);
  });
});

describe('initialize', () => {
  it('rewrites a messy settings file into the current schema, in order, with checked types', async () => {
    seed('settings.json', {
      schemaVersion: 2,
      dataFolderPath: 'C:\\Users\\old\\oxle',
      toolIconTheme: 'custom',
      theme: 42,
      windowMaterial: 'glass',
      enabledModules: ['worktools', 'worktools', 'x'],
      defaultModule: 'jellyfin',
      lastActiveModule: 'jellyfin',
      showLatest: 'yes',
      confirmExit: false,
      cacheRefreshInterval: 'soon',
      libraryIconOverrides: { notes: 'edit', links: 7 },
      iconSets: { pack: { a: 1 } },
      toolOrder: ['notes', 3, 'links'],
      appName: 'Den',
      legacyFlag: true,
      setTheme: 'not a function',
      isInitialized: 'yes',
    });
    await store().initialize();
    await flushAllSaves();

    expect(store().isInitialized).toBe(true);
    expect(store().dataFolderPath).toBe(DATA);
    expect(typeof store().setTheme).toBe('function');
    expect((store() as unknown as Record<string, unknown>).legacyFlag).toBe(true);
    expect(storage.stores.get('settings.json')!.text).toBe(`{
  "schemaVersion": 3,
  "theme": "system",
  "windowMaterial": "acrylic",
  "appName": "Den",
  "enabledModules": [
    "worktools"
  ],
  "defaultModule": "worktools",
  "showLatest": true,
  "showContinueWatching": true,
  "showFavorites": true,
  "showDiscover": true,
  "showGalleryFilename": true,
  "confirmExit": false,
  "autoDismissApp": true,
  "restoreToCursorMonitor": false,
  "draggableFooter": false,
  "cacheRefreshInterval": 300,
  "lastActiveModule": "worktools",
  "libraryIconOverrides": {
    "notes": "edit"
  },
  "iconSets": {
    "pack": {
      "a": 1
    }
  },
  "toolOrder": [
    "notes",
    "links"
  ],
  "toolIconTheme": "custom"
}`);
    expect(saves()).toEqual(['settings.json']);
  });

  it.each([
    ['no settings file', null],
    ['an empty settings object', {}],
    ['current settings', { schemaVersion: 3, enabledModules: ['jellyfin'], defaultModule: 'last-used', lastActiveModule: 'jellyfin' }],
  ])('writes nothing at start for %s', async (_name, settings) => {
    if (settings) seed('settings.json', settings);
    await store().initialize();
    await flushAllSaves();
    expect(store().isInitialized).toBe(true);
    expect(store().dataFolderPath).toBe(DATA);
    expect(saves()).toEqual([]);
  });

  it('keeps last-used and loads the media-server keys, checking their types', async () => {
    seed('settings.json', { schemaVersion: 3, enabledModules: ['jellyfin', 'worktools'], defaultModule: 'last-used', lastActiveModule: 'jellyfin' });
    seed('jellyfin_config.json', { serverUrl: 5, userId: 'u1', videoPlayerType: 'vlc', audioPlayerType: 'external', unpinnedLibraryIds: 'x' });
    seed('jellyfin_secrets.json', { accessToken: 'secret' });
    await initialize();
    expect(store()).toMatchObject({
      defaultModule: 'last-used',
      lastActiveModule: 'jellyfin',
      serverUrl: '',
      userId: 'u1',
      videoPlayerType: 'internal',
      audioPlayerType: 'external',
      unpinnedLibraryIds: [],
      accessToken: 'secret',
    });
  });

  it.each([
    ['a preset of a Windows-only player', { videoPlayerPreset: 'mpc-hc', audioPlayerPreset: 'foobar2000' }, 'custom', 'custom'],
    ['offered presets', { videoPlayerPreset: 'celluloid', audioPlayerPreset: 'strawberry' }, 'celluloid', 'strawberry'],
  ])('loads %s, keeping the approved paths', async (_name, presets, video, audio) => {
    seed('jellyfin_config.json', { ...presets, externalVideoPlayerPath: '/opt/player', externalAudioPlayerPath: '/usr/bin/audacious' });
    await initialize();
    expect(store()).toMatchObject({
      videoPlayerPreset: video,
      audioPlayerPreset: audio,
      externalVideoPlayerPath: '/opt/player',
      externalAudioPlayerPath: '/usr/bin/audacious',
    });
  });

  it('moves a clear-text token into the secret store first, then leaves no clear copy behind', async () => {
    seed('jellyfin_config.json', json({ serverUrl: 'http://nas:8096', accessToken: 'tok', userId: 'u1' }));
    await store().initialize();

    expect(store().accessToken).toBe('tok');
    expect(host.calls.filter((call) => call.cmd.includes('_data') || call.cmd === 'save_app_config').map((call) => call.cmd === 'save_app_config' ? call.args.key : call.cmd)).toEqual([
      'protect_data',
      'jellyfin_secrets.json',
      'jellyfin_config.json',
      'jellyfin_config.json',
    ]);
    expect(JSON.parse(storage.unprotected('jellyfin_secrets.json'))).toEqual({ accessToken: 'tok' });
    const config = storage.stores.get('jellyfin_config.json')!;
    expect(JSON.parse(config.text)).toEqual({ serverUrl: 'http://nas:8096', userId: 'u1' });
    expect(config.text).not.toContain('tok');
    expect(config.backup).not.toContain('tok');
  });

  it('keeps the clear-text token where it is when the secret store cannot be saved', async () => {
    seed('jellyfin_config.json', { accessToken: 'tok' });
    host.fail('protect_data', 'Encryption failed');
    await store().initialize();
    expect(store().initializationError).toBe(INITIALIZATION_FAILED);
    expect(store().isInitialized).toBe(false);
    expect(host.callsOf('save_app_config')).toEqual([]);
    expect(JSON.parse(storage.stores.get('jellyfin_config.json')!.text)).toEqual({ accessToken: 'tok' });
  });

  it('prefers the protected token and still strips the clear one', async () => {
    seed('jellyfin_config.json', { accessToken: 'old' });
    seed('jellyfin_secrets.json', { accessToken: 'new' });
    await store().initialize();
    expect(store().accessToken).toBe('new');
    expect(saves()).toEqual(['jellyfin_config.json', 'jellyfin_config.json']);
    expect(storage.stores.get('jellyfin_config.json')!.backup).toBe('{}');
  });

  it('starts without the token when the secret store cannot be decrypted, and keeps that file until a new token', async () => {
    const foreign = 'AAAAforeign-machine==';
    storage.stores.set('jellyfin_secrets.json', { text: foreign });
    seed('jellyfin_config.json', { serverUrl: 'http://nas' });
    await initialize();
    expect(store().isInitialized).toBe(true);
    expect(store().accessToken).toBe('');

    store().setServerUrl('http://nas2');
    await flushAllSaves();
    expect(saves()).toEqual(['jellyfin_config.json']);
    expect(storage.stores.get('jellyfin_secrets.json')!.text).toBe(foreign);

    store().setAuth('fresh', 'u2');
    await flushAllSaves();
    expect(JSON.parse(storage.unprotected('jellyfin_secrets.json'))).toEqual({ accessToken: 'fresh' });
  });

  it.each([
    ['the data folder', 'get_workspace_root'],
    ['a store', 'load_app_config'],
  ])('fails with the start-up message when %s cannot be read, and a retry succeeds', async (_name, cmd) => {
    host.fail(cmd, 'Permission denied (os error 13)');
    await store().initialize();
    expect(store().initializationError).toBe(INITIALIZATION_FAILED);
    expect(store().isInitialized).toBe(false);
    await store().initialize();
    expect(store().initializationError).toBeNull();
    expect(store().isInitialized).toBe(true);
  });

  it('runs one start-up at a time', async () => {
    seed('jellyfin_config.json', { accessToken: 'tok' });
    await Promise.all([store().initialize(), store().initialize()]);
    expect(host.callsOf('get_workspace_root')).toHaveLength(1);
    expect(saves()).toEqual(['jellyfin_secrets.json', 'jellyfin_config.json', 'jellyfin_config.json']);
  });

  it('fails on a settings file that is not JSON', async () => {
    storage.stores.set('settings.json', { text: '{"theme":' });
    await store().initialize();
    expect(store().initializationError).toBe(INITIALIZATION_FAILED);
  });

  it('runs the tool stores together after loading itself, and fails when one fails', async () => {
    const events: string[] = [];
    let release!: () => void;
    registerToolStoreInitializer('first', async () => {
      events.push(`first sees ${store().dataFolderPath}`);
      await new Promise<void>((resolve) => (release = resolve));
      events.push('first done');
    });
    registerToolStoreInitializer('second', async () => {
      events.push('second');
    });
    const done = store().initialize();
    await vi.advanceTimersByTimeAsync(0);
    expect(events).toEqual([`first sees ${DATA}`, 'second']);
    expect(store().isInitialized).toBe(false);
    release();
    await done;
    expect(store().isInitialized).toBe(true);

    useSettingsStore.setState({ isInitialized: false });
    registerToolStoreInitializer('second', () => Promise.reject('broken'));
    await store().initialize();
    expect(store().initializationError).toBe(INITIALIZATION_FAILED);
    expect(store().isInitialized).toBe(false);
  });
});

describe('writing on change', () => {
  it('writes nothing before initialisation', async () => {
    store().setTheme('dark');
    await flushAllSaves();
    expect(host.calls).toEqual([]);
  });

  it.each<[string, () => void, string[]]>([
    ['theme', () => store().setTheme('dark'), ['settings.json']],
    ['tool order', () => store().setToolOrder(['notes', 'notes', 'links']), ['settings.json']],
    ['unpinned libraries', () => store().setUnpinnedLibraryIds(['lib1']), ['jellyfin_config.json', 'jellyfin_secrets.json']],
    ['auth', () => store().setAuth('tok', 'u1'), ['jellyfin_config.json', 'jellyfin_secrets.json']],
    ['the lyrics cache', () => store().setCachedLyrics('id', 'la', null), []],
    ['the same theme again', () => store().setTheme('system'), []],
    ['an unpersisted error', () => store().setWindowMaterialError('Mica is unavailable.'), []],
  ])('a change of %s writes %j', async (_name, change, keys) => {
    await initialize();
    change();
    await flushAllSaves();
    expect(saves().sort()).toEqual(keys);
  });

  it('writes the media-server stores with exactly their keys, in order', async () => {
    seed('jellyfin_config.json', { serverUrl: 'http://nas', extra: 1 });
    await initialize();
    store().setAuth('tok', 'u1');
    await flushAllSaves();
    expect(storage.stores.get('jellyfin_config.json')!.text).toBe(
      json({
        serverUrl: 'http://nas',
        username: '',
        userId: 'u1',
        videoPlayerType: 'internal',
        audioPlayerType: 'internal',
        externalVideoPlayerPath: '',
        externalAudioPlayerPath: '',
        videoPlayerPreset: 'custom',
        audioPlayerPreset: 'custom',
        unpinnedLibraryIds: [],
      }),
    );
    expect(storage.unprotected('jellyfin_secrets.json')).toBe(json({ accessToken: 'tok' }));
  });

  it('writes a change made while the tool stores were starting', async () => {
    registerToolStoreInitializer('icons', async () => store().setLibraryIconOverrides({ notes: 'edit' }));
    await store().initialize();
    await flushAllSaves();
    expect(saves()).toEqual(['settings.json']);
    expect(JSON.parse(storage.stores.get('settings.json')!.text).libraryIconOverrides).toEqual({ notes: 'edit' });
  });

  it('keeps a failed write for retry and shows it', async () => {
    await initialize();
    host.fail('save_app_config', 'Read-only file system (os error 30)');
    store().setTheme('light');
    await expect(flushAllSaves()).rejects.toBe('Some changes could not be saved. Oxle remains open.');
    await flushAllSaves();
    expect(JSON.parse(storage.stores.get('settings.json')!.text).theme).toBe('light');
  });
});

describe('actions', () => {
  it('toggles modules and merges icon overrides', () => {
    store().toggleModule('jellyfin');
    expect(store().enabledModules).toEqual(['worktools']);
    store().toggleModule('jellyfin');
    expect(store().enabledModules).toEqual(['worktools', 'jellyfin']);
    store().setLibraryIconOverride('notes', 'edit');
    store().setLibraryIconOverrides({ links: 'links', notes: '' });
    expect(store().libraryIconOverrides).toEqual({ notes: '', links: 'links' });
    store().setToolOrder(['b', 'a', 'b']);
    expect(store().toolOrder).toEqual(['b', 'a']);
  });

  it('resets by deleting every settings store, going on past one that cannot be deleted', async () => {
    for (const key of ['settings.json', 'jellyfin_config.json', 'teams_secrets.json']) seed(key, {});
    host.on('delete_app_config', ({ key }) => {
      if (key === 'jellyfin_config.json') throw 'Permission denied (os error 13)';
      storage.stores.delete(key as string);
    });
    expect(await resetSettings()).toEqual({
      reset: false,
      failures: [{ store: 'jellyfin_config.json', error: 'Permission denied (os error 13)' }],
    });
    expect(host.callsOf('delete_app_config').map((call) => call.args.key)).toEqual([
      'settings.json',
      'jellyfin_config.json',
      'jellyfin_secrets.json',
      'worktools_config.json',
      'worktools_secrets.json',
      'teams_secrets.json',
    ]);
    expect([...storage.stores.keys()]).toEqual(['jellyfin_config.json']);
  });
});
