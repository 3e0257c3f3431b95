// A short local video opened from the Videos folder plays in the page's video overlay, its
// bytes coming from the host's loopback media server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync } from 'node:fs';
import path from 'node:path';
import { clickButton, openMediaRow, root, sleep, startOxle, tempHome } from './harness.mjs';

// Runs in the page.
const overlayVideo = () => {
  const video = document.querySelector('[role="dialog"][aria-label="Video player"] video');
  return video ? { src: video.currentSrc, time: video.currentTime, error: video.error?.code ?? null } : null;
};

test('a short local video plays in the overlay', async () => {
  const home = tempHome({ userDirs: { VIDEOS: 'Videos' } });
  // Six seconds of VP8 in WebM, 96 x 64, made once with GStreamer's videotestsrc.
  copyFileSync(path.join(root, 'tests/fixtures/media/clip.webm'), path.join(home.home, 'Videos', 'clip.webm'));
  const app = await startOxle({ home });
  try {
    await app.waitFor(clickButton, { what: 'the module button', timeout: 15000 }, 'Tools. Switch to Media');
    await app.waitFor(openMediaRow, { what: 'Videos in Libraries' }, 'Libraries', 'Videos');
    await app.waitFor(openMediaRow, { what: 'the clip in Videos' }, 'Videos', 'clip.webm');
    const started = await app.waitFor(
      () => {
        const v = document.querySelector('[role="dialog"][aria-label="Video player"] video');
        return v && v.currentTime > 0 ? v.currentTime : null;
      },
      { what: 'the video to play', timeout: 20000 },
    );
    await sleep(1500);
    await app.screenshot('media-video.png');
    const shown = await app.run(overlayVideo);
    assert.match(shown.src, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]+\/.*\/Videos\/clip\.webm$/);
    assert.equal(shown.error, null);
    assert.ok(started > 0);
    await app.waitFor(clickButton, { what: 'Close Player' }, 'Close Player');
    await app.waitFor(() => document.querySelector('[aria-label="Video player"]') === null, { what: 'the overlay to close' });
  } finally {
    await app.stop();
  }
});
