// Files reach the page only one by one: a photo that browsing approved loads through the asset
// protocol in the real web view; a file nobody approved does not.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { encodeFilePath, root, startOxle, tempHome } from './harness.mjs';

// The page's address of a local file, as the bridge makes it.
const assetUrl = (file) => 'asset://localhost' + encodeFilePath(file);

const loadImage = (src) =>
  new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
    img.onerror = () => resolve({ loaded: false });
    img.src = src;
  });

test('an approved photo loads through the asset protocol and an unapproved one does not', async () => {
  const home = tempHome({ userDirs: { MUSIC: 'Music' } });
  const music = path.join(home.home, 'Music');
  mkdirSync(path.join(music, 'Album one'));
  copyFileSync(path.join(root, 'ui/public/logo.png'), path.join(music, 'Album one', 'photo 1.png'));
  copyFileSync(path.join(root, 'ui/public/logo.png'), path.join(music, 'Album one', 'cover.png'));
  const app = await startOxle({ home });
  try {
    // Nothing is approved yet.
    const before = await app.run(loadImage, assetUrl(path.join(music, 'Album one', 'photo 1.png')));
    assert.equal(before.loaded, false);

    const page = await app.invoke('media_browse', { rootId: 'music', relativePath: 'Album one', offset: 0, descending: false, query: '' });
    const photo = page.items.find((e) => e.kind === 'Photo' && e.title === 'photo 1.png');
    assert.ok(photo?.artworkPath, 'the photo comes with its approved path');
    const after = await app.run(loadImage, assetUrl(photo.artworkPath));
    assert.deepEqual(after, { loaded: true, width: 256 });

    // Approval is per file: a file beside it that no command approved stays out of reach.
    copyFileSync(path.join(root, 'ui/public/logo.png'), path.join(music, 'Album one', 'later.png'));
    const sibling = await app.run(loadImage, assetUrl(path.join(path.dirname(photo.artworkPath), 'later.png')));
    assert.equal(sibling.loaded, false);
  } finally {
    await app.stop();
  }
});
