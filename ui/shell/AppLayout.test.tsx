import { act, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { AppLayout } from './AppLayout';
import { setUpShellHost } from './testHost';

function renderLayout(path: string, state?: unknown) {
  const router = createMemoryRouter(
    [{ element: <AppLayout />, children: [{ path: '*', element: <div>page</div> }] }],
    { initialEntries: [{ pathname: path.split('?')[0], search: path.includes('?') ? `?${path.split('?')[1]}` : '', state }] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

const field = (name = 'Search') => screen.getByRole('textbox', { name }) as HTMLInputElement;

describe('bottom-row filter', () => {
  beforeEach(() => void setUpShellHost());

  it('writes q into the current history entry, keeping its state and other parameters', () => {
    const router = renderLayout('/worktools/todo?item=7', { from: '/x' });
    expect(field().placeholder).toBe('Filter this view…');

    fireEvent.change(field(), { target: { value: 'milk' } });
    expect(router.state.historyAction).toBe('REPLACE');
    expect(router.state.location.pathname).toBe('/worktools/todo');
    expect(new URLSearchParams(router.state.location.search).get('item')).toBe('7');
    expect(new URLSearchParams(router.state.location.search).get('q')).toBe('milk');
    expect(router.state.location.state).toEqual({ from: '/x' });
    expect(field().value).toBe('milk');

    fireEvent.change(field(), { target: { value: '' } });
    expect(router.state.location.search).toBe('?item=7');
  });

  it('keeps at most 256 characters', () => {
    const router = renderLayout('/worktools');
    fireEvent.change(field(), { target: { value: 'a'.repeat(300) } });
    expect(new URLSearchParams(router.state.location.search).get('q')).toHaveLength(256);
  });

  it('opens the global search with the trimmed text and where it came from', () => {
    const router = renderLayout('/worktools/links?q=%20a%26b%20');
    const button = screen.getByRole('button', { name: 'Search all' });
    expect((button as HTMLButtonElement).disabled).toBe(false);

    fireEvent.click(button);

    expect(router.state.historyAction).toBe('PUSH');
    expect(router.state.location.pathname).toBe('/search');
    expect(router.state.location.search).toBe('?q=a%26b');
    expect(router.state.location.state).toEqual({ from: '/worktools/links?q=%20a%26b%20' });
  });

  it('does nothing for blank text, also on Enter', () => {
    const router = renderLayout('/worktools?q=%20%20');
    expect((screen.getByRole('button', { name: 'Search all' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.submit(field().form!);
    expect(router.state.location.pathname).toBe('/worktools');
  });

  it('has no Search all on the search page, whose field refines the query', () => {
    const router = renderLayout('/search?q=abc');
    expect(screen.queryByRole('button', { name: 'Search all' })).toBeNull();
    expect(field().placeholder).toBe('Filter results…');
    fireEvent.submit(field().form!);
    expect(router.state.historyAction).toBe('POP');
    expect(screen.getByRole('heading', { level: 1, name: 'Search results' })).toBeTruthy();
  });

  it('starts a window move on a press on the row itself, not on its controls', () => {
    const { host } = setUpShellHost();
    renderLayout('/worktools');
    const row = document.querySelector('.spike-bottom.spike-search-row')!;
    fireEvent.mouseDown(field(), { button: 0 });
    fireEvent.mouseDown(row, { button: 2 });
    fireEvent.mouseDown(row, { button: 0 });
    expect(host.callsOf('plugin:window|start_dragging')).toHaveLength(1);
  });
});

describe('layout', () => {
  beforeEach(() => void setUpShellHost());

  it.each([
    ['/media/now-playing', 'Now Playing', true],
    ['/media/queue', 'Queue', true],
    ['/details/5', 'Media', true],
    ['/jellyfin', null, true],
    ['/browse/Music', null, true],
    ['/worktools', null, false],
    ['/settings', null, false],
  ])('%s: heading %s, media roster %s', (path, heading, roster) => {
    renderLayout(path);
    const h1 = screen.queryByRole('heading', { level: 1 });
    expect(h1?.textContent ?? null).toBe(heading);
    expect(screen.queryByRole('navigation', { name: 'Media navigation' }) !== null).toBe(roster);
  });

  it('records the module of the page shown, once the settings are loaded', () => {
    const router = renderLayout('/jellyfin');
    expect(useSettingsStore.getState().lastActiveModule).toBe('worktools');

    act(() => useSettingsStore.setState({ isInitialized: true }));
    expect(useSettingsStore.getState().lastActiveModule).toBe('jellyfin');

    act(() => void router.navigate('/settings'));
    expect(useSettingsStore.getState().lastActiveModule).toBe('jellyfin');
    act(() => void router.navigate('/worktools/notes'));
    expect(useSettingsStore.getState().lastActiveModule).toBe('worktools');
  });
});
