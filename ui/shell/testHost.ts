// Test set-up for the frame: a fake desktop host with in-memory stores, the window commands the
// frame calls, and fresh settings and save-queue state.
import { cleanup } from '@testing-library/react';
import { installFakeStorage, type FakeStorage } from '../persistence/fakeStorage';
import { resetSaveQueueForTests } from '../persistence/saveQueue';
import { useSettingsStore } from '../persistence/settingsStore';
import { installFakeHost, type FakeHost } from '../test/fakeHost';

export const CLOSE_REQUESTED = 'oxle://close-requested';

export interface ShellHost {
  host: FakeHost;
  storage: FakeStorage;
}

export function setUpShellHost(path = '/'): ShellHost {
  cleanup();
  resetSaveQueueForTests();
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
  window.history.replaceState(null, '', path);
  const host = installFakeHost({
    set_auto_dismiss: () => null,
    set_restore_to_cursor_monitor: () => null,
    'plugin:process|exit': () => null,
    'plugin:event|listen': () => null,
    'plugin:event|unlisten': () => null,
    'plugin:window|start_dragging': () => null,
    // The vault store locks the back end's session at start-up.
    vault_lock: () => null,
    set_window_material: ({ theme }) => theme === 'dark',
    get_windows_accent: () => {
      throw 'The desktop\'s accent colour is unavailable';
    },
  });
  const storage = installFakeStorage(host);
  return { host, storage };
}
