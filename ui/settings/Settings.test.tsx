import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { vi } from 'vitest';
import { startFakeMediaServer, type FakeMediaServer } from '../../tests/e2e/fakes/mediaServer.mjs';
import { enqueueSave, flushAllSaves } from '../persistence/saveQueue';
import { RESETTABLE_STORES, useSettingsStore } from '../persistence/settingsStore';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { resetUpdateStoreForTests, useUpdateStore } from '../update/updateStore';
import { interfaceReload } from './reload';
import { Settings } from './Settings';

let shell: ShellHost;
let server: FakeMediaServer | null = null;
const store = () => useSettingsStore.getState();

async function setUp(path = '/settings') {
  shell = setUpShellHost();
  resetUpdateStoreForTests();
  await store().initialize();
  await flushAllSaves();
  shell.host.calls.length = 0;
  return open(path);
}

function open(path: string) {
  const router = createMemoryRouter([{ path: '/settings/*', element: <Settings /> }], { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  return router;
}

afterEach(async () => {
  vi.restoreAllMocks();
  await server?.close();
  server = null;
});

const heading = () => screen.getByRole('heading', { level: 1 }).textContent;
const rosterLabels = () =>
  within(screen.getByRole('navigation', { name: 'Settings navigation' }))
    .getAllByRole('button')
    .filter((button) => button.classList.contains('roster-item'))
    .map((button) => button.textContent);
const saved = (key: string) => JSON.parse(shell.storage.stores.get(key)!.text);

describe('sections', () => {
  it.each([
    ['/settings', 'General'],
    ['/settings/about', 'About'],
    ['/settings?section=media', 'Media'],
  ])('%s opens %s', async (path, section) => {
    await setUp(path);
    expect(heading()).toBe(section);
    expect(rosterLabels()).toEqual(['General', 'Media', 'Tools', 'About']);
  });

  it('switches sections from the roster and follows a later location that asks for About', async () => {
    const router = await setUp('/settings?section=media');
    expect(screen.getByRole('button', { name: 'Save Connection' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Tools' }));
    expect(heading()).toBe('Tools');
    expect(screen.getByRole('button', { name: 'Save Credentials' })).toBeTruthy();
    // The filter text changes the location but keeps the chosen section.
    await act(() => router.navigate('/settings?section=media&q=t', { replace: true }));
    expect(heading()).toBe('Tools');
    await act(() => router.navigate('/settings/about'));
    expect(heading()).toBe('About');
  });

  it('lists only the sections of enabled modules, and the bottom-row filter narrows the roster', async () => {
    await setUp();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Media · local audio, video and servers' }));
    expect(rosterLabels()).toEqual(['General', 'Tools', 'About']);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Tools' }));
    expect(store().enabledModules).toEqual([]);
    expect(rosterLabels()).toEqual(['General', 'About']);
    // Asked for by the location, the Media section opens although its entry is not listed.
    cleanup();
    open('/settings?section=media');
    expect(heading()).toBe('Media');
    expect(rosterLabels()).toEqual(['General', 'About']);
    cleanup();
    open('/settings?q=abo');
    expect(rosterLabels()).toEqual(['About']);
  });
});

describe('general', () => {
  const choose = (control: string, option: string) => {
    fireEvent.click(screen.getByRole('button', { name: new RegExp(`^${control}: `) }));
    fireEvent.click(screen.getByRole('option', { name: option }));
  };

  it('writes every control to settings.json at once', async () => {
    await setUp();
    choose('Window material', 'Solid — opaque surface');
    choose('Roster icon theme', 'Fluent — preview');
    choose('Theme', 'Dark');
    choose('Default Module', 'Last Used Module');
    fireEvent.change(screen.getByPlaceholderText('Oxle'), { target: { value: 'Den' } });
    for (const label of ['Confirm on Exit', 'Auto-Dismiss "App" on Launch', 'Restore on Monitor Under Cursor', 'Draggable Footer (Requires Restart)']) {
      fireEvent.click(screen.getByRole('checkbox', { name: label }));
    }
    await flushAllSaves();
    expect(saved('settings.json')).toMatchObject({
      windowMaterial: 'solid',
      toolIconTheme: 'windows-fluent',
      theme: 'dark',
      defaultModule: 'last-used',
      appName: 'Den',
      confirmExit: false,
      autoDismissApp: false,
      restoreToCursorMonitor: true,
      draggableFooter: true,
    });
  });

  it('shows the Linux hint and the material failure under the material control', async () => {
    await setUp();
    expect(screen.getByText(/^Applies immediately\. Mica is not available on Linux; unavailable effects fall back to Solid\./)).toBeTruthy();
    act(() => store().setWindowMaterialError('Mica is unavailable. Using Solid. (Mica is not available on Linux)'));
    expect(screen.getByRole('status').textContent).toBe('Mica is unavailable. Using Solid. (Mica is not available on Linux)');
  });

  it('takes the display name from the media server, and only logs a failure', async () => {
    server = await startFakeMediaServer({ system: { ServerName: 'Living Room', Id: 's1' } });
    await setUp();
    act(() => store().setConnection(server!.url, 'user-key', 'u-ada'));
    fireEvent.click(screen.getByRole('button', { name: 'Use Server Name' }));
    await waitFor(() => expect(store().appName).toBe('Living Room'));
    expect(server.calls('/System/Info')).toHaveLength(1);

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    act(() => store().setConnection(server!.url, 'wrong-key', 'u-ada'));
    fireEvent.click(screen.getByRole('button', { name: 'Use Server Name' }));
    await waitFor(() => expect(warn).toHaveBeenCalled());
    expect(store().appName).toBe('Living Room');
    expect(JSON.stringify(warn.mock.calls)).not.toContain('wrong-key');
  });

  it('opens the data folder, and says why when it cannot', async () => {
    await setUp();
    shell.host.on('open_workspace_folder', () => null);
    fireEvent.click(screen.getByRole('button', { name: 'Open Oxle Data Folder' }));
    await waitFor(() => expect(shell.host.callsOf('open_workspace_folder')).toHaveLength(1));
    shell.host.fail('open_workspace_folder', 'No application is set up to open folders');
    fireEvent.click(screen.getByRole('button', { name: 'Open Oxle Data Folder' }));
    expect((await screen.findByRole('alert')).textContent).toBe('No application is set up to open folders');
  });
});

describe('reset', () => {
  let reload: ReturnType<typeof vi.spyOn>;

  async function openReset() {
    await setUp();
    for (const key of RESETTABLE_STORES) shell.storage.stores.set(key, { text: '{"kept":true}' });
    reload = vi.spyOn(interfaceReload, 'toOnboarding').mockImplementation(() => {});
    fireEvent.click(screen.getByRole('button', { name: 'Reset Application & Onboarding' }));
    const dialog = screen.getByRole('dialog', { name: 'Reset Oxle' });
    expect(dialog.textContent).toContain('This will clear Oxle settings and return to onboarding. Oxle-managed data remains on disk.');
    return dialog;
  }

  const confirm = (dialog: HTMLElement) => fireEvent.click(within(dialog).getByRole('button', { name: 'Reset' }));

  it('cancel only closes the dialog', async () => {
    const dialog = await openReset();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(shell.host.callsOf('delete_app_config')).toHaveLength(0);
  });

  it('deletes every settings store, then reloads on the welcome page with nothing saved in between', async () => {
    const dialog = await openReset();
    // A change while the last store is deleted must not bring settings.json back.
    shell.host.on('delete_app_config', ({ key }) => {
      if (key === 'teams_secrets.json') store().setTheme('dark');
      shell.storage.stores.delete(key as string);
    });
    confirm(dialog);
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    act(() => store().setConfirmExit(false));
    await flushAllSaves();
    expect(shell.host.callsOf('delete_app_config').map((call) => call.args.key)).toEqual([...RESETTABLE_STORES]);
    expect(shell.host.callsOf('save_app_config')).toHaveLength(0);
    expect([...shell.storage.stores.keys()]).toEqual([]);
  });

  it('names a store it could not delete, stays on the page and saves again', async () => {
    const dialog = await openReset();
    shell.host.on('delete_app_config', ({ key }) => {
      if (key === 'jellyfin_config.json') {
        store().setTheme('light');
        throw 'Permission denied (os error 13)';
      }
      shell.storage.stores.delete(key as string);
    });
    confirm(dialog);
    expect((await screen.findByRole('alert')).textContent).toBe(
      "Reset did not finish. These settings were not deleted: jellyfin_config.json (Permission denied (os error 13)). Check that Oxle's configuration folder can be written to, then try Reset again.",
    );
    expect(reload).not.toHaveBeenCalled();
    expect(heading()).toBe('General');
    // The change made during the reset is written once it has failed, and so is every later one;
    // the flush succeeds because the failed deletion was not kept for retry.
    await flushAllSaves();
    expect(saved('settings.json').theme).toBe('light');
    act(() => store().setTheme('dark'));
    await flushAllSaves();
    expect(saved('settings.json').theme).toBe('dark');
  });

  it('deletes nothing while another save keeps failing, and says so', async () => {
    const dialog = await openReset();
    await enqueueSave('notes/plan.md', () => Promise.reject('No space left on device (os error 28)')).catch(() => {});
    confirm(dialog);
    const text = (await screen.findByRole('alert')).textContent;
    expect(text).toBe(
      `Reset did not finish. These settings were not deleted: ${RESETTABLE_STORES.join(', ')}. Another change could not be saved, and Oxle deletes nothing while a save is failing. Resolve the save error first, then try Reset again.`,
    );
    expect(shell.host.callsOf('delete_app_config')).toHaveLength(0);
    expect(reload).not.toHaveBeenCalled();
    expect(shell.storage.stores.size).toBe(RESETTABLE_STORES.length);
  });
});

describe('about', () => {
  it('shows the version and hosts the updates section where this copy updates itself', async () => {
    await setUp('/settings/about');
    act(() => useUpdateStore.setState({ currentVersion: '0.5.0', supported: false }));
    expect(screen.getByRole('img', { name: 'Oxle' }).getAttribute('src')).toBe('/logo.png');
    expect(screen.getByText('Version 0.5.0')).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Updates' })).toBeNull();
    act(() => useUpdateStore.setState({ supported: true }));
    expect(screen.getByRole('heading', { name: 'Updates' })).toBeTruthy();
    expect(screen.getByRole('checkbox', { name: 'Check automatically' })).toBeTruthy();
    expect(screen.getByText(/not official Microsoft icons\.$/)).toBeTruthy();
  });

  it('opens attribution links outside the window', async () => {
    await setUp('/settings/about');
    shell.host.on('plugin:shell|open', () => null);
    fireEvent.click(screen.getByRole('link', { name: 'Lucide' }));
    await waitFor(() => expect(shell.host.callsOf('plugin:shell|open').map((call) => call.args)).toEqual([{ path: 'https://lucide.dev/' }]));
  });
});
