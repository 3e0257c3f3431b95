// Settings changed in the page reach the real configuration folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { eventually, startOxle } from './harness.mjs';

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
