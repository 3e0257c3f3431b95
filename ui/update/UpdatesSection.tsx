import { offersUpdate, useUpdateStore } from './updateStore';
import './update.css';

/**
 * The Updates section of the About page in the settings: the automatic-check setting and one
 * button to the dialog. Shown only where this copy updates itself.
 */
export function UpdatesSection() {
  const supported = useUpdateStore((s) => s.supported);
  const automatic = useUpdateStore((s) => s.automatic);
  const status = useUpdateStore((s) => s.status);
  if (!supported) return null;
  const { setAutomatic, setOpen, check } = useUpdateStore.getState();
  const viewing = offersUpdate(status);
  return (
    <section className="oxle-update-settings" aria-labelledby="oxle-update-settings-title">
      <h3 id="oxle-update-settings-title">Updates</h3>
      <label className="oxle-update-settings-automatic">
        <input type="checkbox" checked={automatic} onChange={(event) => setAutomatic(event.target.checked)} />
        <span>Check automatically</span>
      </label>
      <button
        type="button"
        className="oxle-button oxle-update-settings-action"
        onClick={() => (viewing ? setOpen(true) : void check(true))}
      >
        {viewing ? 'View update' : 'Check for updates'}
      </button>
    </section>
  );
}
