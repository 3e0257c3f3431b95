import { classifyPath, homeRouteFor, moduleCycle } from './modules';

describe('homeRouteFor', () => {
  it.each([
    ['worktools', ['jellyfin', 'worktools'], 'worktools', '/worktools'],
    ['jellyfin', ['jellyfin', 'worktools'], 'worktools', '/jellyfin'],
    ['jellyfin', ['worktools'], 'worktools', '/worktools'],
    ['last-used', ['jellyfin', 'worktools'], 'jellyfin', '/jellyfin'],
    ['last-used', ['worktools', 'jellyfin'], 'worktools', '/worktools'],
    // The last module was switched off since: the first enabled one opens.
    ['last-used', ['worktools'], 'jellyfin', '/worktools'],
    ['last-used', ['jellyfin'], 'worktools', '/jellyfin'],
    // Unknown ids are ignored; nothing left falls back to media.
    ['worktools', ['x', 'jellyfin'], 'worktools', '/jellyfin'],
    ['worktools', [], 'worktools', '/jellyfin'],
    ['last-used', [], 'worktools', '/jellyfin'],
    ['garbage', ['worktools', 'jellyfin'], 'worktools', '/worktools'],
  ])('default %s, enabled %j, last %s gives %s', (defaultModule, enabled, last, route) => {
    expect(homeRouteFor(defaultModule, enabled, last)).toBe(route);
  });
});

describe('module button', () => {
  const both = ['jellyfin', 'worktools'];
  it.each([
    // path, enabled modules, text, next path (null when the button is disabled)
    ['/worktools', both, 'Tools', '/jellyfin'],
    ['/worktools/notes', both, 'Tools', '/jellyfin'],
    ['/jellyfin', both, 'Media', '/worktools'],
    ['/browse/Music', both, 'Media', '/worktools'],
    ['/media/queue', both, 'Media', '/worktools'],
    ['/details/42', both, 'Media', '/worktools'],
    ['/person/7', both, 'Media', '/worktools'],
    // The global search counts as media and offers Tools next.
    ['/search', both, 'Media', '/worktools'],
    // Settings is not a module: its next module is the first enabled one.
    ['/settings', both, 'Settings', '/worktools'],
    ['/settings/about', ['jellyfin'], 'Settings', '/jellyfin'],
    // One module only: nowhere else to go from it.
    ['/worktools', ['worktools'], 'Tools', null],
    // On a page of a disabled module the button offers the enabled one.
    ['/jellyfin', ['worktools'], 'Modules', '/worktools'],
    ['/worktools', [], 'Modules', null],
    ['/jellyfin', [], 'Modules', null],
    ['/settings', [], 'Settings', null],
  ])('%s with %j reads %s and goes to %s', (path, enabled, text, nextPath) => {
    const cycle = moduleCycle(path, enabled);
    expect(cycle.text).toBe(text);
    expect(cycle.enabled).toBe(nextPath !== null);
    if (nextPath) expect(cycle.next?.path).toBe(nextPath);
  });
});

describe('classifyPath', () => {
  it.each([
    ['/search', { search: true, tools: false, media: false, ownHeader: false, vault: false }],
    ['/search/x', { search: false, tools: false, media: false, ownHeader: false, vault: false }],
    ['/worktools/vault', { search: false, tools: true, media: false, ownHeader: false, vault: true }],
    ['/worktools/vault/x', { search: false, tools: true, media: false, ownHeader: false, vault: false }],
    ['/jellyfin', { search: false, tools: false, media: true, ownHeader: true, vault: false }],
    ['/jellyfinx', { search: false, tools: false, media: false, ownHeader: false, vault: false }],
    ['/media/games', { search: false, tools: false, media: true, ownHeader: true, vault: false }],
    ['/media/queue', { search: false, tools: false, media: true, ownHeader: false, vault: false }],
    ['/browse/Music', { search: false, tools: false, media: true, ownHeader: true, vault: false }],
    ['/browse', { search: false, tools: false, media: true, ownHeader: false, vault: false }],
    ['/details/1', { search: false, tools: false, media: true, ownHeader: false, vault: false }],
    ['/settings', { search: false, tools: false, media: false, ownHeader: false, vault: false }],
  ])('%s', (path, kind) => {
    expect(classifyPath(path)).toEqual(kind);
  });
});
