import { CirclePlay, LayoutGrid, RefreshCw, Settings } from 'lucide-react';
import { useLocation, useNavigate } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { moduleCycle } from './modules';

/** The button at the left of every roster that cycles through the enabled modules. */
export function ModuleCycleButton() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const enabledModules = useSettingsStore((s) => s.enabledModules);
  const { text, current, next, enabled } = moduleCycle(pathname, enabledModules);
  const Icon = current === 'settings' ? Settings : current === 'jellyfin' ? CirclePlay : LayoutGrid;
  const label = enabled && next ? `${text}. Switch to ${next.label}` : text;
  const tooltip = enabled && next ? `Switch to ${next.label} · click to cycle modules` : text;
  return (
    <button
      type="button"
      className="module-cycle-button"
      disabled={!enabled}
      aria-label={label}
      title={tooltip}
      onClick={() => next && navigate(next.path)}
    >
      <span className="module-cycle-icon">
        <Icon size={28} strokeWidth={1.6} aria-hidden />
        {enabled && (
          <span className="module-cycle-hint">
            <RefreshCw size={10} strokeWidth={2.5} aria-hidden />
          </span>
        )}
      </span>
      <span className="module-cycle-text">{text}</span>
    </button>
  );
}
