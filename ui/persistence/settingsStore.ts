// The program's general settings and the media-server connection. Loaded first at start-up,
// then written back whenever a persisted key changes, split over settings.json,
// jellyfin_config.json and the protected jellyfin_secrets.json.

import { create } from 'zustand';
import { invoke } from '../bridge';
import { AUDIO_PLAYER_PRESETS, VIDEO_PLAYER_PRESETS } from '../media/playerPresets';
import { cancelSave, FLUSH_FAILED } from './saveQueue';
import {
  deleteAppConfig,
  holdAppConfigSaves,
  loadAppConfig,
  loadAppConfigText,
  parseStoredText,
  saveAppConfig,
} from './storeAccess';
import { initializeToolStores } from './toolStores';

export type ModuleName = 'jellyfin' | 'worktools';
export type DefaultModule = ModuleName | 'last-used';
export type Theme = 'light' | 'dark' | 'system';
export type WindowMaterial = 'mica' | 'acrylic' | 'solid';
export type ToolIconTheme = 'phosphor' | 'windows-fluent' | 'custom';
export type PlayerType = 'internal' | 'external';

export interface LyricLine {
  time: number;
  text: string;
}

export interface CachedLyrics {
  plain: string | null;
  synced: LyricLine[] | null;
}

export interface CachedLibrary {
  id: string;
  name: string;
}

/** The keys kept in settings.json. */
export interface GeneralSettings {
  theme: Theme;
  windowMaterial: WindowMaterial;
  appName: string;
  enabledModules: ModuleName[];
  defaultModule: DefaultModule;
  showLatest: boolean;
  showContinueWatching: boolean;
  showFavorites: boolean;
  showDiscover: boolean;
  showGalleryFilename: boolean;
  confirmExit: boolean;
  autoDismissApp: boolean;
  restoreToCursorMonitor: boolean;
  draggableFooter: boolean;
  cacheRefreshInterval: number;
  lastActiveModule: ModuleName;
  libraryIconOverrides: Record<string, string>;
  iconSets: Record<string, unknown>;
  toolOrder: string[];
  toolIconTheme: ToolIconTheme;
}

/** The keys kept in jellyfin_config.json. */
export interface MediaServerSettings {
  serverUrl: string;
  username: string;
  userId: string;
  videoPlayerType: PlayerType;
  audioPlayerType: PlayerType;
  externalVideoPlayerPath: string;
  externalAudioPlayerPath: string;
  videoPlayerPreset: string;
  audioPlayerPreset: string;
  unpinnedLibraryIds: string[];
}

/** The key kept, protected, in jellyfin_secrets.json. */
export interface MediaServerSecrets {
  accessToken: string;
}

export interface SettingsMemory {
  lyricsCache: Record<string, CachedLyrics>;
  cachedLibraries: CachedLibrary[];
  dataFolderPath: string | null;
  isInitialized: boolean;
  initializationError: string | null;
  windowMaterialError: string | null;
}

export interface SettingsActions {
  setTheme(theme: Theme): void;
  setWindowMaterial(material: WindowMaterial): void;
  setAppName(name: string): void;
  toggleModule(module: ModuleName): void;
  setDefaultModule(module: DefaultModule): void;
  setLastActiveModule(module: ModuleName): void;
  setShowLatest(on: boolean): void;
  setShowContinueWatching(on: boolean): void;
  setShowFavorites(on: boolean): void;
  setShowDiscover(on: boolean): void;
  setShowGalleryFilename(on: boolean): void;
  setConfirmExit(on: boolean): void;
  setAutoDismissApp(on: boolean): void;
  setRestoreToCursorMonitor(on: boolean): void;
  setDraggableFooter(on: boolean): void;
  setCacheRefreshInterval(seconds: number): void;
  setLibraryIconOverride(id: string, value: string): void;
  setLibraryIconOverrides(overrides: Record<string, string>): void;
  setToolOrder(order: string[]): void;
  setToolIconTheme(theme: ToolIconTheme): void;
  setServerUrl(url: string): void;
  setUserId(userId: string): void;
  setAccessToken(token: string): void;
  setAuth(accessToken: string, userId: string): void;
  /** Address, key and user of a newly bound server, set together. */
  setConnection(serverUrl: string, accessToken: string, userId: string): void;
  setVideoPlayerType(type: PlayerType): void;
  setAudioPlayerType(type: PlayerType): void;
  setExternalVideoPlayerPath(path: string): void;
  setExternalAudioPlayerPath(path: string): void;
  setVideoPlayerPreset(preset: string): void;
  setAudioPlayerPreset(preset: string): void;
  setUnpinnedLibraryIds(ids: string[]): void;
  setCachedLyrics(key: string, plain: string | null, synced: LyricLine[] | null): void;
  setWindowMaterialError(message: string | null): void;
  initialize(): Promise<void>;
}

export type SettingsState = GeneralSettings & MediaServerSettings & MediaServerSecrets & SettingsMemory & SettingsActions;

export const SETTINGS_STORE = 'settings.json';
export const MEDIA_CONFIG_STORE = 'jellyfin_config.json';
export const MEDIA_SECRETS_STORE = 'jellyfin_secrets.json';
export const SETTINGS_SCHEMA_VERSION = 3;
export const INITIALIZATION_FAILED =
  'Oxle could not initialize its local workspace. Retry, or restart Oxle if the problem persists.';

export const MODULE_NAMES: readonly ModuleName[] = ['jellyfin', 'worktools'];

// The written order of each file.
export const GENERAL_SETTINGS_KEYS = [
  'theme',
  'windowMaterial',
  'appName',
  'enabledModules',
  'defaultModule',
  'showLatest',
  'showContinueWatching',
  'showFavorites',
  'showDiscover',
  'showGalleryFilename',
  'confirmExit',
  'autoDismissApp',
  'restoreToCursorMonitor',
  'draggableFooter',
  'cacheRefreshInterval',
  'lastActiveModule',
  'libraryIconOverrides',
  'iconSets',
  'toolOrder',
  'toolIconTheme',
] as const satisfies readonly (keyof GeneralSettings)[];

export const MEDIA_SERVER_KEYS = [
  'serverUrl',
  'username',
  'userId',
  'videoPlayerType',
  'audioPlayerType',
  'externalVideoPlayerPath',
  'externalAudioPlayerPath',
  'videoPlayerPreset',
  'audioPlayerPreset',
  'unpinnedLibraryIds',
] as const satisfies readonly (keyof MediaServerSettings)[];

const DEFAULT_MODULES: ModuleName[] = ['worktools', 'jellyfin'];

export function isModuleName(value: unknown): value is ModuleName {
  return value === 'jellyfin' || value === 'worktools';
}

export function normalizeWindowMaterial(value: unknown): WindowMaterial {
  return value === 'mica' || value === 'solid' ? value : 'acrylic';
}

export function normalizeModules(value: unknown): ModuleName[] {
  if (!Array.isArray(value)) return [...DEFAULT_MODULES];
  const modules: ModuleName[] = [];
  for (const item of value) if (isModuleName(item) && !modules.includes(item)) modules.push(item);
  return modules.length > 0 ? modules : [...DEFAULT_MODULES];
}

export function normalizeDefaultModule(value: unknown, modules: ModuleName[]): DefaultModule {
  if (value === 'last-used') return value;
  if (isModuleName(value) && modules.includes(value)) return value;
  return modules.includes('worktools') ? 'worktools' : modules[0];
}

export function normalizeLastActiveModule(value: unknown, modules: ModuleName[]): ModuleName {
  if (isModuleName(value) && modules.includes(value)) return value;
  return modules.includes('worktools') ? 'worktools' : modules[0];
}

// Type checks of loaded values: each gives the value to keep, or undefined for a wrong type, so
// that a hand-edited file falls back to the default instead of breaking the pages that read it.
type Check = (value: unknown) => unknown;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const text: Check = (value) => (typeof value === 'string' ? value : undefined);
const flag: Check = (value) => (typeof value === 'boolean' ? value : undefined);
const finite: Check = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : undefined);
const oneOf =
  (...allowed: string[]): Check =>
  (value) =>
    typeof value === 'string' && allowed.includes(value) ? value : undefined;
const textList: Check = (value) =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : undefined;
const textMap: Check = (value) =>
  isPlainObject(value) ? Object.fromEntries(Object.entries(value).filter(([, item]) => typeof item === 'string')) : undefined;
const object: Check = (value) => (isPlainObject(value) ? value : undefined);

const CHECKS: Record<string, Check> = {
  theme: oneOf('light', 'dark', 'system'),
  windowMaterial: normalizeWindowMaterial,
  appName: text,
  showLatest: flag,
  showContinueWatching: flag,
  showFavorites: flag,
  showDiscover: flag,
  showGalleryFilename: flag,
  confirmExit: flag,
  autoDismissApp: flag,
  restoreToCursorMonitor: flag,
  draggableFooter: flag,
  cacheRefreshInterval: finite,
  libraryIconOverrides: textMap,
  iconSets: object,
  toolOrder: textList,
  toolIconTheme: oneOf('phosphor', 'windows-fluent', 'custom'),
  serverUrl: text,
  username: text,
  userId: text,
  videoPlayerType: oneOf('internal', 'external'),
  audioPlayerType: oneOf('internal', 'external'),
  externalVideoPlayerPath: text,
  externalAudioPlayerPath: text,
  // A preset that is no longer offered loads as Custom; its approved path is a key of its own
  // and stays.
  videoPlayerPreset: oneOf(...VIDEO_PLAYER_PRESETS.map((preset) => preset.id)),
  audioPlayerPreset: oneOf(...AUDIO_PLAYER_PRESETS.map((preset) => preset.id)),
  unpinnedLibraryIds: textList,
  accessToken: text,
};

// Loaded keys become state. Known keys are type-checked; keys the store does not persist are
// kept as they are (and dropped at the next write), except those naming the store's own fields
// and actions, which a file must never replace.
function loadedState(source: Record<string, unknown>, defaults: SettingsState): Record<string, unknown> {
  const state: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(source)) {
    const check = CHECKS[key];
    if (check) {
      const kept = check(value);
      state[key] = kept === undefined ? defaults[key as keyof SettingsState] : kept;
    } else if (!(key in defaults)) {
      state[key] = value;
    }
  }
  return state;
}

type PersistedKey = (typeof GENERAL_SETTINGS_KEYS)[number] | (typeof MEDIA_SERVER_KEYS)[number] | 'accessToken';

// What was last loaded or written for each persisted key, to tell changes by identity.
let written: Partial<Record<PersistedKey, unknown>> = {};
// Set when the secret store could not be decrypted (for example a portable folder copied from
// another user or machine): the file stays as it is until a new token is set.
let secretsUnreadable = false;
let initializing: Promise<void> | null = null;

function pick<K extends string>(state: SettingsState, keys: readonly K[]): Record<K, unknown> {
  const out = {} as Record<K, unknown>;
  for (const key of keys) out[key] = state[key as unknown as keyof SettingsState];
  return out;
}

function remember(state: SettingsState, keys: readonly PersistedKey[]): void {
  for (const key of keys) written[key] = state[key];
}

function changed(state: SettingsState, keys: readonly PersistedKey[]): boolean {
  return keys.some((key) => !Object.is(written[key], state[key]));
}

function persistSettings(state: SettingsState): Promise<void> {
  remember(state, GENERAL_SETTINGS_KEYS);
  return saveAppConfig(SETTINGS_STORE, { schemaVersion: SETTINGS_SCHEMA_VERSION, ...pick(state, GENERAL_SETTINGS_KEYS) });
}

function persistMediaServer(state: SettingsState): void {
  const tokenChanged = !Object.is(written.accessToken, state.accessToken);
  remember(state, [...MEDIA_SERVER_KEYS, 'accessToken']);
  saveAppConfig(MEDIA_CONFIG_STORE, pick(state, MEDIA_SERVER_KEYS)).catch(() => {});
  if (secretsUnreadable && !tokenChanged) return;
  secretsUnreadable = false;
  saveAppConfig(MEDIA_SECRETS_STORE, { accessToken: state.accessToken }, true).catch(() => {});
}

async function loadSecretToken(): Promise<string | null> {
  const stored = await loadAppConfigText(MEDIA_SECRETS_STORE);
  if (stored === null) return null;
  let plain: string;
  try {
    plain = await invoke<string>('unprotect_data', { data: stored });
  } catch {
    secretsUnreadable = true;
    return null;
  }
  const secrets = parseStoredText(plain);
  return isPlainObject(secrets) && typeof secrets.accessToken === 'string' ? secrets.accessToken : null;
}

async function runInitialize(
  set: (partial: Partial<SettingsState>) => void,
  get: () => SettingsState,
  defaults: SettingsState,
): Promise<void> {
  written = {};
  secretsUnreadable = false;
  const dataFolder = await invoke<string>('get_workspace_root');
  const settings = await loadAppConfig(SETTINGS_STORE);
  const config = await loadAppConfig(MEDIA_CONFIG_STORE);
  const secretToken = await loadSecretToken();

  const next: Record<string, unknown> = {};
  let rewriteSettings = false;
  if (isPlainObject(settings) && Object.keys(settings).length > 0) {
    const { dataFolderPath, schemaVersion, enabledModules, defaultModule, lastActiveModule, ...rest } = settings;
    const modules = normalizeModules(enabledModules);
    const home = normalizeDefaultModule(defaultModule, modules);
    const lastActive = normalizeLastActiveModule(lastActiveModule, modules);
    Object.assign(next, loadedState(rest, defaults));
    next.enabledModules = modules;
    next.defaultModule = home;
    next.lastActiveModule = lastActive;
    next.dataFolderPath = dataFolder;
    rewriteSettings =
      schemaVersion !== SETTINGS_SCHEMA_VERSION ||
      typeof dataFolderPath === 'string' ||
      !Array.isArray(enabledModules) ||
      modules.length !== enabledModules.length ||
      modules.some((module, index) => module !== enabledModules[index]) ||
      home !== defaultModule ||
      lastActive !== lastActiveModule;
  } else {
    next.dataFolderPath = dataFolder;
  }

  const configObject = isPlainObject(config) ? config : null;
  if (configObject) {
    const { accessToken: _clearToken, ...configKeys } = configObject;
    Object.assign(next, loadedState(configKeys, defaults));
  }

  const clearToken = configObject && typeof configObject.accessToken === 'string' ? configObject.accessToken : '';
  if (secretToken) {
    next.accessToken = secretToken;
  } else if (clearToken) {
    next.accessToken = clearToken;
    // The secret store must hold the token before the clear copy goes.
    await saveAppConfig(MEDIA_SECRETS_STORE, { accessToken: clearToken }, true);
    secretsUnreadable = false;
  }
  if (configObject && 'accessToken' in configObject) {
    const { accessToken: _removed, ...withoutToken } = configObject;
    // Each save keeps the previous valid content as the store's backup, so one rewrite would
    // leave the clear token in the backup; the second rewrite makes the backup token-free too.
    await saveAppConfig(MEDIA_CONFIG_STORE, withoutToken);
    await saveAppConfig(MEDIA_CONFIG_STORE, withoutToken);
  }

  set(next as Partial<SettingsState>);
  const merged = get();
  remember(merged, [...GENERAL_SETTINGS_KEYS, ...MEDIA_SERVER_KEYS, 'accessToken']);
  if (rewriteSettings) persistSettings(merged).catch(() => {});
  if (!get().dataFolderPath) set({ dataFolderPath: dataFolder });

  await initializeToolStores();
  set({ isInitialized: true });
}

export const useSettingsStore = create<SettingsState>()((set, get) => ({
  theme: 'system',
  windowMaterial: 'acrylic',
  appName: 'Oxle',
  enabledModules: ['jellyfin', 'worktools'],
  defaultModule: 'worktools',
  lastActiveModule: 'worktools',
  showLatest: true,
  showContinueWatching: true,
  showFavorites: true,
  showDiscover: true,
  showGalleryFilename: true,
  confirmExit: true,
  autoDismissApp: true,
  restoreToCursorMonitor: false,
  draggableFooter: false,
  cacheRefreshInterval: 300,
  libraryIconOverrides: {},
  iconSets: {},
  toolOrder: [],
  toolIconTheme: 'phosphor',
  serverUrl: '',
  username: '',
  userId: '',
  accessToken: '',
  videoPlayerType: 'internal',
  audioPlayerType: 'internal',
  externalVideoPlayerPath: '',
  externalAudioPlayerPath: '',
  videoPlayerPreset: 'custom',
  audioPlayerPreset: 'custom',
  unpinnedLibraryIds: [],
  lyricsCache: {},
  cachedLibraries: [],
  dataFolderPath: null,
  isInitialized: false,
  initializationError: null,
  windowMaterialError: null,

  setTheme: (theme) => set({ theme }),
  setWindowMaterial: (windowMaterial) => set({ windowMaterial }),
  setAppName: (appName) => set({ appName }),
  toggleModule: (module) => {
    const modules = get().enabledModules;
    set({ enabledModules: modules.includes(module) ? modules.filter((m) => m !== module) : [...modules, module] });
  },
  setDefaultModule: (defaultModule) => set({ defaultModule }),
  setLastActiveModule: (lastActiveModule) => set({ lastActiveModule }),
  setShowLatest: (showLatest) => set({ showLatest }),
  setShowContinueWatching: (showContinueWatching) => set({ showContinueWatching }),
  setShowFavorites: (showFavorites) => set({ showFavorites }),
  setShowDiscover: (showDiscover) => set({ showDiscover }),
  setShowGalleryFilename: (showGalleryFilename) => set({ showGalleryFilename }),
  setConfirmExit: (confirmExit) => set({ confirmExit }),
  setAutoDismissApp: (autoDismissApp) => set({ autoDismissApp }),
  setRestoreToCursorMonitor: (restoreToCursorMonitor) => set({ restoreToCursorMonitor }),
  setDraggableFooter: (draggableFooter) => set({ draggableFooter }),
  setCacheRefreshInterval: (cacheRefreshInterval) => set({ cacheRefreshInterval }),
  setLibraryIconOverride: (id, value) => set({ libraryIconOverrides: { ...get().libraryIconOverrides, [id]: value } }),
  setLibraryIconOverrides: (overrides) =>
    set({ libraryIconOverrides: { ...get().libraryIconOverrides, ...overrides } }),
  setToolOrder: (order) => set({ toolOrder: [...new Set(order)] }),
  setToolIconTheme: (toolIconTheme) => set({ toolIconTheme }),
  setServerUrl: (serverUrl) => set({ serverUrl }),
  setUserId: (userId) => set({ userId }),
  setAccessToken: (accessToken) => set({ accessToken }),
  setAuth: (accessToken, userId) => set({ accessToken, userId }),
  // One change, so the stores are written once and the player re-resolves a server track once.
  setConnection: (serverUrl, accessToken, userId) => set({ serverUrl, accessToken, userId }),
  setVideoPlayerType: (videoPlayerType) => set({ videoPlayerType }),
  setAudioPlayerType: (audioPlayerType) => set({ audioPlayerType }),
  setExternalVideoPlayerPath: (externalVideoPlayerPath) => set({ externalVideoPlayerPath }),
  setExternalAudioPlayerPath: (externalAudioPlayerPath) => set({ externalAudioPlayerPath }),
  setVideoPlayerPreset: (videoPlayerPreset) => set({ videoPlayerPreset }),
  setAudioPlayerPreset: (audioPlayerPreset) => set({ audioPlayerPreset }),
  setUnpinnedLibraryIds: (unpinnedLibraryIds) => set({ unpinnedLibraryIds }),
  setCachedLyrics: (key, plain, synced) => set({ lyricsCache: { ...get().lyricsCache, [key]: { plain, synced } } }),
  setWindowMaterialError: (windowMaterialError) => set({ windowMaterialError }),

  initialize: () => {
    // One start-up at a time: a second call while one runs (a remounted frame) joins it.
    initializing ??= (async () => {
      set({ initializationError: null });
      try {
        await runInitialize(set, get, useSettingsStore.getInitialState());
      } catch {
        set({ initializationError: INITIALIZATION_FAILED, isInitialized: false });
      }
    })().finally(() => {
      initializing = null;
    });
    return initializing;
  },
}));

// Writes once initialised: each persisted slice is written when one of its keys changed.
useSettingsStore.subscribe((state) => {
  if (!state.isInitialized) return;
  if (changed(state, GENERAL_SETTINGS_KEYS)) persistSettings(state).catch(() => {});
  if (changed(state, [...MEDIA_SERVER_KEYS, 'accessToken'])) persistMediaServer(state);
});

/** Every settings store that a reset deletes, in the order it deletes them. */
export const RESETTABLE_STORES = [
  SETTINGS_STORE,
  MEDIA_CONFIG_STORE,
  MEDIA_SECRETS_STORE,
  'worktools_config.json',
  'worktools_secrets.json',
  'teams_secrets.json',
] as const;

/** A store that the reset could not delete, and why. */
export interface ResetFailure {
  store: string;
  /** The deletion's own error; null when a failing save of another store held it back. */
  error: string | null;
}

export type ResetOutcome = { reset: true } | { reset: false; failures: ResetFailure[] };

/**
 * Deletes every settings store. Success only when all of them are gone: then no save of them
 * runs any more, so that nothing brings them back before the caller loads the interface afresh
 * on the welcome page. Otherwise the held saves are written again and the failures returned.
 */
export async function resetSettings(): Promise<ResetOutcome> {
  const release = holdAppConfigSaves(RESETTABLE_STORES);
  const failures: ResetFailure[] = [];
  for (const store of RESETTABLE_STORES) {
    try {
      await deleteAppConfig(store);
    } catch (error) {
      // The flush before a deletion fails when any save keeps failing; the deletion then did
      // not run. A deletion that ran and failed is forgotten, or every later flush would fail.
      if (error === FLUSH_FAILED) {
        failures.push({ store, error: null });
      } else {
        failures.push({ store, error: error instanceof Error ? error.message : String(error) });
        await cancelSave(store);
      }
    }
  }
  if (failures.length === 0) return { reset: true };
  release(true);
  return { reset: false, failures };
}
