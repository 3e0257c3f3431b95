import { Navigate, useLocation } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { homeRouteFor } from './modules';

/** Route `/`: once the settings are loaded, replaces the entry with the start module's route. */
export function StartRedirect() {
  const isInitialized = useSettingsStore((s) => s.isInitialized);
  const home = useSettingsStore((s) => homeRouteFor(s.defaultModule, s.enabledModules, s.lastActiveModule));
  return isInitialized ? <Navigate to={home} replace /> : null;
}

/**
 * Paths no page claims go to the start redirect. The start route itself may have no page yet
 * (its module is not installed in this build); it then shows an empty page area instead of
 * redirecting in a loop.
 */
export function UnknownRoute() {
  const { pathname } = useLocation();
  const isInitialized = useSettingsStore((s) => s.isInitialized);
  const home = useSettingsStore((s) => homeRouteFor(s.defaultModule, s.enabledModules, s.lastActiveModule));
  if (!isInitialized || pathname === home) return null;
  return <Navigate to="/" replace />;
}
