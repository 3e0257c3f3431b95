// The media library in the real program: the Music folder of a fresh home is browsed from the
// Media module, a photo opens in the gallery from the asset protocol, and a generated audio file
// plays in the built-in player.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { clickButton, openMediaRow, root, sleep, startOxle, tempHome } from './harness.mjs';
import { toneWav } from './fakes/audio.mjs';

// Page helpers (run inside the page).
const galleryImage = () => {
  const img = document.querySelector('[role="dialog"][aria-label="Gallery"] .gallery-stage img');
  return img && img.complete && img.naturalWidth > 0 ? { src: img.getAttribute('src'), width: img.naturalWidth } : null;
};
// The mini player's elapsed fraction (current time / duration); 0 until playback moves.
const elapsed = () => Number(document.querySelector('.mini-player-ring-progress')?.getAttribute('data-elapsed') ?? 0);

function musicHome() {
  const home = tempHome({ userDirs: { MUSIC: 'Music' } });
  const music = path.join(home.home, 'Music');
  mkdirSync(path.join(music, 'Album'));
  copyFileSync(path.join(root, 'ui/public/logo.png'), path.join(music, 'Album', 'photo 1.png'));
  writeFileSync(path.join(music, 'Album', 'tone.wav'), toneWav(40, { amplitude: 8000 }));
  return home;
}

/** From the start page through the module button to the Album folder of Music. */
async function openAlbum(app) {
  await app.waitFor(clickButton, { what: 'the module button', timeout: 15000 }, 'Tools. Switch to Media');
  await app.waitFor(() => location.pathname === '/jellyfin', { what: 'the library' });
  await app.waitFor(openMediaRow, { what: 'Music in Libraries' }, 'Libraries', 'Music');
  await app.waitFor(openMediaRow, { what: 'the Album folder' }, 'Music', 'Album');
  return app.waitFor(
    () => {
      const found = [...document.querySelectorAll('ul[aria-label="Album"] .media-row-title')].map((n) => n.textContent);
      return found.length === 2 && found;
    },
    { what: 'the Album listing' },
  );
}

test('browse the Music folder and look at a photo in the gallery', async () => {
  const app = await startOxle({ home: musicHome() });
  try {
    assert.deepEqual(await openAlbum(app), ['photo 1.png', 'tone.wav']);
    await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await app.screenshot('media-library.png');

    // The photo opens in the gallery, loaded through the asset protocol.
    await app.run(openMediaRow, 'Album', 'photo 1.png');
    const image = await app.waitFor(galleryImage, { what: 'the photo in the gallery' });
    assert.match(image.src, /^asset:\/\/localhost\/.*\/Album\/photo%201\.png$/);
    assert.equal(image.width, 256);
    assert.equal(await app.run(() => document.querySelector('.gallery-caption')?.textContent), 'photo 1.png (1 / 1)');
    await app.waitFor(clickButton, { what: 'Close' }, 'Close');
    // The gallery leaves with its exit animation.
    await app.waitFor(() => document.querySelector('[aria-label="Gallery"]') === null, { what: 'the gallery to close' });
  } finally {
    await app.stop();
  }
});

test('play a generated song of several MiB and see its position advance', async () => {
  const app = await startOxle({ home: musicHome() });
  try {
    // Audio reaches the media element only from the host's loopback media server.
    assert.match(await app.run(() => window.__OXLE__.mediaBase), /^http:\/\/127\.0\.0\.1:\d+\//);
    await openAlbum(app);
    await app.run(openMediaRow, 'Album', 'tone.wav');
    // On to the queue, where the mini player shows the position.
    await app.run(() => {
      history.pushState(null, '', '/media/queue');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    await app.waitFor(() => document.querySelector('ol[aria-label="Queue"]')?.textContent.includes('tone.wav'), {
      what: 'the queue page',
    });
    const first = await app.waitFor(elapsed, { what: 'playback to start', timeout: 20000 });
    await sleep(1500);
    const later = await app.run(elapsed);
    assert.ok(later > first, `the position advances (${first} then ${later})`);
  } finally {
    await app.stop();
  }
});
