import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { lazy } from 'react';
import { flushAllSaves } from '../persistence/saveQueue';
import { useSettingsStore } from '../persistence/settingsStore';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { resetRecentActivityForTests } from './recentActivityStore';
import { openTools } from './testTools';
import { toolPages } from './toolPages';
import { matchPackIcons } from './tools';

let shell: ShellHost;
const settings = () => useSettingsStore.getState();

async function start(path = '/worktools', seed: Record<string, unknown> = {}) {
  shell = setUpShellHost();
  resetRecentActivityForTests();
  shell.storage.stores.set('settings.json', { text: JSON.stringify({ schemaVersion: 3, ...seed }) });
  await settings().initialize();
  const router = await openTools(path, shell.host);
  return router;
}

const rosterLabels = () =>
  within(screen.getByRole('navigation', { name: 'Tools navigation' }))
    .getAllByRole('button')
    .slice(1)
    .map((b) => b.textContent);

const storedSettings = () => JSON.parse(shell.storage.stores.get('settings.json')!.text);

async function openMenu(label: string) {
  fireEvent.contextMenu(screen.getByRole('button', { name: label }), { clientX: 40, clientY: 40 });
  return screen.getByRole('menu', { name: label });
}

describe('roster', () => {
  it('lists the ids of toolOrder first, then every other tool in default order', async () => {
    await start('/worktools', { toolOrder: ['vault', 'notes'] });
    expect(rosterLabels()).toEqual(['Vault', 'Notes', 'Dashboard', 'Projects', 'Links', 'Time Tracker', 'Teams', 'To Do']);
  });

  it('marks the dashboard on /worktools, titles it OXLE and navigates on click', async () => {
    const router = await start('/worktools');
    expect(screen.getByRole('button', { name: 'Dashboard' }).getAttribute('aria-current')).toBe('page');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('OXLE');
    fireEvent.click(screen.getByRole('button', { name: 'Time Tracker' }));
    expect(router.state.location.pathname).toBe('/worktools/time');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Time Tracker');
    expect(screen.getByRole('button', { name: 'Time Tracker' }).getAttribute('aria-current')).toBe('page');
  });

  it('shows the dashboard for an unknown tool, and "Loading tool…" while a page loads', async () => {
    await start('/worktools/unknown-tool');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('OXLE');
    expect(await screen.findByRole('region', { name: 'World clock' })).toBeTruthy();

    const links = toolPages.links;
    toolPages.links = lazy(() => new Promise<never>(() => {}));
    try {
      await start('/worktools/links');
      expect(screen.getByText('Loading tool…')).toBeTruthy();
    } finally {
      toolPages.links = links;
    }
  });
});

describe('reordering', () => {
  it('stores the whole order after a move and changes nothing when moving past either end', async () => {
    await start();
    fireEvent.click(within(await openMenu('Dashboard')).getByRole('menuitem', { name: 'Move left' }));
    await flushAllSaves();
    expect(shell.host.callsOf('save_app_config')).toHaveLength(0);
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.click(within(await openMenu('Notes')).getByRole('menuitem', { name: 'Move left' }));
    await flushAllSaves();
    const order = ['notes', 'dashboard', 'projects', 'links', 'time', 'teams', 'todo', 'vault'];
    expect(settings().toolOrder).toEqual(order);
    expect(storedSettings().toolOrder).toEqual(order);

    fireEvent.click(within(await openMenu('Vault')).getByRole('menuitem', { name: 'Move right' }));
    expect(settings().toolOrder).toEqual(order);
  });

  it('stores the dropped order', async () => {
    await start();
    const data = new Map<string, string>();
    const dataTransfer = { setData: (t: string, v: string) => data.set(t, v), getData: (t: string) => data.get(t) ?? '' };
    fireEvent.dragStart(screen.getByRole('button', { name: 'To Do' }), { dataTransfer });
    fireEvent.drop(screen.getByRole('button', { name: 'Notes' }), { dataTransfer });
    await flushAllSaves();
    expect(storedSettings().toolOrder).toEqual(['dashboard', 'todo', 'notes', 'projects', 'links', 'time', 'teams', 'vault']);
  });

  it('closes the menu on a press outside it and offers Reset Default only with an override', async () => {
    await start('/worktools', { libraryIconOverrides: { notes: 'heart' } });
    const menu = await openMenu('Dashboard');
    expect(within(menu).queryByRole('menuitem', { name: 'Reset Default' })).toBeNull();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.click(within(await openMenu('Notes')).getByRole('menuitem', { name: 'Reset Default' }));
    expect(settings().libraryIconOverrides.notes).toBe('');
  });
});

describe('custom icons', () => {
  it('shows images for the five image endings and the named icon for anything else', async () => {
    await start('/worktools', {
      toolIconTheme: 'custom',
      libraryIconOverrides: { notes: '/icons/pack/worktools/notes.gif', links: 'https://x/l.ico', todo: 'heart' },
    });
    shell.host.on('approve_icon_asset', ({ path }) => path);
    const icon = (label: string) => screen.getByRole('button', { name: label }).querySelector('.roster-icon')!;
    // A web address is an image whatever its ending; a .gif path is not.
    expect(icon('Links').querySelector('img')?.getAttribute('src')).toBe('https://x/l.ico');
    expect(icon('Notes').querySelector('svg')?.getAttribute('data-icon')).toBe('edit');
    expect(icon('To Do').querySelector('svg')?.getAttribute('data-icon')).toBe('heart');
    expect(icon('Vault').querySelector('svg')?.getAttribute('data-icon')).toBe('lock');
  });

  it('approves a local image first and falls back to the named icon when approval fails', async () => {
    await start();
    shell.host.on('approve_icon_asset', ({ path }) => {
      if (String(path).includes('bad')) throw 'Icon is outside the Oxle icon library or has an unsupported format.';
      return `/canonical${path}`;
    });
    act(() => {
      settings().setToolIconTheme('custom');
      settings().setLibraryIconOverrides({ notes: '/lib/notes.png', links: '/bad/links.svg' });
    });
    const icon = (label: string) => screen.getByRole('button', { name: label }).querySelector('.roster-icon')!;
    await waitFor(() => expect(icon('Notes').querySelector('img')?.getAttribute('src')).toBe('asset://localhost/canonical/lib/notes.png'));
    await waitFor(() => expect(icon('Links').querySelector('svg')?.getAttribute('data-icon')).toBe('links'));
  });
});

describe('icon picker', () => {
  const packs = [
    { name: 'Material', previews: [] },
    { name: 'DEFAULT', previews: ['/d/worktools/notes.png'] },
  ];

  async function openPicker(tool = 'Notes') {
    fireEvent.click(within(await openMenu(tool)).getByRole('menuitem', { name: 'Change Icon' }));
    return screen.getByRole('dialog', { name: 'Change Icon' });
  }

  it('selects the default pack, lists its icons and stores a clicked one', async () => {
    await start();
    shell.host
      .on('get_icon_packs', () => packs)
      .on('get_icons_in_pack', ({ pack }) => (pack === 'DEFAULT' ? ['/d/worktools/notes.png', '/d/worktools/todo.svg'] : []));
    const dialog = await openPicker();
    expect(within(dialog).getByText('Picking for Notes')).toBeTruthy();
    await waitFor(() => within(dialog).getByRole('img', { name: 'todo.svg' }));
    expect(shell.host.callsOf('get_icon_packs')[0].args).toEqual({ module: 'worktools' });
    expect(within(dialog).getByRole('button', { name: 'DEFAULT' }).getAttribute('aria-pressed')).toBe('true');

    fireEvent.click(within(dialog).getByRole('button', { name: 'Material' }));
    await waitFor(() => within(dialog).getByText('This pack is empty for worktools'));
    expect(within(dialog).getByText('Expected Folder: oxle/icons/Material/worktools')).toBeTruthy();

    fireEvent.click(within(dialog).getByRole('button', { name: 'DEFAULT' }));
    fireEvent.click(await within(dialog).findByRole('img', { name: 'todo.svg' }));
    expect(settings().libraryIconOverrides.notes).toBe('/d/worktools/todo.svg');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('applies a whole pack by file names, or says that nothing matched', async () => {
    await start();
    let files = ['/p/a/readme.png'];
    shell.host.on('get_icon_packs', () => packs).on('get_icons_in_pack', () => files);
    const dialog = await openPicker();
    await waitFor(() => within(dialog).getByRole('img', { name: 'readme.png' }));
    fireEvent.click(within(dialog).getByRole('button', { name: /Apply Pack to All/ }));
    await within(dialog).findByText(/No matching icons found in this pack\./);

    files = ['C:\\icons\\p\\worktools\\Time Tracker.png', '/p/w/Team.svg', '/p/w/todo.large.webp'];
    fireEvent.click(within(dialog).getByRole('button', { name: /Apply Pack to All/ }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(settings().libraryIconOverrides).toEqual({
      time: 'C:\\icons\\p\\worktools\\Time Tracker.png',
      teams: '/p/w/Team.svg',
      todo: '/p/w/todo.large.webp',
    });
  });

  it('lists the icons again when a failed pack listing is re-scanned', async () => {
    await start();
    shell.host
      .on('get_icon_packs', () => packs)
      .on('get_icons_in_pack', () => ['/d/worktools/links.png'])
      .fail('get_icons_in_pack', 'module folder not found');
    const dialog = await openPicker();
    await within(dialog).findByText('module folder not found');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Click to Re-scan Folder' }));
    await within(dialog).findByRole('img', { name: 'links.png' });
  });

  it('shows a listing failure with a re-scan, and takes a pasted value trimmed', async () => {
    await start();
    shell.host.on('get_icon_packs', () => []).fail('get_icon_packs', 'Access is denied. (os error 13)');
    const dialog = await openPicker('Vault');
    await within(dialog).findByText('Access Restricted / Error');
    expect(within(dialog).getByText('Access is denied. (os error 13)')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Click to Re-scan Folder' }));
    await within(dialog).findByText('No icon packs found');

    const select = within(dialog).getByRole('button', { name: 'Select Custom' }) as HTMLButtonElement;
    const field = within(dialog).getByPlaceholderText('Paste Icon URL or full local path...');
    fireEvent.change(field, { target: { value: '   ' } });
    expect(select.disabled).toBe(true);
    fireEvent.change(field, { target: { value: '  https://x/v.png ' } });
    fireEvent.click(select);
    expect(settings().libraryIconOverrides.vault).toBe('https://x/v.png');
  });
});

describe('pack file names', () => {
  it.each<[string[], Record<string, string>]>([
    [['/a/Notes.PNG'], { notes: '/a/Notes.PNG' }],
    [['/a/timetracker.svg', '/a/team.png'], { time: '/a/timetracker.svg', teams: '/a/team.png' }],
    [['/a/tool.png', '/a/notes'], { notes: '/a/notes' }],
  ])('%j match %j', (files, matches) => {
    expect(matchPackIcons(files)).toEqual(matches);
  });
});
