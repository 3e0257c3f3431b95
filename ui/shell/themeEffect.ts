import { useEffect } from 'react';
import { useSettingsStore } from '../persistence/settingsStore';

const DARK_QUERY = '(prefers-color-scheme: dark)';

/** Whether the page shows the dark theme for the `theme` setting. */
export function isDarkTheme(theme: string, systemDark: boolean): boolean {
  return theme === 'dark' || (theme === 'system' && systemDark);
}

/**
 * Marks the root element with `data-theme` from the theme setting, following the system's colour
 * scheme while the setting is "system". The window material and the accent colour join this
 * effect with their own work.
 */
export function useThemeEffect(): void {
  const theme = useSettingsStore((s) => s.theme);
  const initialized = useSettingsStore((s) => s.isInitialized);
  useEffect(() => {
    if (!initialized) return;
    const query = typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
    const apply = () => {
      document.documentElement.dataset.theme = isDarkTheme(theme, query?.matches ?? false) ? 'dark' : 'light';
    };
    apply();
    query?.addEventListener('change', apply);
    return () => query?.removeEventListener('change', apply);
  }, [theme, initialized]);
}
