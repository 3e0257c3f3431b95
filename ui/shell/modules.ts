// The two modules the frame switches between, and the routes that belong to each.

export type ModuleId = 'worktools' | 'jellyfin';
export type DefaultModule = ModuleId | 'last-used';

const KNOWN: readonly ModuleId[] = ['worktools', 'jellyfin'];

function isModule(id: unknown): id is ModuleId {
  return KNOWN.includes(id as ModuleId);
}

/** The known module ids of `enabled`, in their order, each once. */
export function knownModules(enabled: readonly unknown[]): ModuleId[] {
  const out: ModuleId[] = [];
  for (const id of enabled) if (isModule(id) && !out.includes(id)) out.push(id);
  return out;
}

export function moduleHome(id: ModuleId): string {
  return id === 'worktools' ? '/worktools' : '/jellyfin';
}

/** The route the program opens at start. */
export function homeRouteFor(
  defaultModule: string,
  enabledModules: readonly unknown[],
  lastActiveModule: string,
): string {
  const kept = knownModules(enabledModules);
  const fallback: ModuleId = kept[0] ?? 'jellyfin';
  const wanted = defaultModule === 'last-used' ? lastActiveModule : defaultModule;
  const chosen = kept.includes(wanted as ModuleId) ? (wanted as ModuleId) : fallback;
  return moduleHome(chosen);
}

const MEDIA_PREFIXES = ['/jellyfin', '/media', '/browse', '/details', '/person'];

function underPrefix(path: string, prefix: string): boolean {
  return path === prefix || path.startsWith(prefix + '/');
}

export interface PathKind {
  search: boolean;
  tools: boolean;
  media: boolean;
  ownHeader: boolean;
  vault: boolean;
}

/** How the layout treats the page at `path`. */
export function classifyPath(path: string): PathKind {
  return {
    search: path === '/search',
    tools: path.startsWith('/worktools'),
    media: MEDIA_PREFIXES.some((prefix) => underPrefix(path, prefix)),
    ownHeader: path === '/jellyfin' || path === '/media/games' || path.startsWith('/browse/'),
    vault: path === '/worktools/vault',
  };
}

export type CurrentModule = ModuleId | 'settings';

export interface ModuleEntry {
  id: ModuleId;
  label: string;
  path: string;
}

const ENTRIES: readonly ModuleEntry[] = [
  { id: 'worktools', label: 'Tools', path: '/worktools' },
  { id: 'jellyfin', label: 'Media', path: '/jellyfin' },
];

/** The module the page at `path` belongs to, as the module button sees it. */
export function currentModuleOf(path: string): CurrentModule {
  if (path.startsWith('/settings')) return 'settings';
  if ([...MEDIA_PREFIXES, '/search'].some((prefix) => path.startsWith(prefix))) return 'jellyfin';
  return 'worktools';
}

export interface ModuleCycle {
  text: string;
  current: CurrentModule;
  next: ModuleEntry | null;
  enabled: boolean;
}

/** What the module button shows on `path` and where a click takes the user. */
export function moduleCycle(path: string, enabledModules: readonly unknown[]): ModuleCycle {
  const enabled = knownModules(enabledModules);
  const list = ENTRIES.filter((entry) => enabled.includes(entry.id));
  const current = currentModuleOf(path);
  const index = list.findIndex((entry) => entry.id === current);
  let next: ModuleEntry | null = null;
  if (list.length > 0) next = index < 0 ? list[0] : list[(index + 1) % list.length];
  const currentEntry = ENTRIES.find((entry) => entry.id === current);
  const text =
    current === 'settings' ? 'Settings' : index >= 0 && currentEntry ? currentEntry.label : 'Modules';
  return { text, current, next, enabled: next !== null && next.id !== current };
}
