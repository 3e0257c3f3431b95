// Settings changed in the page reach the real configuration folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { clickButton, eventually, root, sleep, startOxle, tempHome } from './harness.mjs';

/** The text of the checked state of the check box labelled `label`, or null when absent. */
const checkbox = (label) => {
  const box = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === label)?.querySelector('input[type="checkbox"]');
  return box ? String(box.checked) : null;
};
const clickCheckbox = (label) => {
  const box = [...document.querySelectorAll('label')].find((l) => l.textContent.trim() === label)?.querySelector('input[type="checkbox"]');
  if (!box) return false;
  box.click();
  return true;
};

test('a theme picked in the menu is written to settings.json', async () => {
  const app = await startOxle();
  try {
    const file = path.join(app.home.configDir, 'settings.json');
    await app.waitFor(() => !!document.querySelector('.app-menu-button'), { what: 'the application menu' });
    await app.run(() => document.querySelector('.app-menu-button').click());
    await app.waitFor(() => [...document.querySelectorAll('.app-menu-theme')].some((b) => b.textContent.trim() === 'Dark'), { what: 'the theme buttons' });
    await app.run(() => [...document.querySelectorAll('.app-menu-theme')].find((b) => b.textContent.trim() === 'Dark').click());
    await eventually(() => existsSync(file), { what: 'settings.json' });
    await eventually(() => JSON.parse(readFileSync(file, 'utf8')).theme === 'dark', { what: 'the dark theme on disk' });
    const text = readFileSync(file, 'utf8');
    assert.equal(JSON.parse(text).schemaVersion, 3);
    assert.ok(text.startsWith('{\n  "schemaVersion": 3'), 'two-space indent, schema version first');
  } finally {
    await app.stop();
  }
});

test('the Settings page writes a general setting, shows the update row of a per-user install and resets to the welcome page', async () => {
  // Only a per-user install updates itself, so only there does the About section show updates.
  const work = mkdtempSync(path.join(tmpdir(), 'oxle-settings-'));
  const home = tempHome();
  let app = null;
  try {
    const folder = path.join(work, 'oxle');
    execFileSync('cmake', ['--install', path.join(root, 'build/e2e'), '--component', 'peruser', '--prefix', folder], { stdio: 'ignore' });
    execFileSync(path.join(folder, 'install.sh'), ['--no-polkit'], { env: home.env, stdio: 'ignore' });
    app = await startOxle({ binary: path.join(home.home, '.local/lib/app.velmoran.oxle/current/oxle'), home });
    const file = path.join(home.configDir, 'settings.json');

    await app.waitFor(clickButton, { what: 'the application menu', timeout: 15000 }, 'Oxle menu');
    await app.waitFor(clickButton, { what: 'the Settings entry' }, 'Settings');
    await app.waitFor(() => location.pathname === '/settings' && document.querySelector('h1')?.textContent === 'General', { what: 'the General section' });
    assert.equal(await app.run(checkbox, 'Confirm on Exit'), 'true');
    assert.ok(await app.run(clickCheckbox, 'Confirm on Exit'));
    await eventually(() => existsSync(file) && JSON.parse(readFileSync(file, 'utf8')).confirmExit === false, { what: 'confirmExit on disk' });
    await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await app.screenshot('settings-general.png');

    await app.waitFor(clickButton, { what: 'the About entry' }, 'About');
    await app.waitFor(() => document.querySelector('h1')?.textContent === 'About', { what: 'the About section' });
    const version = await app.invoke('plugin:app|version');
    await app.waitFor((v) => document.querySelector('.settings-about-version')?.textContent === `Version ${v}`, { what: 'the version' }, version);
    await app.waitFor(() => document.querySelector('#oxle-update-settings-title')?.textContent === 'Updates', { what: 'the updates section' });
    assert.equal(await app.run(checkbox, 'Check automatically'), 'false');
    assert.ok(await app.run(() => [...document.querySelectorAll('button.oxle-update-settings-action')].some((b) => b.textContent === 'Check for updates')));
    await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await app.screenshot('settings-about.png');

    // The reset deletes the settings and loads the interface afresh on the welcome page.
    await app.waitFor(clickButton, { what: 'the General entry' }, 'General');
    await app.waitFor(clickButton, { what: 'the reset button' }, 'Reset Application & Onboarding');
    await app.waitFor(clickButton, { what: 'the confirmation' }, 'Reset');
    await app.waitFor(() => location.pathname === '/onboarding' && document.body.textContent.includes('Welcome to Oxle'), {
      what: 'the welcome page',
      timeout: 15000,
    });
    await sleep(500);
    assert.equal(existsSync(file), false, 'settings.json stays deleted');
  } finally {
    await app?.stop();
    home.remove();
    rmSync(work, { recursive: true, force: true });
  }
});
