import { Component, useState, type ReactNode } from 'react';
import { flushAllSaves } from '../persistence/saveQueue';
import { useSaveStatusStore } from '../persistence/saveStatusStore';

const NOT_RELOADED =
  'Some changes could not be saved. Your view was not reloaded. Resolve the save error and try again.';

interface Props {
  children: ReactNode;
  /** Replaces the page reload, for callers that reload some other way. */
  onReload?: () => void;
}

/** Catches a page that fails to load its code or to render, and offers a reload after a flush. */
export class ViewErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return <ViewErrorPanel onReload={this.props.onReload ?? (() => window.location.reload())} />;
  }
}

function ViewErrorPanel({ onReload }: { onReload: () => void }) {
  const [saving, setSaving] = useState(false);
  const [flushFailed, setFlushFailed] = useState(false);
  const saveError = useSaveStatusStore((s) => s.error);

  const reload = async () => {
    setSaving(true);
    try {
      await flushAllSaves();
    } catch {
      setFlushFailed(true);
      setSaving(false);
      return;
    }
    onReload();
  };

  const line = flushFailed ? NOT_RELOADED : saveError;
  return (
    <div className="view-error" role="alert">
      <h2>This view could not load</h2>
      <p>
        Oxle may have updated while this view was open. Reload the view to continue; pending changes will be saved
        first.
      </p>
      {line && <p className="view-error-save">{line}</p>}
      <button type="button" className="oxle-button oxle-button-primary" disabled={saving} onClick={reload}>
        {saving ? 'Saving changes…' : 'Reload Oxle view'}
      </button>
    </div>
  );
}
