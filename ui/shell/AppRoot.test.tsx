import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useSettingsStore } from '../persistence/settingsStore';
import { AppRoot } from './AppRoot';
import { setUpShellHost } from './testHost';

const INIT_FAILED = 'Oxle could not initialize its local workspace. Retry, or restart Oxle if the problem persists.';

describe('AppRoot', () => {
  it('shows only the failure screen until Retry succeeds', async () => {
    const { host } = setUpShellHost('/');
    host.failAlways('get_workspace_root', 'no folder');
    render(<AppRoot />);

    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Oxle needs attention');
    expect(alert.textContent).toContain(INIT_FAILED);
    expect(document.querySelector('.app-container')).toBeNull();

    host.recover('get_workspace_root');
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));

    await waitFor(() => expect(window.location.pathname).toBe('/worktools'));
    expect(screen.queryByText('Oxle needs attention')).toBeNull();
    expect(document.querySelector('.app-container')).not.toBeNull();
  });

  it('opens the start module once the settings are loaded', async () => {
    const { storage } = setUpShellHost('/');
    storage.stores.set('settings.json', {
      text: JSON.stringify({ schemaVersion: 3, defaultModule: 'last-used', lastActiveModule: 'jellyfin' }),
    });
    render(<AppRoot />);

    await waitFor(() => expect(window.location.pathname).toBe('/jellyfin'));
  });

  it('sends the window flags at start and on change, and marks the draggable footer', async () => {
    const { host } = setUpShellHost('/');
    render(<AppRoot />);
    await waitFor(() => expect(useSettingsStore.getState().isInitialized).toBe(true));
    expect(host.callsOf('set_auto_dismiss').at(-1)?.args).toEqual({ enabled: true });
    expect(host.callsOf('set_restore_to_cursor_monitor').at(-1)?.args).toEqual({ enabled: false });

    act(() => useSettingsStore.setState({ autoDismissApp: false, restoreToCursorMonitor: true, draggableFooter: true }));

    expect(host.callsOf('set_auto_dismiss').at(-1)?.args).toEqual({ enabled: false });
    expect(host.callsOf('set_restore_to_cursor_monitor').at(-1)?.args).toEqual({ enabled: true });
    expect(document.body.classList.contains('draggable-footer-mode')).toBe(true);
    expect(document.querySelector('.app-container')?.classList.contains('draggable-mode')).toBe(true);
  });

  it('keeps auto-dismiss off while the welcome page is shown, then restores the setting', async () => {
    const { host } = setUpShellHost('/onboarding');
    render(<AppRoot />);

    expect(await screen.findByRole('heading', { name: 'Welcome to Oxle' })).toBeTruthy();
    await waitFor(() => expect(useSettingsStore.getState().isInitialized).toBe(true));
    expect(host.callsOf('set_auto_dismiss').at(-1)?.args).toEqual({ enabled: false });

    vi.useFakeTimers();
    try {
      fireEvent.click(screen.getByRole('button', { name: /Get Started/ }));
      await act(async () => vi.advanceTimersByTime(800));
    } finally {
      vi.useRealTimers();
    }

    await waitFor(() => expect(window.location.pathname).toBe('/worktools'));
    expect(screen.queryByRole('heading', { name: 'Welcome to Oxle' })).toBeNull();
    expect(host.callsOf('set_auto_dismiss').at(-1)?.args).toEqual({ enabled: true });
  });

  it('sends an unknown path to the start route', async () => {
    setUpShellHost('/nowhere');
    render(<AppRoot />);

    await waitFor(() => expect(window.location.pathname).toBe('/worktools'));
  });
});
