import { installFakeVault, item } from './fakeVault';
import { resetSaveQueueForTests } from '../persistence/saveQueue';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { installVaultLockTriggers } from './lockTriggers';
import { resetVaultForTests, useVaultStore } from './vaultStore';

let host: FakeHost;
let stop: () => void;
const locked = () => useVaultStore.getState().isLocked;

beforeEach(async () => {
  resetSaveQueueForTests();
  resetVaultForTests();
  host = installFakeHost();
  installFakeVault(host, JSON.stringify([item()]));
  await useVaultStore.getState().unlock();
  expect(locked()).toBe(false);
  vi.useFakeTimers();
  stop = installVaultLockTriggers();
});

afterEach(() => {
  stop();
  vi.useRealTimers();
});

it('five minutes without a pointer or key press lock within ten more seconds; any press restarts the count', async () => {
  await vi.advanceTimersByTimeAsync(200_000);
  window.dispatchEvent(new KeyboardEvent('keydown'));
  await vi.advanceTimersByTimeAsync(290_000);
  document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
  await vi.advanceTimersByTimeAsync(299_000);
  expect(locked()).toBe(false);
  await vi.advanceTimersByTimeAsync(11_000);
  expect(locked()).toBe(true);
});

it('losing the focus locks an open vault at once, and a locked one is left alone', async () => {
  window.dispatchEvent(new Event('blur'));
  expect(locked()).toBe(true);
  await vi.waitFor(() => expect(host.callsOf('vault_lock')).toHaveLength(1));
  window.dispatchEvent(new Event('blur'));
  await vi.advanceTimersByTimeAsync(600_000);
  expect(host.callsOf('vault_lock')).toHaveLength(1);
});
