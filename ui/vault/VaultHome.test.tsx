import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { AppRoot } from '../shell/AppRoot';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import { installFakeVault, item, type FakeVault } from './fakeVault';
import { OPEN_REFUSED } from './VaultHome';
import { resetVaultForTests } from './vaultStore';

let shell: ShellHost;
let vault: FakeVault;

const ITEMS = [
  item({ id: 'i1', title: 'Mail', currentInfo: 'pw-mail', username: 'ada', domain: 'mail.example', url: 'https://mail.example/login' }),
  item({ id: 'i2', title: 'Build server', category: 'Server', currentInfo: 'pw-server', username: '', domain: 'ci.internal' }),
  item({ id: 'i3', title: 'API token', category: 'Key', currentInfo: 'tok-123', username: 'bot', domain: '' }),
];

async function start(document: unknown[] | null = null) {
  shell = setUpShellHost('/worktools/vault');
  useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
  resetVaultForTests();
  vault = installFakeVault(shell.host, document === null ? null : JSON.stringify(document));
  render(<AppRoot />);
  await screen.findByRole('heading', { name: 'Vault is locked' });
}

async function unlock() {
  fireEvent.click(screen.getByRole('button', { name: 'Unlock Vault' }));
  await screen.findByRole('button', { name: 'Toggle item list' });
}

const filterField = () => screen.getByRole('textbox', { name: 'Filter Vault' }) as HTMLInputElement;
const listTitles = () =>
  within(screen.getByRole('list', { name: 'Vault items' }))
    .queryAllByRole('button')
    .map((b) => b.querySelector('.vault-list-title')!.textContent);
const secretField = () => screen.getByLabelText('Current Secret', { selector: 'input' }) as HTMLInputElement;
const stored = () => JSON.parse(vault.document ?? '[]');

it('starts locked with the filter disabled, and unlocks into an empty vault', async () => {
  await start();
  expect(screen.getByText('Use your login password or fingerprint to open your Vault.')).toBeTruthy();
  expect(filterField().disabled).toBe(true);
  expect(filterField().placeholder).toBe('Filter Vault…');
  expect(screen.queryByRole('button', { name: 'Search all' })).toBeNull();
  await unlock();
  expect(screen.getByText('No secrets saved yet')).toBeTruthy();
  expect(screen.getByText('Add a secret to store it in Vault.')).toBeTruthy();
  expect(screen.getByRole('region', { name: 'Vault getting started' }).textContent).toContain('Vault locks when Oxle loses focus.');
  expect(filterField().disabled).toBe(false);
  expect(screen.getByRole('button', { name: 'Toggle item list' }).title).toBe('Hide item list');
});

it('shows a failed unlock as the locked card’s alert', async () => {
  await start();
  vault.answer = { error: 'The system\'s authentication service (polkit) is not running, so the Vault cannot be unlocked.' };
  fireEvent.click(screen.getByRole('button', { name: 'Unlock Vault' }));
  expect((await screen.findByRole('alert')).textContent).toBe(
    "The system's authentication service (polkit) is not running, so the Vault cannot be unlocked.",
  );
});

it('Escape closes the add dialog without adding anything', async () => {
  await start();
  await unlock();
  fireEvent.click(screen.getByRole('button', { name: 'New secret' }));
  const title = within(screen.getByRole('dialog', { name: 'Add New Vault Item' })).getByRole('textbox', { name: 'Title' });
  fireEvent.change(title, { target: { value: 'Router' } });
  fireEvent.keyDown(title, { key: 'Escape' });
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(screen.getByText('No secrets saved yet')).toBeTruthy();
});

it('adds an item only with a title and a secret', async () => {
  await start();
  await unlock();
  const create = screen.getByRole('button', { name: 'New secret' });
  expect(create.title).toBe('New Secret');
  fireEvent.click(create);
  const dialog = screen.getByRole('dialog', { name: 'Add New Vault Item' });
  expect(within(dialog).getAllByRole('option').map((o) => o.textContent)).toEqual(['Login', 'Key / Token', 'Server', 'Other']);
  fireEvent.change(within(dialog).getByRole('textbox', { name: 'Title' }), { target: { value: 'Router' } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Save Item' }));
  expect(screen.getByRole('dialog', { name: 'Add New Vault Item' })).toBe(dialog);
  fireEvent.change(within(dialog).getByRole('combobox', { name: 'Category' }), { target: { value: 'Server' } });
  fireEvent.change(within(dialog).getByRole('textbox', { name: 'Domain / host (Optional)' }), { target: { value: '192.168.1.1' } });
  fireEvent.change(within(dialog).getByRole('textbox', { name: 'Secret Value (Password, Key...)' }), { target: { value: 'admin-pw' } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Save Item' }));
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(listTitles()).toEqual(['Router']);
  await waitFor(() => expect(stored()).toHaveLength(1));
  expect(stored()[0]).toMatchObject({ title: 'Router', category: 'Server', domain: '192.168.1.1', username: '', currentInfo: 'admin-pw', notes: '', isFavorite: false, history: [] });
});

it('reveals only the selected item, rotates a changed secret on blur and copies', async () => {
  await start(ITEMS);
  await unlock();
  expect(listTitles()).toEqual(['API token', 'Build server', 'Mail']);
  expect(screen.getByText('Select an item')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: /Mail/ }));
  expect(secretField().type).toBe('password');
  fireEvent.click(screen.getByRole('button', { name: 'Show' }));
  expect(secretField().type).toBe('text');
  fireEvent.click(screen.getByRole('button', { name: /Build server/ }));
  expect(secretField().type).toBe('password');
  expect(screen.getByText('No history yet.')).toBeTruthy();

  fireEvent.focus(secretField());
  fireEvent.blur(secretField());
  fireEvent.change(secretField(), { target: { value: 'pw-server-2' } });
  fireEvent.blur(secretField());
  expect(screen.getByRole('heading', { name: 'HISTORY (1)' })).toBeTruthy();
  expect(screen.getByText('pw-server')).toBeTruthy();
  await waitFor(() => expect(stored().find((i: { id: string }) => i.id === 'i2')).toMatchObject({ currentInfo: 'pw-server-2', history: [{ value: 'pw-server' }] }));

  fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
  await waitFor(() => expect(vault.clipboard.text).toBe('pw-server-2'));
  fireEvent.click(screen.getByRole('button', { name: 'Copy Domain' }));
  await waitFor(() => expect(vault.clipboard.text).toBe('ci.internal'));
});

it('opens only web addresses, with the shell itself', async () => {
  await start(ITEMS);
  await unlock();
  fireEvent.click(screen.getByRole('button', { name: /Mail/ }));
  fireEvent.click(screen.getByRole('button', { name: 'Open' }));
  await waitFor(() => expect(shell.host.callsOf('plugin:shell|open').map((c) => c.args)).toEqual([{ path: 'https://mail.example/login' }]));
  for (const address of ['javascript:alert(1)', 'mailto:ada@mail.example', 'file:///etc/passwd', 'mail.example']) {
    fireEvent.change(screen.getByRole('textbox', { name: 'URL' }), { target: { value: address } });
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    expect(screen.getByRole('alert').textContent).toBe(OPEN_REFUSED);
  }
  expect(shell.host.callsOf('plugin:shell|open')).toHaveLength(1);
});

it('filters by category chip and by the frame’s field', async () => {
  await start(ITEMS);
  await unlock();
  fireEvent.click(screen.getByRole('button', { name: 'Server' }));
  expect(listTitles()).toEqual(['Build server']);
  fireEvent.click(screen.getByRole('button', { name: 'All' }));
  fireEvent.change(filterField(), { target: { value: 'bot' } });
  expect(listTitles()).toEqual(['API token']);
  fireEvent.change(filterField(), { target: { value: 'nothing like it' } });
  expect(screen.getByText('No matching items')).toBeTruthy();
});

it('a lock leaves no secret in the page', async () => {
  await start(ITEMS);
  await unlock();
  fireEvent.click(screen.getByRole('button', { name: /Mail/ }));
  fireEvent.click(screen.getByRole('button', { name: 'Show' }));
  fireEvent.change(filterField(), { target: { value: 'ma' } });
  await act(async () => {
    window.dispatchEvent(new Event('blur'));
  });
  await screen.findByRole('heading', { name: 'Vault is locked' });
  const values = [...document.querySelectorAll('input, textarea')].map((f) => (f as HTMLInputElement).value);
  for (const secret of ['pw-mail', 'pw-server', 'tok-123', 'ada', 'Mail']) {
    expect(document.body.textContent).not.toContain(secret);
    expect(values).not.toContain(secret);
  }
  expect(filterField().value).toBe('');
  await waitFor(() => expect(shell.host.calls.at(-1)?.cmd).toBe('vault_lock'));
});
