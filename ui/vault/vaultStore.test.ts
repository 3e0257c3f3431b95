import { copyText } from './clipboard';
import { installFakeVault, item, openPrompt, type FakeVault } from './fakeVault';
import { flushAllSaves, enqueueSave, isSavePending, resetSaveQueueForTests } from '../persistence/saveQueue';
import { useSaveStatusStore } from '../persistence/saveStatusStore';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { resetVaultForTests, UNLOCK_REASON, useVaultStore, VAULT_CHANGE_DROPPED, visibleItems, type VaultItem } from './vaultStore';

let host: FakeHost;
let vault: FakeVault;
const store = () => useVaultStore.getState();
const written = () => host.callsOf('vault_write').map((c) => JSON.parse(String(c.args.content)));

function setUp(document: unknown[] | null = null) {
  resetSaveQueueForTests();
  resetVaultForTests();
  host = installFakeHost();
  vault = installFakeVault(host, document === null ? null : JSON.stringify(document));
}

beforeEach(() => setUp());

describe('unlock', () => {
  it('asks for verification, flushes, reads, and puts the items in place without writing them back', async () => {
    setUp([item()]);
    await expect(store().unlock()).resolves.toBe(true);
    expect(host.calls.map((c) => c.cmd)).toEqual(['verify_user_biometrics', 'vault_read']);
    expect(host.callsOf('verify_user_biometrics')[0].args).toEqual({ reason: UNLOCK_REASON });
    expect(store()).toMatchObject({ isLocked: false, error: null, items: [item()] });
    await flushAllSaves();
    expect(host.callsOf('vault_write')).toEqual([]);
  });

  it('a refused verification stays locked without a message', async () => {
    vault.answer = false;
    await expect(store().unlock()).resolves.toBe(false);
    expect(store()).toMatchObject({ isLocked: true, error: null });
    expect(host.callsOf('vault_read')).toEqual([]);
  });

  it('pressing twice quickly starts one verification', async () => {
    const prompt = openPrompt(vault);
    const first = store().unlock();
    await expect(store().unlock()).resolves.toBe(false);
    prompt.close();
    await expect(first).resolves.toBe(true);
    expect(host.callsOf('verify_user_biometrics')).toHaveLength(1);
  });

  it('a lock while the prompt is open wins: the items are never read or shown', async () => {
    setUp([item()]);
    const prompt = openPrompt(vault);
    const unlocking = store().unlock();
    await vi.waitFor(() => expect(host.callsOf('verify_user_biometrics')).toHaveLength(1));
    const seen: VaultItem[][] = [];
    const stop = useVaultStore.subscribe((s) => seen.push(s.items));
    await store().lock();
    prompt.close();
    await expect(unlocking).resolves.toBe(false);
    stop();
    // The back end's own generation check keeps its session closed; the page never reads.
    expect(host.calls.map((c) => c.cmd)).toEqual(['verify_user_biometrics', 'vault_lock']);
    expect(seen.every((items) => items.length === 0)).toBe(true);
    expect(store().isLocked).toBe(true);
  });

  it('waits for a pending lock before it asks again', async () => {
    await store().unlock();
    const order: string[] = [];
    host.on('vault_lock', async () => {
      await new Promise((r) => setTimeout(r, 20));
      order.push('vault_lock');
      vault.unlocked = false;
      return null;
    });
    host.on('verify_user_biometrics', () => {
      order.push('verify');
      vault.unlocked = true;
      return true;
    });
    void store().lock();
    await expect(store().unlock()).resolves.toBe(true);
    expect(order).toEqual(['vault_lock', 'verify']);
  });

  it.each([
    ['a verification error', () => (vault.answer = { error: 'No authentication agent is running to confirm it is you. Start your desktop\'s polkit agent and try again.' }),
      "No authentication agent is running to confirm it is you. Start your desktop's polkit agent and try again."],
    ['an unrecoverable vault', () => host.fail('vault_read', 'Cannot decrypt or recover Vault. Original files were preserved.'),
      'Cannot decrypt or recover Vault. Original files were preserved.'],
    ['another document that cannot be saved', () => void enqueueSave('todos/todos.json', () => Promise.reject('disk full')).catch(() => {}),
      'Some changes could not be saved. Oxle remains open.'],
  ])('%s is shown and the session is locked again', async (_name, arrange, message) => {
    arrange();
    await expect(store().unlock()).resolves.toBe(false);
    expect(store()).toMatchObject({ isLocked: true, error: message, items: [] });
    await vi.waitFor(() => expect(host.calls.at(-1)?.cmd).toBe('vault_lock'));
  });

  it('a document that does not parse is reported without its content', async () => {
    host.on('vault_read', () => '[{"currentInfo": hunter2}]');
    await expect(store().unlock()).resolves.toBe(false);
    expect(store().error).toBeTruthy();
    expect(store().error).not.toMatch(/hunter2/);
  });
});

describe('items', () => {
  beforeEach(async () => {
    setUp([item()]);
    await store().unlock();
  });

  it('adds first, merges updates, rotates into history and deletes, each change saved in order', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(2000);
    store().addItem({ title: 'Bank', category: 'Other', currentInfo: 'pin', username: '', domain: '', notes: '', isFavorite: false });
    const added = store().items[0];
    expect(added).toMatchObject({ title: 'Bank', history: [], updatedAt: 2000 });
    expect(added.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);

    vi.spyOn(Date, 'now').mockReturnValue(3000);
    store().updateItem('i1', { username: 'lovelace', url: 'https://mail.example' });
    vi.spyOn(Date, 'now').mockReturnValue(4000);
    store().rotateSecret('i1', 'pw-2');
    vi.spyOn(Date, 'now').mockReturnValue(5000);
    store().rotateSecret('i1', 'pw-3');
    const mail = store().items.find((i) => i.id === 'i1')!;
    expect(mail).toMatchObject({ currentInfo: 'pw-3', username: 'lovelace', url: 'https://mail.example', updatedAt: 5000 });
    expect(mail.history.map(({ value, createdAt }) => ({ value, createdAt }))).toEqual([
      { value: 'pw-2', createdAt: 4000 },
      { value: 'pw-1', createdAt: 3000 },
    ]);

    store().selectItem(added.id);
    store().deleteItem(added.id);
    expect(store().selectedItemId).toBeNull();
    await flushAllSaves();
    const saves = written();
    expect(saves.map((items) => items.length)).toEqual([2, 2, 2, 2, 1]);
    expect(saves.at(-1)).toEqual(store().items);
    expect(host.callsOf('vault_write')[0].args.content).toBe(JSON.stringify(saves[0]));
    vi.restoreAllMocks();
  });

  it('changes nothing while locked', async () => {
    await store().lock();
    store().addItem({ title: 'x', category: 'Login', currentInfo: 'y', username: '', domain: '', notes: '', isFavorite: false });
    store().updateItem('i1', { title: 'z' });
    store().rotateSecret('i1', 'w');
    store().deleteItem('i1');
    expect(store().items).toEqual([]);
    expect(host.callsOf('vault_write')).toEqual([]);
  });
});

describe('lock', () => {
  it('empties the store at once, then flushes the last change before it locks the back end', async () => {
    setUp([item()]);
    await store().unlock();
    store().selectItem('i1');
    store().setSearchQuery('mail');
    store().updateItem('i1', { notes: 'last words' });
    const locking = store().lock();
    expect(store()).toMatchObject({ isLocked: true, items: [], selectedItemId: null, searchQuery: '' });
    await locking;
    expect(host.calls.slice(-2).map((c) => c.cmd)).toEqual(['vault_write', 'vault_lock']);
    expect(JSON.parse(vault.document!)[0].notes).toBe('last words');
  });

  it('a vault save that keeps failing is dropped at lock, so unlocking and exiting still work', async () => {
    setUp([item()]);
    await store().unlock();
    host.failAlways('vault_write', 'No space left on device (os error 28)');
    store().updateItem('i1', { title: 'Renamed' });
    await vi.waitFor(() => expect(useSaveStatusStore.getState().error).toMatch(/vault\/vault\.json/));
    await store().lock();
    expect(store().error).toBe(VAULT_CHANGE_DROPPED);
    expect(isSavePending('vault/vault.json')).toBe(false);
    expect(useSaveStatusStore.getState().error).toBeNull();
    await expect(flushAllSaves()).resolves.toBeUndefined();
    host.recover('vault_write');
    await expect(store().unlock()).resolves.toBe(true);
    expect(store().items[0].title).toBe('Mail');
  });

  it('clears a copied secret from the clipboard, but not what the user copied since', async () => {
    setUp([item()]);
    await store().unlock();
    await copyText('pw-1', { secret: true });
    await store().lock();
    expect(vault.clipboard.text).toBe('');

    await store().unlock();
    await copyText('pw-1', { secret: true });
    vault.clipboard.text = 'something else';
    await store().lock();
    expect(vault.clipboard.text).toBe('something else');

    // A clipboard that cannot be read is cleared rather than left holding a secret.
    await store().unlock();
    await copyText('pw-1', { secret: true });
    vault.clipboard.readable = false;
    await store().lock();
    expect(vault.clipboard.text).toBe('');
  });

  it('initialize locks the store and the back end', async () => {
    await store().unlock();
    await store().initialize();
    expect(store().isLocked).toBe(true);
    expect(host.calls.at(-1)?.cmd).toBe('vault_lock');
  });
});

it('the list filters by category and by every term in title, username and domain, sorted by title', () => {
  const items = [
    item({ id: 'a', title: 'beta', username: 'ops', domain: 'db.internal', category: 'Server' }),
    item({ id: 'b', title: 'Alpha', username: '', domain: 'mail.example', category: 'Login' }),
    item({ id: 'c', title: 'gamma', username: 'ops', domain: '', category: 'Key' }),
  ] as VaultItem[];
  const ids = (category: Parameters<typeof visibleItems>[1], query: string) => visibleItems(items, category, query).map((i) => i.id);
  expect(ids('All', '')).toEqual(['b', 'a', 'c']);
  expect(ids('Server', '')).toEqual(['a']);
  expect(ids('All', 'OPS')).toEqual(['a', 'c']);
  expect(ids('All', 'ops internal')).toEqual(['a']);
  expect(ids('Key', 'internal')).toEqual([]);
});
