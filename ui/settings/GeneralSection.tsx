// The General section of the settings: appearance, start-up, the server display name, the
// modules, window behaviour, the data folder and the reset.
import { FolderOpen, RotateCcw } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { invoke } from '../bridge';
import { getSystemInfo } from '../media/mediaServerApi';
import {
  resetSettings,
  useSettingsStore,
  type DefaultModule,
  type ResetFailure,
  type Theme,
  type ToolIconTheme,
  type WindowMaterial,
} from '../persistence/settingsStore';
import { ConfirmDialog } from '../shell/ConfirmDialog';
import { Dropdown, Field, SettingsCheck, SettingsSection, type DropdownOption } from '../shell/SettingsFields';
import { interfaceReload } from './reload';

export const MATERIAL_OPTIONS: readonly DropdownOption<WindowMaterial>[] = [
  { value: 'acrylic', label: 'Acrylic — frosted transparency' },
  { value: 'mica', label: 'Mica — wallpaper tint' },
  { value: 'solid', label: 'Solid — opaque surface' },
];

// The stored value keeps its name; the label names the style, not the user's system.
export const ICON_THEME_OPTIONS: readonly DropdownOption<ToolIconTheme>[] = [
  { value: 'phosphor', label: 'Lucide — duotone line icons' },
  { value: 'windows-fluent', label: 'Fluent — preview' },
  { value: 'custom', label: 'Current icon pack / custom icons' },
];

export const THEME_OPTIONS: readonly DropdownOption<Theme>[] = [
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
  { value: 'system', label: 'Use System Setting' },
];

export const DEFAULT_MODULE_OPTIONS: readonly DropdownOption<DefaultModule>[] = [
  { value: 'last-used', label: 'Last Used Module' },
  { value: 'jellyfin', label: 'Media · local and server' },
  { value: 'worktools', label: 'Tools' },
];

// Mica has no counterpart on Linux; the hint says so in place of the Windows 11 requirement.
export const MATERIAL_HINT = 'Applies immediately. Mica is not available on Linux; unavailable effects fall back to Solid.';

/** What the page says when a reset did not delete every store. */
export function resetFailureText(failures: readonly ResetFailure[]): string {
  const names = failures.map(({ store, error }) => (error === null ? store : `${store} (${error})`));
  let text = `Reset did not finish. These settings were not deleted: ${names.join(', ')}.`;
  if (failures.some((failure) => failure.error === null)) {
    text +=
      ' Another change could not be saved, and Oxle deletes nothing while a save is failing. Resolve the save error first, then try Reset again.';
  }
  if (failures.some((failure) => failure.error !== null)) {
    text += " Check that Oxle's configuration folder can be written to, then try Reset again.";
  }
  return text;
}

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <SettingsSection title={title}>
      <div className="settings-grid">{children}</div>
    </SettingsSection>
  );
}

// The server's own name becomes the display name; a failure is only logged.
async function takeServerName(): Promise<void> {
  const { serverUrl, accessToken, setAppName } = useSettingsStore.getState();
  try {
    const info = await getSystemInfo(serverUrl, accessToken);
    if (typeof info?.ServerName === 'string' && info.ServerName !== '') setAppName(info.ServerName);
  } catch (error) {
    console.warn('The media server did not give its name:', error instanceof Error ? error.message : String(error));
  }
}

function DataSection() {
  const [openError, setOpenError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [resetting, setResetting] = useState(false);
  const [resetError, setResetError] = useState<string | null>(null);

  const openFolder = async () => {
    setOpenError(null);
    try {
      await invoke('open_workspace_folder');
    } catch (error) {
      setOpenError(String(error));
    }
  };

  const reset = async () => {
    setConfirming(false);
    setResetting(true);
    setResetError(null);
    const outcome = await resetSettings();
    if (outcome.reset) {
      interfaceReload.toOnboarding();
      return;
    }
    setResetting(false);
    setResetError(resetFailureText(outcome.failures));
  };

  return (
    <Group title="Data & Synchronization">
      <div className="settings-field">
        <span className="settings-label">Oxle Data</span>
        <div>
          <button type="button" className="oxle-button" onClick={() => void openFolder()}>
            <FolderOpen size={16} aria-hidden /> Open Oxle Data Folder
          </button>
        </div>
        <div className="settings-hint">Oxle manages this local workspace. Use Open Notes Folder in Tools to browse your notes.</div>
        {openError !== null && (
          <div className="settings-error" role="alert">
            {openError}
          </div>
        )}
      </div>
      <hr className="settings-separator" />
      <div className="settings-field">
        <span className="settings-label">Experimental / Debug</span>
        <div>
          <button type="button" className="oxle-button settings-reset" disabled={resetting} onClick={() => setConfirming(true)}>
            <RotateCcw size={16} aria-hidden /> Reset Application & Onboarding
          </button>
        </div>
        {resetError !== null && (
          <div className="settings-error" role="alert">
            {resetError}
          </div>
        )}
      </div>
      <ConfirmDialog
        isOpen={confirming}
        type="error"
        title="Reset Oxle"
        message="This will clear Oxle settings and return to onboarding. Oxle-managed data remains on disk."
        confirmText="Reset"
        cancelText="Cancel"
        onConfirm={() => void reset()}
        onCancel={() => setConfirming(false)}
      />
    </Group>
  );
}

export function GeneralSection() {
  const s = useSettingsStore();

  return (
    <div className="settings-stack">
      <Group title="Appearance">
        <Field
          label="Window material"
          hint={
            <>
              {MATERIAL_HINT}
              {s.windowMaterialError !== null && (
                <span className="settings-status" role="status">
                  {s.windowMaterialError}
                </span>
              )}
            </>
          }
        >
          {() => <Dropdown label="Window material" value={s.windowMaterial} options={MATERIAL_OPTIONS} onChange={s.setWindowMaterial} />}
        </Field>
        <Field label="Roster icon theme" hint="Applies to Tools and Settings rosters. Icons inside tools remain unchanged.">
          {() => <Dropdown label="Roster icon theme" value={s.toolIconTheme} options={ICON_THEME_OPTIONS} onChange={s.setToolIconTheme} />}
        </Field>
        <Field label="Theme">{() => <Dropdown label="Theme" value={s.theme} options={THEME_OPTIONS} onChange={s.setTheme} />}</Field>
      </Group>

      <Group title="Startup">
        <Field label="Default Module" hint="Choose a fixed home module or reopen the last module you were using.">
          {() => (
            <Dropdown label="Default Module" value={s.defaultModule} options={DEFAULT_MODULE_OPTIONS} onChange={s.setDefaultModule} />
          )}
        </Field>
      </Group>

      <Group title="Media Server">
        <Field label="Server Display Name" hint="This name appears beside Oxle in the Media Center footer.">
          {(id) => (
            <div className="settings-inline">
              <input
                id={id}
                className="oxle-control settings-input"
                type="text"
                placeholder="Oxle"
                value={s.appName}
                onChange={(event) => s.setAppName(event.target.value)}
              />
              <button
                type="button"
                className="oxle-button"
                disabled={s.serverUrl.trim() === ''}
                onClick={() => void takeServerName()}
              >
                Use Server Name
              </button>
            </div>
          )}
        </Field>
      </Group>

      <Group title="Modules">
        <SettingsCheck
          label="Media · local audio, video and servers"
          checked={s.enabledModules.includes('jellyfin')}
          onChange={() => s.toggleModule('jellyfin')}
        />
        <SettingsCheck label="Tools" checked={s.enabledModules.includes('worktools')} onChange={() => s.toggleModule('worktools')} />
      </Group>

      <Group title="Window & System">
        <SettingsCheck label="Confirm on Exit" checked={s.confirmExit} onChange={s.setConfirmExit} />
        <SettingsCheck label='Auto-Dismiss "App" on Launch' checked={s.autoDismissApp} onChange={s.setAutoDismissApp} />
        <SettingsCheck label="Restore on Monitor Under Cursor" checked={s.restoreToCursorMonitor} onChange={s.setRestoreToCursorMonitor} />
        <SettingsCheck label="Draggable Footer (Requires Restart)" checked={s.draggableFooter} onChange={s.setDraggableFooter} />
      </Group>

      <DataSection />
    </div>
  );
}
