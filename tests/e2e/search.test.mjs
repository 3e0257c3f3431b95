// The global search in the real program: "Search all" finds a note in the managed notes folder
// and a photo in the Music folder through the back end's file search, and each result opens its
// page at that item.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { clickButton, eventually, root, startOxle, tempHome, typeInto } from './harness.mjs';

// Page helpers (run inside the page).
const resultsOf = (group) => {
  const region = [...document.querySelectorAll('section.search-group')].find((s) => s.querySelector('h2')?.textContent === group);
  return region ? [...region.querySelectorAll('a')].map((a) => ({ title: a.querySelector('.search-result-title').textContent, href: a.getAttribute('href') })) : null;
};
const openResult = (group, title) => {
  const region = [...document.querySelectorAll('section.search-group')].find((s) => s.querySelector('h2')?.textContent === group);
  const link = region && [...region.querySelectorAll('a')].find((a) => a.querySelector('.search-result-title').textContent === title);
  if (!link) return false;
  link.click();
  return true;
};

function searchHome() {
  const home = tempHome({ userDirs: { MUSIC: 'Music' } });
  const live = path.join(home.home, 'Music', 'Rock', 'Live');
  mkdirSync(live, { recursive: true });
  copyFileSync(path.join(root, 'ui/public/logo.png'), path.join(live, 'stage photo.png'));
  const plans = path.join(home.configDir, 'data', 'notes', 'Plans');
  mkdirSync(plans, { recursive: true });
  writeFileSync(path.join(plans, 'stage plan.md'), '# Stage plan\n\nRehearse on Friday.\n');
  return home;
}

test('search all finds a note and a media file, and opens each from its result', async () => {
  const app = await startOxle({ home: searchHome() });
  try {
    await app.waitFor(() => location.pathname.startsWith('/worktools'), { what: 'the start page', timeout: 15000 });
    // The start page may still change its route (which empties the filter) after it first shows:
    // type again until "Search all" takes the text.
    await eventually(async () => {
      await app.run(typeInto, 'input[aria-label="Search"]', 'stage');
      return app.run(clickButton, 'Search all');
    }, { what: 'Search all', timeout: 15000 });
    await app.waitFor(() => location.pathname === '/search', { what: 'the search page' });

    const notes = await app.waitFor(resultsOf, { what: 'the note result' }, 'Notes');
    assert.deepEqual(notes, [{ title: 'stage plan.md', href: '/worktools/notes' }]);
    const media = await app.waitFor(resultsOf, { what: 'the media result' }, 'Local Media');
    assert.equal(media.length, 1);
    assert.equal(media[0].title, 'stage photo.png');
    assert.match(media[0].href, /^\/browse\/Music\?root=[^&]+&path=Rock%2FLive&q=stage\+photo\.png&item=Rock%2FLive%2Fstage\+photo\.png$/);
    await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await app.screenshot('global-search.png');

    // The note opens in the notes tool, in its preview.
    assert.ok(await app.run(openResult, 'Notes', 'stage plan.md'));
    await app.waitFor(() => location.pathname === '/worktools/notes', { what: 'the notes tool' });
    await app.waitFor(() => document.querySelector('.markdown-preview h1')?.textContent === 'Stage plan', { what: 'the note', timeout: 15000 });

    // Back to the results, and on to the photo's folder with its row marked.
    await app.run(() => history.back());
    await app.waitFor(resultsOf, { what: 'the results again' }, 'Local Media');
    assert.ok(await app.run(openResult, 'Local Media', 'stage photo.png'));
    await app.waitFor(() => location.pathname === '/browse/Music', { what: 'the Music folder' });
    const marked = await app.waitFor(() => document.querySelector('li.media-row.activity-target .media-row-title')?.textContent, {
      what: 'the marked photo',
    });
    assert.equal(marked, 'stage photo.png');
    assert.equal(await app.run(() => new URLSearchParams(location.search).get('path')), 'Rock/Live');
  } finally {
    await app.stop();
  }
});
