// The Vault in the real program: the unlock goes through the verifier double of the automation
// build, held "open" until the test releases it, so the window can be looked at meanwhile (not
// kept above, not minimised when the focus moves to another window, focused again afterwards).
// An item added in the page reaches the encrypted file; focus elsewhere locks the vault, clears
// a copied secret from the clipboard, and no secret is left in clear anywhere under the home.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { clickButton, eventually, findWindow, iconic, otherWindow, root, sleep, startOxle, tempHome, typeInto, xdotool, xprop } from './harness.mjs';

const above = (id) => xprop(id, '_NET_WM_STATE').includes('_NET_WM_STATE_ABOVE');
const active = () => {
  try {
    return xdotool('getactivewindow');
  } catch {
    return '';
  }
};

// Every file under `dir` whose bytes hold `text` in UTF-8 or UTF-16.
function filesHolding(dir, text, skip) {
  const needles = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  const found = [];
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = path.join(d, name);
      let st;
      try {
        st = statSync(p);
      } catch {
        continue;
      }
      if (st.isDirectory()) walk(p);
      else if (st.isFile() && p !== skip && needles.some((n) => readFileSync(p).includes(n))) found.push(p);
    }
  };
  walk(dir);
  return found;
}

const clipboardText = () => navigator.clipboard.readText();

test('unlock through the verifier, add an item, lock on focus loss, leave no secret in clear', async () => {
  const home = tempHome();
  // The home is looked through after the program has ended, then removed here.
  const removeHome = home.remove;
  home.remove = () => {};
  const release = path.join(home.home, 'release-prompt');
  home.env.OXLE_TEST_USER_VERIFIER = 'granted';
  home.env.OXLE_TEST_USER_VERIFIER_HOLD = release;
  const secret = `e2e-${randomBytes(8).toString('hex')}`;
  const app = await startOxle({ home });
  const other = otherWindow('oxle-e2e-prompt', 'a prompt');
  try {
    const id = await findWindow('^Oxle$');
    // The other window took the focus when it appeared; the test starts from Oxle in front.
    const promptId = await other.id();
    xdotool('windowactivate', '--sync', id);
    await eventually(() => !iconic(id) && active() === id, { what: 'Oxle in front' });
    await app.open('/worktools/vault');
    await app.waitFor(() => document.body.textContent.includes('Vault is locked'), { what: 'the locked card', timeout: 15000 });
    await eventually(() => above(id), { what: 'always on top' });
    await app.waitFor(clickButton, { what: 'Unlock Vault' }, 'Unlock Vault');

    // The prompt is open: the window is an ordinary one, and the focus moving to the prompt
    // neither minimises it nor locks anything.
    await eventually(() => !above(id), { what: 'stay-on-top dropped' });
    xdotool('windowactivate', '--sync', promptId);
    await sleep(600);
    assert.equal(iconic(id), false);
    writeFileSync(release, '');

    await app.waitFor(() => document.body.textContent.includes('No secrets saved yet'), { what: 'the empty vault', timeout: 15000 });
    await eventually(() => above(id) && active() === id, { what: 'on top and focused again' });

    await app.waitFor(clickButton, { what: 'New secret' }, 'New secret');
    await app.waitFor(typeInto, { what: 'the title' }, 'input[aria-label="Title"]', 'E2E Mail');
    await app.run(typeInto, 'input[aria-label="Username (Optional)"]', 'ada');
    await app.run(typeInto, 'textarea[aria-label^="Secret Value"]', secret);
    await app.run(clickButton, 'Save Item');
    await app.waitFor(() => document.querySelector('input[aria-label="Item Name"]')?.value === 'E2E Mail', { what: 'the new item' });

    const file = path.join(home.configDir, 'data', 'vault', 'vault.json');
    await eventually(() => existsSync(file) && readFileSync(file, 'utf8').length > 20, { what: 'vault.json' });
    assert.match(readFileSync(file, 'utf8'), /^OXLE_VAULT_V2:[A-Za-z0-9+/]+=*$/);

    await app.run(clickButton, 'Copy');
    await app.waitFor((s) => navigator.clipboard.readText().then((t) => t === s), { what: 'the copied secret' }, secret);

    // Focus elsewhere: the vault locks (and auto-dismiss minimises the window).
    xdotool('windowactivate', '--sync', promptId);
    await app.waitFor(() => document.body.textContent.includes('Vault is locked'), { what: 'the lock on blur' });
    xdotool('windowactivate', '--sync', id);
    await eventually(() => !iconic(id), { what: 'the window back' });
    assert.equal(await app.run(clipboardText), '');
    assert.equal(await app.invoke('vault_read').catch((e) => e.message), 'Vault authentication required');
    assert.equal(await app.run((s) => document.documentElement.outerHTML.includes(s), secret), false);

    // Unlocking again reads the item back from the encrypted file.
    await app.waitFor(clickButton, { what: 'Unlock Vault' }, 'Unlock Vault');
    await app.waitFor(() => document.body.textContent.includes('E2E Mail'), { what: 'the item read back', timeout: 15000 });
    xdotool('windowactivate', '--sync', promptId);
    await app.waitFor(() => document.body.textContent.includes('Vault is locked'), { what: 'the second lock' });
  } finally {
    other.kill();
    await app.stop().catch(() => {});
  }
  // Nothing in clear: the configuration folder, the web engine's data and cache folders.
  try {
    assert.deepEqual(filesHolding(home.home, secret, path.join(home.home, 'webdriver.log')), []);
  } finally {
    removeHome();
  }
});

test('the shipped build has no verifier double: its unlock always asks polkit', () => {
  const shipped = readFileSync(process.env.OXLE_BIN ?? path.join(root, 'build/default/oxle'));
  const automation = readFileSync(process.env.OXLE_E2E_BIN ?? path.join(root, 'build/e2e/oxle'));
  assert.ok(automation.includes('OXLE_TEST_USER_VERIFIER'), 'the automation build reads the double\'s switch');
  assert.equal(shipped.includes('OXLE_TEST_USER_VERIFIER'), false);
  assert.ok(shipped.includes('app.velmoran.oxle.unlock-vault'));
});
