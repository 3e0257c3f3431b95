import { useEffect, useRef } from 'react';
import { isHost } from '../bridge';
import { startUpdateScheduler } from './scheduler';
import { useUpdateStore, type UpdateStatus } from './updateStore';
import './update.css';

export const STATUS_TEXT: Record<UpdateStatus, string> = {
  idle: 'Check for a newer version of Oxle.',
  checking: 'Checking for updates…',
  current: 'Oxle is up to date.',
  available: 'A new version is available.',
  downloading: 'Downloading and verifying…',
  ready: 'The verified update is ready to install.',
  installing: 'Saving changes and starting the installer…',
};

/**
 * The update dialog, mounted once by the frame. Inside the desktop host its first mount loads
 * the update state and starts the automatic checks, which stop when it unmounts.
 */
export function UpdateDialog() {
  const ref = useRef<HTMLDialogElement>(null);
  const { open, status, currentVersion, candidate, progress, error } = useUpdateStore();
  const { setOpen, check, download, install } = useUpdateStore.getState();

  useEffect(() => {
    if (!isHost()) return;
    void useUpdateStore.getState().initialize();
    return startUpdateScheduler();
  }, []);

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (open && !dialog.open) {
      if (typeof dialog.showModal === 'function') dialog.showModal();
      else dialog.setAttribute('open', '');
    } else if (!open && dialog.open) {
      if (typeof dialog.close === 'function') dialog.close();
      else dialog.removeAttribute('open');
    }
  }, [open]);

  const installing = status === 'installing';
  const showActions = status !== 'checking' && status !== 'downloading' && !installing;

  return (
    <dialog
      ref={ref}
      className="oxle-update-dialog"
      aria-labelledby="oxle-update-title"
      onCancel={(event) => {
        // Escape closes through the store, which keeps the dialog open while installing.
        event.preventDefault();
        setOpen(false);
      }}
    >
      <h2 id="oxle-update-title">Oxle updates</h2>
      {currentVersion && <p className="oxle-update-version">Installed version {currentVersion}</p>}
      <p className="oxle-update-status" role="status">
        {STATUS_TEXT[status]}
      </p>
      {candidate && (
        <section className="oxle-update-candidate">
          <h3>Version {candidate.version}</h3>
          {candidate.notes && <div className="oxle-update-notes">{candidate.notes}</div>}
        </section>
      )}
      {status === 'downloading' && (
        <progress className="oxle-update-progress" aria-label="Update download" max={100} value={progress ?? undefined} />
      )}
      {error && (
        <p className="oxle-update-error" role="alert">
          {error}
        </p>
      )}
      <div className="oxle-update-actions">
        <button type="button" className="oxle-button" disabled={installing} onClick={() => setOpen(false)}>
          Close
        </button>
        {showActions && status === 'available' && (
          <button type="button" className="oxle-button oxle-button-primary" onClick={() => void download()}>
            Download
          </button>
        )}
        {showActions && status === 'ready' && (
          <button type="button" className="oxle-button oxle-button-primary" onClick={() => void install()}>
            Install and restart
          </button>
        )}
        {showActions && !candidate && (
          <button type="button" className="oxle-button oxle-button-primary" onClick={() => void check(true)}>
            Check now
          </button>
        )}
      </div>
    </dialog>
  );
}
