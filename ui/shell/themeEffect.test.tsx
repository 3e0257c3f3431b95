import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useSettingsStore } from '../persistence/settingsStore';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { applyAccentColors, isDarkTheme, useAccentEffect, useThemeEffect } from './themeEffect';

describe('theme effect', () => {
  it.each([
    ['dark', false, true],
    ['dark', true, true],
    ['light', true, false],
    ['system', true, true],
    ['system', false, false],
  ])('theme %s with a dark system %s is dark: %s', (theme, systemDark, dark) => {
    expect(isDarkTheme(theme, systemDark)).toBe(dark);
  });

  afterEach(() => {
    delete document.documentElement.dataset.theme;
    vi.unstubAllGlobals();
  });

  it('marks the root once the settings are loaded and follows the system while on "system"', () => {
    let listener: (() => void) | null = null;
    const query = { matches: false, addEventListener: (_: string, fn: () => void) => (listener = fn), removeEventListener: () => (listener = null) };
    vi.stubGlobal('matchMedia', () => query);
    useSettingsStore.setState({ theme: 'system', isInitialized: false });
    renderHook(() => useThemeEffect());
    expect(document.documentElement.dataset.theme).toBeUndefined();
    act(() => useSettingsStore.setState({ isInitialized: true }));
    expect(document.documentElement.dataset.theme).toBe('light');
    query.matches = true;
    act(() => listener?.());
    expect(document.documentElement.dataset.theme).toBe('dark');
    act(() => useSettingsStore.setState({ theme: 'light' }));
    expect(document.documentElement.dataset.theme).toBe('light');
  });
});

describe('window material', () => {
  let host: FakeHost;
  const root = document.documentElement;
  const settle = () => act(async () => { await new Promise((r) => setTimeout(r, 0)); });

  beforeEach(() => {
    useSettingsStore.setState(useSettingsStore.getInitialState(), true);
    host = installFakeHost();
  });
  afterEach(() => {
    host.uninstall();
    delete root.dataset.theme;
    delete root.dataset.windowMaterial;
    vi.unstubAllGlobals();
  });

  it('runs the back-end calls one after the other; the last answer stays', async () => {
    const pending: Array<() => void> = [];
    let running = 0;
    let overlapped = false;
    host.on('set_window_material', ({ theme }) => {
      running += 1;
      overlapped ||= running > 1;
      return new Promise((resolve) => pending.push(() => { running -= 1; resolve(theme === 'dark'); }));
    });
    useSettingsStore.setState({ theme: 'light', windowMaterial: 'acrylic', isInitialized: true });
    renderHook(() => useThemeEffect());
    await vi.waitFor(() => expect(pending.length).toBe(1));
    act(() => useSettingsStore.setState({ theme: 'dark' }));
    expect(root.dataset.theme).toBe('dark'); // at once, before any answer
    await settle();
    expect(host.callsOf('set_window_material')).toHaveLength(1); // the second waits for the first
    await act(async () => pending.shift()!());
    await vi.waitFor(() => expect(pending.length).toBe(1));
    await act(async () => pending.shift()!());
    await settle();
    expect(overlapped).toBe(false);
    expect(host.callsOf('set_window_material').map((c) => c.args)).toEqual([
      { material: 'acrylic', theme: 'light' },
      { material: 'acrylic', theme: 'dark' },
    ]);
    expect(root.dataset).toMatchObject({ theme: 'dark', windowMaterial: 'acrylic' });
    expect(useSettingsStore.getState().windowMaterialError).toBeNull();
  });

  it('falls back to Solid with the reason, and takes the back end\'s theme', async () => {
    vi.stubGlobal('matchMedia', () => ({ matches: true, addEventListener() {}, removeEventListener() {} }));
    host.on('set_window_material', () => false); // the desktop says light
    useSettingsStore.setState({ theme: 'system', windowMaterial: 'solid', isInitialized: true });
    renderHook(() => useThemeEffect());
    expect(root.dataset.theme).toBe('dark');
    await settle();
    expect(root.dataset).toMatchObject({ theme: 'light', windowMaterial: 'solid' });

    for (const [material, reason, message] of [
      ['acrylic', 'Translucent windows need a compositing window manager',
        'Acrylic is unavailable. Using Solid. (Translucent windows need a compositing window manager)'],
      ['mica', 'Mica is not available on Linux', 'Mica is unavailable. Using Solid. (Mica is not available on Linux)'],
    ] as const) {
      host.failAlways('set_window_material', reason);
      act(() => useSettingsStore.setState({ windowMaterial: material }));
      await settle();
      expect(root.dataset.windowMaterial).toBe('solid');
      expect(useSettingsStore.getState().windowMaterialError).toBe(message);
    }
  });

  it('is Solid outside the desktop host', async () => {
    host.uninstall();
    useSettingsStore.setState({ theme: 'dark', windowMaterial: 'acrylic', isInitialized: true });
    renderHook(() => useThemeEffect());
    await settle();
    expect(root.dataset).toMatchObject({ theme: 'dark', windowMaterial: 'solid' });
    expect(host.calls).toEqual([]);
  });
});

describe('accent colour', () => {
  let host: FakeHost;
  const root = document.documentElement;
  const accent = () => ({
    color: root.style.getPropertyValue('--win-accent'),
    hover: root.style.getPropertyValue('--win-accent-hover'),
    text: root.style.getPropertyValue('--win-accent-text'),
    source: root.dataset.accentSource,
  });
  const settle = () => act(async () => { await new Promise((r) => setTimeout(r, 0)); });

  beforeEach(() => {
    host = installFakeHost({ 'plugin:event|listen': () => null, 'plugin:event|unlisten': () => null });
  });
  afterEach(() => {
    host.uninstall();
    root.removeAttribute('style');
    delete root.dataset.accentSource;
  });

  it.each([
    [{ color: '#0078D4', foreground: '#ffffff' }, true],
    [{ color: '#60cdff', foreground: '#000000' }, true],
    [{ color: '#0078d', foreground: '#ffffff' }, false],
    [{ color: '0078d4', foreground: '#ffffff' }, false],
    [{ color: '#0078d4', foreground: '#fff' }, false],
    [{ color: '#0078d4' }, false],
    ['#0078d4', false],
    [null, false],
  ])('applies %j: %s', (colors, applied) => {
    expect(applyAccentColors(colors)).toBe(applied);
    expect(root.dataset.accentSource).toBe(applied ? 'windows' : undefined);
  });

  it('fetches once subscribed, follows change events, and drops a fetch an event overtook', async () => {
    let answer: (v: unknown) => void = () => {};
    host.on('get_windows_accent', () => ({ color: '#112233', foreground: '#ffffff' }));
    const { unmount } = renderHook(() => useAccentEffect());
    await settle();
    expect(accent()).toEqual({ color: '#112233', hover: '#112233', text: '#ffffff', source: 'windows' });

    // A focus fetch still under way when an event arrives is discarded.
    host.on('get_windows_accent', () => new Promise((resolve) => (answer = resolve)));
    act(() => window.dispatchEvent(new Event('focus')));
    await vi.waitFor(() => expect(host.callsOf('get_windows_accent')).toHaveLength(2));
    act(() => host.emit('windows-accent-changed', { color: '#ffffff', foreground: '#000000' }));
    await act(async () => answer({ color: '#445566', foreground: '#ffffff' }));
    await settle();
    expect(accent()).toMatchObject({ color: '#ffffff', text: '#000000' });

    unmount();
    host.emit('windows-accent-changed', { color: '#778899', foreground: '#000000' });
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(accent().color).toBe('#ffffff');
    expect(host.callsOf('get_windows_accent')).toHaveLength(2);
    expect(host.callsOf('plugin:event|unlisten')).toHaveLength(1);
  });

  it('marks the fallback when there is no accent, and keeps a shown one', async () => {
    host.failAlways('get_windows_accent', "The desktop's accent colour is unavailable");
    host.failAlways('plugin:event|listen', 'no events');
    renderHook(() => useAccentEffect());
    await settle();
    expect(accent()).toMatchObject({ color: '', source: 'fallback' });
    expect(host.callsOf('get_windows_accent')).toHaveLength(1); // fetched although not subscribed

    applyAccentColors({ color: '#0078d4', foreground: '#ffffff' });
    act(() => window.dispatchEvent(new Event('focus')));
    await settle();
    expect(accent()).toMatchObject({ color: '#0078d4', source: 'windows' });
  });
});
