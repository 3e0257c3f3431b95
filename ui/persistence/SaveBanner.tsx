import { flushAllSaves } from './saveQueue';
import { useSaveStatusStore } from './saveStatusStore';
import './persistence.css';

/** The two notices of the save status: a save that still fails, and documents read from backup. */
export function SaveBanner() {
  const error = useSaveStatusStore((state) => state.error);
  const recovered = useSaveStatusStore((state) => state.recovered);
  const dismissRecovered = useSaveStatusStore((state) => state.dismissRecovered);
  if (!error && recovered.length === 0) return null;
  return (
    <div className="save-banner">
      {error && (
        <div className="save-banner-notice save-banner-error" role="alert">
          <span className="save-banner-text">{error}</span>
          <button type="button" className="oxle-button" onClick={() => void flushAllSaves().catch(() => {})}>
            Retry save
          </button>
        </div>
      )}
      {recovered.length > 0 && (
        <div className="save-banner-notice save-banner-recovered" role="alert">
          <span className="save-banner-text">
            {`Recovered from an earlier backup: ${recovered.join(', ')}. The latest changes may be missing. Invalid originals are preserved when repaired.`}
          </span>
          <button type="button" className="oxle-button" onClick={dismissRecovered}>
            Dismiss
          </button>
        </div>
      )}
    </div>
  );
}
