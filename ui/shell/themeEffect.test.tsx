import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useSettingsStore } from '../persistence/settingsStore';
import { isDarkTheme, useThemeEffect } from './themeEffect';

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
