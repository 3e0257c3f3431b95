// The Notes tool in the real program: a note created in the page lands in the managed notes
// folder; a change on disk under a draft shows the conflict, and the draft is saved as a copy
// beside the changed file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { clickButton, eventually, sleep, startOxle, typeInto } from './harness.mjs';

const PREVIEW = [
  '# Release plan',
  '',
  'Ship the **Notes** tool with *autosave*; see [the details](details.md) and the [changelog](https://example.com/changes).',
  '',
  '## Goals',
  '- Conflict-safe saves',
  '- Drafts kept as copies',
  '',
  '```ts',
  "const note = await invoke('notes_read', { relativePath: 'plan.md' });",
  '```',
  '',
].join('\n');

test('create a note, meet a conflict and keep the draft as a copy', async () => {
  const app = await startOxle();
  try {
    const notesDir = path.join(app.home.configDir, 'data', 'notes');
    await app.open('/worktools/notes');
    await app.waitFor(() => (document.querySelector('[aria-label="Use Notes root for new notes"]')?.title ?? '').endsWith('notes'), {
      what: 'the notes folder',
      timeout: 15000,
    });

    // A fresh home shows the setup card; keep the managed folder and finish.
    await app.waitFor(clickButton, { what: 'Continue' }, 'Continue');
    await app.waitFor(clickButton, { what: 'Finish setup' }, 'Finish setup');

    await app.waitFor(clickButton, { what: 'the create button' }, 'New note');
    await app.waitFor(typeInto, { what: 'the name field' }, 'input[name="name"]', 'ideas');
    await app.run(() => document.querySelector('input[name="name"]').form.requestSubmit());

    const note = path.join(notesDir, 'ideas.md');
    await eventually(() => existsSync(note), { what: 'ideas.md on disk' });
    assert.equal(readFileSync(note, 'utf8'), '# ideas\n\n');
    await app.waitFor(() => document.querySelector('textarea[aria-label="Note content"]')?.value === '# ideas\n\n', { what: 'the editor' });

    // The file changes outside while the user types: the autosave meets the conflict.
    writeFileSync(note, 'changed outside\n');
    await app.run(typeInto, 'textarea[aria-label="Note content"]', PREVIEW);
    const alert = await app.waitFor(() => document.querySelector('.notes-errors')?.textContent, { what: 'the conflict', timeout: 15000 });
    assert.match(alert, /NOTE_CONFLICT: This note changed outside Oxle\. Reload or save a copy\./);
    assert.equal(readFileSync(note, 'utf8'), 'changed outside\n');

    await app.waitFor(clickButton, { what: 'the draft copy button' }, 'Save draft as a copy');
    await app.waitFor(() => !document.querySelector('.notes-errors'), { what: 'the conflict to clear' });
    const copies = await eventually(() => {
      const found = readdirSync(notesDir).filter((name) => /^ideas - Oxle draft \d+\.md$/.test(name));
      return found.length > 0 && found;
    }, { what: 'the draft copy on disk' });
    assert.equal(copies.length, 1);
    assert.equal(readFileSync(path.join(notesDir, copies[0]), 'utf8'), PREVIEW);
    assert.equal(readFileSync(note, 'utf8'), 'changed outside\n');
    await app.waitFor((name) => [...document.querySelectorAll('.notes-row-name')].some((n) => n.textContent === name), { what: 'the copy in the tree' }, copies[0]);

    // The copy in the preview, for the record.
    await app.waitFor(clickButton, { what: 'Read Mode' }, 'Read Mode');
    await app.waitFor(() => document.querySelector('.markdown-preview h1')?.textContent === 'Release plan', { what: 'the preview' });
    // A link in the preview does not navigate the window.
    await app.run(() => document.querySelector('.markdown-preview a[href="details.md"]').click());
    await sleep(300);
    assert.equal(await app.run(() => location.pathname), '/worktools/notes');
    // The driver's screenshot shows the last painted frame; let the page paint first.
    await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await sleep(1000);
    await app.screenshot('notes.png');
  } finally {
    await app.stop();
  }
});
