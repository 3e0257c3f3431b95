import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { PageHeading } from '../shell/PageHeading';
import { setUpUpdateHost, type UpdateHost } from './testUpdates';
import { UpdateDialog } from './UpdateDialog';
import { UpdatesSection } from './UpdatesSection';
import { AUTOMATIC_CHECKS_KEY, useUpdateStore } from './updateStore';

let u: UpdateHost;
const store = () => useUpdateStore.getState();
const dialog = () => document.querySelector('dialog.oxle-update-dialog') as HTMLDialogElement;
const buttons = () => within(dialog()).queryAllByRole('button', { hidden: true }).map((b) => b.textContent);

async function mountDialog() {
  render(<UpdateDialog />);
  await act(async () => {
    await vi.waitFor(() => expect(store().supported).toBe(true));
  });
}

beforeEach(() => {
  cleanup();
  u = setUpUpdateHost();
});

describe('update dialog', () => {
  it('walks from a manual check to the install with the texts of each step', async () => {
    u.progress = [{ received: 5, total: null }];
    u.holdDownload = true;
    await mountDialog();
    expect(dialog().open).toBe(false);
    await act(() => store().check(true));
    expect(dialog().open).toBe(true);
    expect(dialog().getAttribute('aria-labelledby')).toBe('oxle-update-title');
    expect(within(dialog()).getByText('Oxle updates', { selector: 'h2#oxle-update-title' })).toBeTruthy();
    expect(dialog().querySelector('.oxle-update-version')?.textContent).toBe('Installed version 0.5.0');
    expect(within(dialog()).getByRole('status', { hidden: true }).textContent).toBe('A new version is available.');
    expect(within(dialog()).getByText('Version 0.6.0')).toBeTruthy();
    expect(dialog().querySelector('.oxle-update-notes')?.textContent).toBe('Faster start.\nFewer clicks.');
    expect(buttons()).toEqual(['Close', 'Download']);

    fireEvent.click(within(dialog()).getByRole('button', { name: 'Download', hidden: true }));
    await act(() => vi.waitFor(() => expect(u.finishDownload).not.toBeNull()));
    expect(within(dialog()).getByRole('status', { hidden: true }).textContent).toBe('Downloading and verifying…');
    const bar = dialog().querySelector('progress')!;
    expect(bar.getAttribute('aria-label')).toBe('Update download');
    expect(bar.hasAttribute('value')).toBe(false); // indeterminate without a size
    expect(buttons()).toEqual(['Close']);
    await act(async () => u.finishDownload!());
    expect(within(dialog()).getByRole('status', { hidden: true }).textContent).toBe(
      'The verified update is ready to install.',
    );
    expect(buttons()).toEqual(['Close', 'Install and restart']);

    fireEvent.click(within(dialog()).getByRole('button', { name: 'Install and restart', hidden: true }));
    expect(within(dialog()).getByRole('status', { hidden: true }).textContent).toBe(
      'Saving changes and starting the installer…',
    );
    expect(buttons()).toEqual(['Close']);
    expect((within(dialog()).getByRole('button', { name: 'Close', hidden: true }) as HTMLButtonElement).disabled).toBe(true);
    // Escape does nothing while installing.
    fireEvent(dialog(), new Event('cancel', { cancelable: true }));
    expect(dialog().open).toBe(true);
    await act(() => vi.waitFor(() => expect(u.host.callsOf('install_oxle_update')).toHaveLength(1)));
  });

  it('shows the up-to-date line, the error alert, and closes on Escape otherwise', async () => {
    u.release = null;
    await mountDialog();
    await act(() => store().check(true));
    expect(within(dialog()).getByRole('status', { hidden: true }).textContent).toBe('Oxle is up to date.');
    expect(buttons()).toEqual(['Close', 'Check now']);
    u.host.fail('check_oxle_update', 'down');
    await act(async () => fireEvent.click(within(dialog()).getByRole('button', { name: 'Check now', hidden: true })));
    await act(() => vi.waitFor(() => expect(store().status).toBe('idle')));
    expect(within(dialog()).getByRole('alert', { hidden: true }).textContent).toBe(
      'Could not check for updates. Check your connection and try again.',
    );
    expect(within(dialog()).getByRole('status', { hidden: true }).textContent).toBe('Check for a newer version of Oxle.');
    const cancel = new Event('cancel', { cancelable: true });
    act(() => void dialog().dispatchEvent(cancel));
    expect(cancel.defaultPrevented).toBe(true);
    expect(dialog().open).toBe(false);
  });
});

describe('menu entry and settings section', () => {
  function renderMenu() {
    const router = createMemoryRouter([{ path: '/', element: <PageHeading title="Notes" /> }]);
    render(
      <>
        <RouterProvider router={router} />
        <UpdateDialog />
      </>,
    );
  }

  it('marks the menu button while an update is on offer, and its entry opens the dialog', async () => {
    renderMenu();
    await act(() => vi.waitFor(() => expect(store().supported).toBe(true)));
    expect(screen.getByRole('button', { name: 'Oxle menu' }).querySelector('.app-menu-update-dot')).toBeNull();
    await act(() => store().check(false)); // automatic checks are off: nothing
    expect(screen.queryByRole('button', { name: 'Oxle menu, update available' })).toBeNull();
    act(() => store().setAutomatic(true));
    await act(() => store().check(false));
    expect(dialog().open).toBe(false);
    const button = screen.getByRole('button', { name: 'Oxle menu, update available' });
    expect(button.querySelector('.app-menu-update-dot')).not.toBeNull();
    fireEvent.click(button);
    const labels = Array.from(screen.getByRole('dialog', { name: 'Oxle menu' }).querySelectorAll('button')).map(
      (b) => b.textContent,
    );
    expect(labels.slice(0, 2)).toEqual(['Settings', 'Oxle update available']);
    fireEvent.click(screen.getByRole('button', { name: 'Oxle update available' }));
    expect(screen.queryByRole('dialog', { name: 'Oxle menu' })).toBeNull();
    expect(dialog().open).toBe(true);
  });

  it('the section is there only where updates work, keeps the setting, and opens the dialog', async () => {
    const { unmount } = render(<UpdatesSection />);
    expect(screen.queryByText('Updates')).toBeNull();
    unmount();
    await store().initialize();
    render(
      <>
        <UpdatesSection />
        <UpdateDialog />
      </>,
    );
    const box = screen.getByRole('checkbox', { name: 'Check automatically' }) as HTMLInputElement;
    expect(box.checked).toBe(false);
    fireEvent.click(box);
    expect(window.localStorage.getItem(AUTOMATIC_CHECKS_KEY)).toBe('true');
    fireEvent.click(box);
    expect(window.localStorage.getItem(AUTOMATIC_CHECKS_KEY)).toBe('false');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Check for updates' })));
    await act(() => vi.waitFor(() => expect(store().status).toBe('available')));
    expect(dialog().open).toBe(true);
    act(() => store().setOpen(false));
    const view = screen.getByRole('button', { name: 'View update' });
    expect(view.className).toContain('oxle-update-settings-action');
    fireEvent.click(view);
    expect(dialog().open).toBe(true);
    expect(u.host.callsOf('check_oxle_update')).toHaveLength(1);
  });
});
