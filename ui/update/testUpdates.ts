// A fake desktop host for the update interface: the support flag, the version, and the three
// update commands, whose answers tests change; a download sends the progress messages given.
import { resetSaveQueueForTests } from '../persistence/saveQueue';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { resetUpdateStoreForTests, type DownloadProgress, type UpdateInfo } from './updateStore';

export interface UpdateHost {
  host: FakeHost;
  release: UpdateInfo | null;
  progress: DownloadProgress[];
  /** Set to hold a download open; `finishDownload` then ends it once the download has begun. */
  holdDownload: boolean;
  finishDownload: (() => void) | null;
}

export function setUpUpdateHost({ supported = true } = {}): UpdateHost {
  resetSaveQueueForTests();
  resetUpdateStoreForTests();
  window.localStorage.clear();
  const state: UpdateHost = {
    host: installFakeHost(),
    release: { version: '0.6.0', notes: 'Faster start.\nFewer clicks.' },
    progress: [],
    holdDownload: false,
    finishDownload: null,
  };
  state.host
    .on('oxle_updates_supported', () => supported)
    .on('plugin:app|version', () => '0.5.0')
    .on('check_oxle_update', () => state.release)
    .on('download_oxle_update', (args) => {
      const id = (args.onProgress as { __oxleChannel: number }).__oxleChannel;
      state.progress.forEach((message, index) => state.host.channelMessage(id, index, message));
      if (!state.holdDownload) return null;
      return new Promise((resolve) => {
        state.finishDownload = () => resolve(null);
      });
    })
    .on('install_oxle_update', () => null);
  return state;
}
