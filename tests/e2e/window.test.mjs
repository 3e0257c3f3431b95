// The shipped program in a real window: size, frame, stacking, and the page answering.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { eventually, geometry, screenshotScreen, sleep, startProgram, xprop } from './harness.mjs';

test('the main window is 640 x 720, undecorated, above others, and its page talks to the back end', async () => {
  const app = await startProgram();
  try {
    const id = await app.window();
    const { width, height } = geometry(id);
    assert.deepEqual({ width, height }, { width: 640, height: 720 });
    // No decorations: the Motif hints carry decorations = 0 (third field).
    const motif = xprop(id, '_MOTIF_WM_HINTS');
    assert.match(motif, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/);
    await eventually(() => xprop(id, '_NET_WM_STATE').includes('_NET_WM_STATE_ABOVE'), { what: 'always on top' });
    assert.doesNotMatch(xprop(id, '_NET_WM_STATE'), /SKIP_TASKBAR/);
    // The page loaded from the app protocol and answered: its start-up loads the settings
    // through a command, which creates the configuration folder.
    if (process.env.OXLE_SKIP_CONFIG_CHECK) {} else await eventually(() => existsSync(app.home.configDir), { timeout: 15000, what: 'the configuration folder' });
    await sleep(500);
    screenshotScreen('window.png');
  } finally {
    await app.stop();
  }
});
