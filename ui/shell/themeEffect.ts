import { useEffect } from 'react';
import { invoke, isHost, listen, type UnlistenFn } from '../bridge';
import { useSettingsStore, type WindowMaterial } from '../persistence/settingsStore';

const DARK_QUERY = '(prefers-color-scheme: dark)';

/** Whether the page shows the dark theme for the `theme` setting. */
export function isDarkTheme(theme: string, systemDark: boolean): boolean {
  return theme === 'dark' || (theme === 'system' && systemDark);
}

/** The message shown under the material choice when the window could not take it. */
export function materialFailureMessage(material: WindowMaterial, error: unknown): string {
  return `${material === 'mica' ? 'Mica' : 'Acrylic'} is unavailable. Using Solid. (${String(error)})`;
}

// One chain for every run, so an earlier call always ends before a later one starts.
let materialChain: Promise<void> = Promise.resolve();

/**
 * Applies the theme and the window material: marks the root with `data-theme` at once from the
 * setting and the page's colour-scheme query, then asks the back end for the material, whose
 * answer decides the theme in effect. Runs once the settings are loaded, again when the theme or
 * the material changes, and on every change of the colour scheme the page sees.
 */
export function useThemeEffect(): void {
  const theme = useSettingsStore((s) => s.theme);
  const material = useSettingsStore((s) => s.windowMaterial);
  const initialized = useSettingsStore((s) => s.isInitialized);
  useEffect(() => {
    if (!initialized) return;
    const root = document.documentElement;
    const query = typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
    let disposed = false;
    const run = () => {
      let dark = isDarkTheme(theme, query?.matches ?? false);
      root.dataset.theme = dark ? 'dark' : 'light';
      materialChain = materialChain.then(async () => {
        if (disposed) return;
        let inEffect: WindowMaterial = 'solid';
        let message: string | null = null;
        if (isHost()) {
          try {
            dark = await invoke<boolean>('set_window_material', { material, theme });
            inEffect = material;
          } catch (error) {
            message = materialFailureMessage(material, error);
          }
        }
        if (disposed) return;
        root.dataset.windowMaterial = inEffect;
        root.dataset.theme = dark ? 'dark' : 'light';
        useSettingsStore.getState().setWindowMaterialError(message);
      });
    };
    run();
    query?.addEventListener('change', run);
    return () => {
      disposed = true;
      query?.removeEventListener('change', run);
    };
  }, [theme, material, initialized]);
}

export interface AccentColors {
  color: string;
  foreground: string;
}

const ACCENT = /^#[0-9a-f]{6}$/i;

/** Shows the desktop's accent colours; anything that is not such a pair is ignored. */
export function applyAccentColors(colors: unknown): boolean {
  if (typeof colors !== 'object' || colors === null) return false;
  const { color, foreground } = colors as Partial<AccentColors>;
  if (typeof color !== 'string' || !ACCENT.test(color)) return false;
  if (foreground !== '#000000' && foreground !== '#ffffff') return false;
  const root = document.documentElement;
  root.style.setProperty('--win-accent', color);
  root.style.setProperty('--win-accent-hover', color);
  root.style.setProperty('--win-accent-text', foreground);
  root.dataset.accentSource = 'windows';
  return true;
}

/**
 * Takes the desktop's accent colour (desktop host only): once at start, on every change event of
 * the back end and whenever the window gains focus. A fetch that a later fetch or event
 * overtook is dropped; with no accent the stylesheet's own stays, marked as the fallback.
 */
export function useAccentEffect(): void {
  useEffect(() => {
    if (!isHost()) return;
    const root = document.documentElement;
    let alive = true;
    let latest = 0;
    let unlisten: UnlistenFn | null = null;

    const fetchAccent = async () => {
      const request = ++latest;
      try {
        const colors = await invoke<AccentColors>('get_windows_accent');
        if (alive && request === latest) applyAccentColors(colors);
      } catch {
        if (alive && !root.dataset.accentSource) root.dataset.accentSource = 'fallback';
      }
    };
    const onFocus = () => void fetchAccent();

    listen<AccentColors>('windows-accent-changed', (event) => {
      latest += 1;
      if (alive) applyAccentColors(event.payload);
    }).then(
      (stop) => {
        if (alive) unlisten = stop;
        else stop();
        void fetchAccent();
      },
      () => void fetchAccent(),
    );
    window.addEventListener('focus', onFocus);
    return () => {
      alive = false;
      unlisten?.();
      window.removeEventListener('focus', onFocus);
    };
  }, []);
}
