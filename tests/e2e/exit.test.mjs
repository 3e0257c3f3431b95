// Closing the window never drops a pending save: the close request is taken by the page, which
// writes every pending save and only then ends the process.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { alive, clickButton, eventually, findWindow, startOxle, typeInto, xdotool } from './harness.mjs';

test('the close button ends the program only after the pending note save is written', async () => {
  const app = await startOxle();
  try {
    const notesDir = path.join(app.home.configDir, 'data', 'notes');
    await app.open('/worktools/notes');
    await app.waitFor(clickButton, { what: 'Continue', timeout: 15000 }, 'Continue');
    await app.waitFor(clickButton, { what: 'Finish setup' }, 'Finish setup');
    await app.waitFor(clickButton, { what: 'the create button' }, 'New note');
    await app.waitFor(typeInto, { what: 'the name field' }, 'input[name="name"]', 'pending');
    await app.run(() => document.querySelector('input[name="name"]').form.requestSubmit());
    const note = path.join(notesDir, 'pending.md');
    await eventually(() => existsSync(note), { what: 'pending.md on disk' });
    await app.waitFor(() => !!document.querySelector('textarea[aria-label="Note content"]'), { what: 'the editor' });

    const id = await findWindow('^Oxle$');
    const pid = Number(xdotool('getwindowpid', id));
    // Type, then close at once, well inside the autosave's delay.
    await app.run(typeInto, 'textarea[aria-label="Note content"]', 'written before the window closed\n');
    assert.notEqual(readFileSync(note, 'utf8'), 'written before the window closed\n', 'the save is still pending');
    xdotool('windowactivate', '--sync', id, 'key', '--clearmodifiers', 'alt+F4');

    await eventually(() => !alive(pid), { what: 'the program to end', timeout: 15000 });
    assert.equal(readFileSync(note, 'utf8'), 'written before the window closed\n');
  } finally {
    await app.stop();
  }
});
