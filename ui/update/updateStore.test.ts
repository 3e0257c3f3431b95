import { enqueueSave } from '../persistence/saveQueue';
import { setUpUpdateHost, type UpdateHost } from './testUpdates';
import {
  AUTOMATIC_CHECKS_KEY,
  CHECK_FAILED,
  DOWNLOAD_FAILED,
  INSTALL_FAILED,
  LAST_CHECK_KEY,
  SAVE_FAILED,
  useUpdateStore,
} from './updateStore';

let u: UpdateHost;
const store = () => useUpdateStore.getState();
const commands = () => u.host.calls.map((c) => c.cmd);

async function ready() {
  await store().initialize();
}

beforeEach(() => {
  u = setUpUpdateHost();
});

describe('initialize', () => {
  it('reads support, version and the setting together; only "true" turns checks on', async () => {
    for (const [stored, automatic] of [['true', true], ['TRUE', false], [null, false]] as const) {
      if (stored === null) window.localStorage.removeItem(AUTOMATIC_CHECKS_KEY);
      else window.localStorage.setItem(AUTOMATIC_CHECKS_KEY, stored);
      await ready();
      expect(store()).toMatchObject({ supported: true, currentVersion: '0.5.0', automatic });
    }
  });

  it('a failing query hides the interface or the version', async () => {
    u.host.failAlways('oxle_updates_supported', 'boom').failAlways('plugin:app|version', 'boom');
    await ready();
    expect(store()).toMatchObject({ supported: false, currentVersion: '' });
    await store().check(true);
    expect(commands()).not.toContain('check_oxle_update');
  });
});

describe('check', () => {
  beforeEach(ready);

  it('finds a release, keeps the time of the check, and names an up-to-date copy only on request', async () => {
    await store().check(true);
    expect(store()).toMatchObject({ open: true, status: 'available', candidate: u.release, error: null });
    const stamp = Number(window.localStorage.getItem(LAST_CHECK_KEY));
    expect(Math.abs(stamp - Date.now())).toBeLessThan(5000);

    u.release = null;
    useUpdateStore.setState({ status: 'idle', candidate: null });
    await store().check(true);
    expect(store().status).toBe('current');
    store().setAutomatic(true);
    await store().check(false);
    expect(store().status).toBe('idle');
  });

  it('a failure keeps the earlier candidate and the time; only a manual one says so', async () => {
    window.localStorage.setItem(LAST_CHECK_KEY, '42');
    store().setAutomatic(true);
    u.host.fail('check_oxle_update', 'network down');
    await store().check(false);
    expect(store()).toMatchObject({ status: 'idle', error: null, open: false });

    await store().check(false);
    u.host.fail('check_oxle_update', 'network down');
    await store().check(true);
    expect(store()).toMatchObject({ status: 'available', candidate: u.release, error: CHECK_FAILED });
    await store().check(true);
    expect(store().error).toBeNull();
    window.localStorage.setItem(LAST_CHECK_KEY, '42');
    u.host.fail('check_oxle_update', 'network down');
    await store().check(true);
    expect(window.localStorage.getItem(LAST_CHECK_KEY)).toBe('42');
  });

  it('runs only when allowed and never over another flow; a manual one still opens the dialog', async () => {
    await store().check(false);
    expect(commands()).not.toContain('check_oxle_update');
    for (const status of ['checking', 'downloading', 'ready', 'installing'] as const) {
      useUpdateStore.setState({ status, open: false });
      await store().check(true);
      expect(store()).toMatchObject({ status, open: true });
    }
    expect(commands()).not.toContain('check_oxle_update');
  });
});

describe('download and install', () => {
  beforeEach(async () => {
    await ready();
    await store().check(true);
  });

  it('turns progress messages into a percentage, or none when the size is unknown', async () => {
    const seen: (number | null)[] = [];
    const stop = useUpdateStore.subscribe((s) => s.status === 'downloading' && seen.push(s.progress));
    u.progress = [
      { received: 10, total: 0 },
      { received: 333, total: 1000 },
      { received: 1000, total: 1000 },
      { received: 1200, total: 1000 },
      { received: 5, total: null },
    ];
    await store().download();
    stop();
    expect(seen).toEqual([null, null, 33, 100, 100, null]);
    expect(store()).toMatchObject({ status: 'ready', progress: 100 });
    expect(u.host.callsOf('download_oxle_update')[0].args.version).toBe('0.6.0');
  });

  it('ignores messages once the download is over, and a failure returns to the offer', async () => {
    u.holdDownload = true;
    const downloading = store().download();
    await vi.waitFor(() => expect(u.finishDownload).not.toBeNull());
    u.finishDownload!();
    await downloading;
    const id = (u.host.callsOf('download_oxle_update')[0].args.onProgress as { __oxleChannel: number }).__oxleChannel;
    u.host.channelMessage(id, 0, { received: 1, total: 2 });
    expect(store().progress).toBe(100);

    useUpdateStore.setState({ status: 'available' });
    u.holdDownload = false;
    u.host.fail('download_oxle_update', 'signature');
    await store().download();
    expect(store()).toMatchObject({ status: 'available', error: DOWNLOAD_FAILED });
  });

  it('installs only after every save is written, and stays usable when that or the install fails', async () => {
    await store().download();
    let releaseSave: (() => void) | null = null;
    void enqueueSave('settings.json', () => new Promise<void>((resolve) => (releaseSave = resolve)));
    await vi.waitFor(() => expect(releaseSave).not.toBeNull());
    const installing = store().install();
    expect(store().status).toBe('installing');
    store().setOpen(false);
    expect(store().open).toBe(true);
    await Promise.resolve();
    expect(commands()).not.toContain('install_oxle_update');
    releaseSave!();
    await installing;
    expect(u.host.callsOf('install_oxle_update')[0].args).toEqual({ version: '0.6.0' });
    expect(store().status).toBe('installing');

    useUpdateStore.setState({ status: 'ready' });
    u.host.fail('install_oxle_update', 'no');
    await store().install();
    expect(store()).toMatchObject({ status: 'ready', error: INSTALL_FAILED });

    void enqueueSave('settings.json', () => Promise.reject(new Error('disk full'))).catch(() => {});
    await store().install();
    expect(store()).toMatchObject({ status: 'ready', error: SAVE_FAILED });
    expect(u.host.callsOf('install_oxle_update')).toHaveLength(2);
  });
});
