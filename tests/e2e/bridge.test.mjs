// The real program driven through WebDriver: the page loads from the app protocol and its
// bridge reaches the back end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sleep, startOxle } from './harness.mjs';

test('the page calls commands through the bridge', async () => {
  const app = await startOxle();
  try {
    // The document the app protocol served; the frame's start redirect may already have moved
    // the address on by now.
    assert.equal(await app.run(() => performance.getEntriesByType('navigation')[0].name), 'app://localhost/index.html');
    assert.equal(await app.run(() => window.isSecureContext), true);
    assert.equal(await app.run(() => typeof crypto.randomUUID()), 'string');
    assert.equal(await app.invoke('plugin:app|version'), '0.5.0');
    assert.equal(await app.invoke('set_auto_dismiss', { enabled: true }), null);
    await assert.rejects(app.invoke('Notes_read', {}), /Command Notes_read not allowed by ACL/);
    await assert.rejects(
      app.invoke('set_auto_dismiss', {}),
      /invalid args `enabled` for command `set_auto_dismiss`: command set_auto_dismiss missing required key enabled/,
    );
    // A client-side route survives a reload: any path answers with the index page.
    await app.open('/worktools/notes');
    await app.waitFor(() => location.pathname === '/worktools/notes' && document.readyState === 'complete' && !!document.getElementById('root'), { what: 'the reloaded route' });
    // The window never navigates away from the app.
    await app.run(() => { location.href = 'https://example.com/'; });
    await sleep(300);
    assert.equal(await app.run(() => location.protocol), 'app:');
    await app.screenshot('e2e-bridge.png');
  } finally {
    await app.stop();
  }
});
