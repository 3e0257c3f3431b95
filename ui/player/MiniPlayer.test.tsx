import { act, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { AppLayout } from '../shell/AppLayout';
import { setUpShellHost } from '../shell/testHost';
import type { PlayerItem } from './mediaSource';
import { usePlayerStore } from './playerStore';

const song: PlayerItem = { id: 's', title: 'Blue Song', source: { kind: 'local', rootId: 'music', path: 's.mp3' } };

function renderFrame(path: string) {
  const router = createMemoryRouter([{ element: <AppLayout />, children: [{ path: '*', element: <div>page</div> }] }], {
    initialEntries: [path],
  });
  render(<RouterProvider router={router} />);
  return router;
}

function setUp(state: Partial<ReturnType<typeof usePlayerStore.getState>> = {}) {
  setUpShellHost();
  const actions = { playPrev: vi.fn(), playNext: vi.fn(), setIsPlaying: vi.fn() };
  usePlayerStore.setState({ ...usePlayerStore.getInitialState(), ...actions, currentTrack: song, ...state }, true);
  return actions;
}

const region = () => screen.queryByRole('region', { name: 'Music player' });

describe('mini player', () => {
  it.each([
    ['a track on a Tools page', '/worktools', {}, [], true],
    ['a track on a media page', '/jellyfin', {}, [], true],
    ['on Now Playing', '/media/now-playing', {}, [], false],
    ['without a track', '/worktools', { currentTrack: null }, [], false],
    ['with Media switched off', '/worktools', {}, ['worktools'], false],
  ] as const)('%s: shown %#', (_name, path, state, modules, shown) => {
    setUp(state);
    if (modules.length) useSettingsStore.setState({ enabledModules: [...modules] });
    renderFrame(path);
    expect(region() !== null).toBe(shown);
  });

  it('expands into the track and its controls, and collapses on Escape', () => {
    const actions = setUp({ isPlaying: true });
    const router = renderFrame('/worktools');
    const toggle = screen.getByRole('button', { name: 'Expand player: Blue Song' });
    expect(toggle.title).toBe('Blue Song — Expand player');
    expect(region()!.closest('.spike-bottom')).not.toBeNull();

    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-label')).toBe('Collapse player: Blue Song');
    expect(toggle.title).toBe('Blue Song — Collapse player');
    expect(region()!.textContent).toContain('Local music');

    fireEvent.click(screen.getByRole('button', { name: 'Previous track' }));
    fireEvent.click(screen.getByRole('button', { name: 'Pause' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next track' }));
    expect(actions.playPrev).toHaveBeenCalledOnce();
    expect(actions.setIsPlaying).toHaveBeenCalledWith(false);
    expect(actions.playNext).toHaveBeenCalledOnce();

    const next = screen.getByRole('button', { name: 'Next track' });
    next.focus();
    fireEvent.keyDown(next, { key: 'Escape' });
    expect(screen.queryByRole('button', { name: 'Next track' })).toBeNull();
    expect(document.activeElement).toBe(toggle);

    fireEvent.click(toggle);
    fireEvent.click(screen.getByRole('button', { name: 'Open Now Playing' }));
    expect(router.state.location.pathname).toBe('/media/now-playing');
    expect(region()).toBeNull();
  });

  it.each([
    ['the error first', { error: 'Audio playback failed.' }, { artist: 'Ann' }, 'Audio playback failed.'],
    ['then the artist', {}, { artist: 'Ann' }, 'Ann'],
    ['else a server track', {}, { source: undefined }, 'Server music'],
  ])('shows %s under the title', (_name, state, track, line) => {
    setUp({ ...state, currentTrack: { ...song, ...track } });
    renderFrame('/worktools');
    fireEvent.click(screen.getByRole('button', { name: /^Expand player/ }));
    expect(document.querySelector('.mini-player-subtitle')!.textContent).toBe(line);
  });

  it('draws the elapsed part of the track and turns the disc only while playing', () => {
    setUp({ currentTime: 30, duration: 120 });
    renderFrame('/worktools');
    const progress = () => document.querySelector('.mini-player-ring-progress')!.getAttribute('data-elapsed');
    const disc = () => document.querySelector('.mini-player-disc')!;
    expect(progress()).toBe('0.25');
    expect(disc().classList.contains('spinning')).toBe(false);
    act(() => usePlayerStore.setState({ currentTime: 500, isPlaying: true }));
    expect(progress()).toBe('1');
    expect(disc().classList.contains('spinning')).toBe(true);
    act(() => usePlayerStore.setState({ duration: 0 }));
    expect(progress()).toBe('0');
  });
});
