import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { HeaderSlotProvider, ToolMenuPortal } from './headerSlots';
import { PageHeading } from './PageHeading';
import { setUpShellHost } from './testHost';

function Page({ title }: { title: string }) {
  return (
    <HeaderSlotProvider>
      <PageHeading title={title} menuTitle={`${title} tools`} />
      <ToolMenuPortal>
        <button type="button">New note</button>
        <button type="button" aria-pressed="false">
          Pin
        </button>
      </ToolMenuPortal>
    </HeaderSlotProvider>
  );
}

function renderHeading(title = 'Notes') {
  const router = createMemoryRouter([
    { path: '/', element: <Page title={title} /> },
    { path: '/other', element: <Page title="Other" /> },
    { path: '/settings', element: <div>settings page</div> },
  ]);
  render(<RouterProvider router={router} />);
  return router;
}

const menuButton = () => screen.getByRole('button', { name: 'Oxle menu' });
const panel = () => screen.queryByRole('dialog', { name: 'Oxle menu' });

describe('application menu', () => {
  beforeEach(() => void setUpShellHost());

  it('holds the tool section, Settings, the theme toggles and Exit, with focus on the first button', () => {
    renderHeading();
    fireEvent.click(menuButton());

    expect(menuButton().getAttribute('aria-expanded')).toBe('true');
    const group = screen.getByRole('group', { name: 'Notes tools' });
    expect(group.textContent).toContain('Notes tools');
    const buttons = Array.from(panel()!.querySelectorAll('button')).map((b) => b.textContent);
    expect(buttons).toEqual(['New note', 'Pin', 'Settings', 'Light', 'Dark', 'System', 'Exit Oxle']);
    expect(document.activeElement?.textContent).toBe('New note');
    expect(screen.getByRole('button', { name: 'System' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('sets the theme from its toggles and stays open', () => {
    renderHeading();
    fireEvent.click(menuButton());
    fireEvent.click(screen.getByRole('button', { name: 'Dark' }));
    expect(useSettingsStore.getState().theme).toBe('dark');
    expect(screen.getByRole('button', { name: 'Dark' }).getAttribute('aria-pressed')).toBe('true');
    expect(panel()).not.toBeNull();
  });

  it('closes after a plain tool action but not after a tool toggle', () => {
    renderHeading();
    fireEvent.click(menuButton());
    fireEvent.click(screen.getByRole('button', { name: 'Pin' }));
    expect(panel()).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'New note' }));
    expect(panel()).toBeNull();
    expect(document.activeElement).toBe(menuButton());
  });

  it('cycles Tab through its buttons, closes on Escape and on a press outside', () => {
    renderHeading();
    fireEvent.click(menuButton());
    const dialog = panel()!;
    fireEvent.keyDown(dialog, { key: 'Tab', shiftKey: true });
    expect(document.activeElement?.textContent).toBe('Exit Oxle');
    fireEvent.keyDown(dialog, { key: 'Tab' });
    expect(document.activeElement?.textContent).toBe('New note');

    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(panel()).toBeNull();
    expect(document.activeElement).toBe(menuButton());

    fireEvent.click(menuButton());
    fireEvent.pointerDown(document.body);
    expect(panel()).toBeNull();
  });

  it('opens Settings', () => {
    const router = renderHeading();
    fireEvent.click(menuButton());
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(router.state.location.pathname).toBe('/settings');
  });

  it('starts closed on the next page', async () => {
    const router = renderHeading();
    fireEvent.click(menuButton());
    await act(() => router.navigate('/other'));
    expect(panel()).toBeNull();
  });

  it('asks before exiting; Cancel returns focus to the menu button, Exit flushes and exits', async () => {
    const { host } = setUpShellHost();
    renderHeading();
    fireEvent.click(menuButton());
    fireEvent.click(screen.getByRole('button', { name: 'Exit Oxle' }));

    const confirm = screen.getByRole('dialog', { name: 'Exit Oxle' });
    expect(confirm.textContent).toContain('Are you sure you want to exit Oxle?');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog', { name: 'Exit Oxle' })).toBeNull();
    expect(document.activeElement).toBe(menuButton());
    expect(host.callsOf('plugin:process|exit')).toHaveLength(0);

    fireEvent.click(menuButton());
    fireEvent.click(screen.getByRole('button', { name: 'Exit Oxle' }));
    fireEvent.click(screen.getByRole('button', { name: 'Exit' }));
    await waitFor(() => expect(host.callsOf('plugin:process|exit')).toHaveLength(1));
  });

  it('exits without asking when confirmExit is off', async () => {
    const { host } = setUpShellHost();
    useSettingsStore.setState({ confirmExit: false });
    renderHeading();
    fireEvent.click(menuButton());
    fireEvent.click(screen.getByRole('button', { name: 'Exit Oxle' }));
    expect(screen.queryByRole('dialog', { name: 'Exit Oxle' })).toBeNull();
    await waitFor(() => expect(host.callsOf('plugin:process|exit')).toHaveLength(1));
  });
});
