// Local media play in the real web view through the host's loopback media server: the page
// gets the server's address from the host, an approved file of several MiB plays, a seek far
// past the first 4 MiB lands, the next track starts without a gesture, and full screen stays
// inside the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { encodeFilePath, eventually, findWindow, geometry, sleep, startOxle, tempHome, xdotool, xprop } from './harness.mjs';
import { toneWav } from './fakes/audio.mjs';

test('an approved audio file plays from the loopback server, seeks late and hands on to the next', async () => {
  const home = tempHome({ userDirs: { MUSIC: 'Music' } });
  const music = path.join(home.home, 'Music', 'Late set');
  mkdirSync(music, { recursive: true });
  const seconds = 40;
  writeFileSync(path.join(music, 'First tone.wav'), toneWav(seconds));
  writeFileSync(path.join(music, 'Second tone.wav'), toneWav(4));
  const app = await startOxle({ home });
  try {
    const base = await app.run(() => window.__OXLE__.mediaBase);
    assert.match(base, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}$/);
    assert.ok(Object.isFrozen(await app.run(() => Object.isFrozen(window.__OXLE__))));

    const first = await app.invoke('media_resolve', { rootId: 'music', relativePath: 'Late set/First tone.wav' });
    const second = await app.invoke('media_resolve', { rootId: 'music', relativePath: 'Late set/Second tone.wav' });
    // The media server's address of a local file: its base, then the path encoded byte by byte.
    const urls = [first, second].map((file) => base + encodeFilePath(file));

    const started = await app.run((src, next) => new Promise((resolve) => {
      const audio = document.createElement('audio');
      audio.id = 'player';
      window.__media = { errors: [], nextPlay: null };
      audio.addEventListener('error', () => window.__media.errors.push(audio.error && audio.error.code));
      // What the player does when a track ends: the next source, played with no gesture.
      audio.addEventListener('ended', () => {
        if (audio.src === next) return;
        audio.src = next;
        audio.play().then(() => { window.__media.nextPlay = 'playing'; }, (e) => { window.__media.nextPlay = String(e); });
      }, { once: true });
      audio.src = src;
      document.body.append(audio);
      audio.play().then(() => resolve('playing'), (e) => resolve(String(e)));
    }), urls[0], urls[1]);
    assert.equal(started, 'playing');
    await app.waitFor(() => document.getElementById('player').currentTime > 0.5, { what: 'playback to advance' });

    // Far past the first 4 MiB (36 s are 6.3 MB in): the answer must run to the end of the file.
    const late = seconds - 4;
    await app.run((t) => { document.getElementById('player').currentTime = t; }, late);
    await app.waitFor((t) => {
      const a = document.getElementById('player');
      return !a.seeking && a.currentTime > t + 0.3;
    }, { what: 'the late seek to land and play on', timeout: 15000 }, late);

    await app.waitFor(() => window.__media.nextPlay !== null, { what: 'the next track', timeout: 20000 });
    const state = await app.run(() => ({ next: window.__media.nextPlay, errors: window.__media.errors, src: document.getElementById('player').src }));
    assert.deepEqual(state, { next: 'playing', errors: [], src: urls[1] });
    await app.waitFor(() => document.getElementById('player').currentTime > 0.3, { what: 'the next track to advance' });
  } finally {
    await app.stop();
  }
});

test('an element in full screen fills the web view and the window keeps its size', async () => {
  const app = await startOxle();
  try {
    await app.run(() => {
      const panel = document.createElement('div');
      panel.id = 'panel';
      panel.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:#123';
      panel.addEventListener('click', () => {
        panel.requestFullscreen().then(() => { window.__fullscreen = 'entered'; }, (e) => { window.__fullscreen = String(e); });
      });
      document.body.append(panel);
    });
    const id = await findWindow('^Oxle$');
    const before = geometry(id);
    // A real click, so the request carries a user gesture.
    xdotool('mousemove', '--window', id, '200', '200', 'click', '1');
    await app.waitFor(() => window.__fullscreen, { what: 'the full-screen request to settle' });
    assert.equal(await app.run(() => window.__fullscreen), 'entered');
    assert.equal(await app.run(() => document.fullscreenElement && document.fullscreenElement.id), 'panel');
    await sleep(500);
    assert.deepEqual(geometry(id), before);
    assert.doesNotMatch(xprop(id, '_NET_WM_STATE'), /FULLSCREEN/);
    const size = await app.run(() => [document.getElementById('panel').clientWidth, document.getElementById('panel').clientHeight]);
    assert.deepEqual(size, [before.width, before.height]);

    await app.run(() => document.exitFullscreen());
    await app.waitFor(() => !document.fullscreenElement, { what: 'full screen to end' });
    await eventually(() => !/FULLSCREEN/.test(xprop(id, '_NET_WM_STATE')), { what: 'the window state' });
    assert.deepEqual(geometry(id), before);
  } finally {
    await app.stop();
  }
});
