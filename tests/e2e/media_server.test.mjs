// The media server and the lyrics service in the real program, both local fakes reached
// cross-origin from the page: connecting through the Media settings, a person page, what a
// cross-origin 429 lets the page see, and a server track that plays, hands on to the next and
// shows its lyrics.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { clickButton, eventually, root, startOxle, tempHome, typeInto } from './harness.mjs';
import { startFakeLyricsService } from './fakes/lyricsService.mjs';
import { toneWav } from './fakes/audio.mjs';
import { startFakeMediaServer } from './fakes/mediaServer.mjs';

const cast = [{ Id: 'p1', Name: 'Grace Hopper', Role: 'Herself', Type: 'Actor' }];
const ITEMS = [
  { Id: 'lib1', Name: 'Fake Music', Type: 'CollectionFolder', CollectionType: 'music' },
  { Id: 't1', Name: 'First Light', Type: 'Audio', ParentId: 'lib1', AlbumArtist: 'Ada', Artists: ['Ada'], Album: 'Dawn', RunTimeTicks: 80_000_000 },
  { Id: 't2', Name: 'Second Light', Type: 'Audio', ParentId: 'lib1', AlbumArtist: 'Ada', Artists: ['Ada'], Album: 'Dawn', RunTimeTicks: 30_000_000 },
  { Id: 'p1', Name: 'Grace Hopper', Type: 'Person', PremiereDate: '1970-03-01T00:00:00.0000000Z', ProductionLocations: ['New York City, USA'] },
  { Id: 'm1', Name: 'Debugging', Type: 'Movie', ProductionYear: 1999, People: cast },
  { Id: 'm2', Name: 'The Compiler', Type: 'Movie', ProductionYear: 2005, People: cast },
];
const LYRICS = [
  { trackName: 'First Light', artistName: 'Ada', albumName: 'Dawn', duration: 8, syncedLyrics: '[00:00.20]Morning comes early\n[00:01.50]Over the hill' },
  { trackName: 'Second Light', artistName: 'Ada', albumName: 'Dawn', duration: 3, plainLyrics: 'Evening falls\nSoftly' },
];

// Small streams: mono at 8 kHz.
const monoTone = (seconds) => toneWav(seconds, { rate: 8000, channels: 1, amplitude: 2000 });

async function startFakes() {
  const server = await startFakeMediaServer({
    keys: { 'user-key': 'u-ada' },
    items: ITEMS,
    views: ['lib1'],
    // Long enough for the first lines to be sung under Xvfb, whose animation frames come slowly.
    audio: { t1: monoTone(8), t2: monoTone(3) },
  });
  const lyrics = await startFakeLyricsService({ tracks: LYRICS });
  const home = tempHome();
  home.env.OXLE_E2E_LYRICS_BASE = lyrics.url;
  return { server, lyrics, home };
}

// The Media section of the Settings page, as the media pages link it.
async function connect(app, server) {
  await app.open('/settings?section=media');
  await app.waitFor(() => !!document.querySelector('input[placeholder="Enter your Jellyfin API Key"]'), { what: 'the Media settings', timeout: 15000 });
  await app.run(typeInto, 'input[placeholder="http://192.168.1.20:8096"]', server.url);
  await app.run(typeInto, 'input[placeholder="Enter your Jellyfin API Key"]', 'user-key');
  await app.waitFor(clickButton, { what: 'Save Connection' }, 'Save Connection');
  const status = await app.waitFor(() => {
    const text = document.querySelector('.media-settings-status')?.textContent ?? '';
    return text.startsWith('Bound to:') || text.startsWith('Failed') ? text : null;
  }, { what: 'the connection status' });
  assert.equal(status, 'Bound to: Ada');
}

test('the Media settings connect to the server across origins, and its person page loads', async () => {
  const { server, lyrics, home } = await startFakes();
  const app = await startOxle({ home });
  try {
    // The automation build's host hands the page the fake's address, out of the page's reach.
    const overrides = await app.run(() => [window.__OXLE_TEST_OVERRIDES__, Object.isFrozen(window.__OXLE_TEST_OVERRIDES__)]);
    assert.deepEqual(overrides, [{ lyricsBase: lyrics.url }, true]);
    await connect(app, server);

    // The page's requests are preflighted, and only the standard header is needed.
    const preflight = server.requests.find((r) => r.method === 'OPTIONS' && r.path === '/Users/Me');
    assert.ok(preflight, 'a preflight before the first request');
    const asked = String(preflight.headers['access-control-request-headers']).split(',').map((h) => h.trim().toLowerCase());
    for (const header of ['authorization', 'x-emby-authorization', 'content-type']) assert.ok(asked.includes(header), header);
    assert.equal(server.calls('/Users/Me')[0].authForm, 'Authorization');

    const config = path.join(home.configDir, 'jellyfin_config.json');
    const secrets = path.join(home.configDir, 'jellyfin_secrets.json');
    await eventually(() => existsSync(config) && existsSync(secrets), { what: 'the two media-server stores' });
    await eventually(() => JSON.parse(readFileSync(config, 'utf8')).userId === 'u-ada', { what: 'the bound user on disk' });
    assert.equal(JSON.parse(readFileSync(config, 'utf8')).serverUrl, server.url);
    for (const file of [config, secrets]) assert.ok(!readFileSync(file, 'utf8').includes('user-key'), `${path.basename(file)} holds no clear token`);

    await app.open('/person/p1');
    const films = await app.waitFor(() => {
      const names = [...document.querySelectorAll('.person-film-name')].map((el) => el.textContent);
      return names.length ? names : null;
    }, { what: 'the filmography', timeout: 15000 });
    assert.deepEqual(films, ['The Compiler', 'Debugging']);
    assert.equal(await app.run(() => document.querySelector('.person-name')?.textContent), 'Grace Hopper');

    // A cross-origin 429 shows Retry-After to the page only when the service exposes it; unseen,
    // the lyrics client blocks for its minimum minute.
    const exposing = await startFakeLyricsService({ exposeRetryAfter: true });
    try {
      const seen = [];
      for (const service of [lyrics, exposing]) {
        service.rateLimit({ retryAfter: '120' });
        seen.push(await app.run(async (base) => {
          const response = await fetch(`${base}/api/get?artist_name=a&track_name=b`);
          return [response.status, response.headers.get('Retry-After')];
        }, service.url));
      }
      assert.deepEqual(seen, [[429, null], [429, '120']]);
    } finally {
      await exposing.close();
    }
  } finally {
    await app.stop();
    await server.close();
    await lyrics.close();
  }
});

// The library pages open the server's folders and play from them; playback without a gesture
// needs the host's autoplay policy.
const libraryPages = existsSync(path.join(root, 'ui/media/MediaBrowser.tsx'));

test('a server track plays, the next starts when it ends, and each shows its lyrics', { skip: !libraryPages && 'the library pages are not in this build yet' }, async (t) => {
  const { server, lyrics, home } = await startFakes();
  const app = await startOxle({ home });
  try {
    await connect(app, server);
    const autoplay = await app.run(async (src) => {
      const audio = new Audio(src);
      try {
        await audio.play();
        audio.pause();
        return 'allowed';
      } catch (error) {
        return error.name;
      }
    }, `${server.url}/Audio/t1/stream.mp3?static=true&ApiKey=user-key`);
    if (autoplay === 'NotAllowedError') {
      t.skip('the host does not allow autoplay yet');
      return;
    }
    assert.equal(autoplay, 'allowed');

    // Any clickable element that names the entry, other than its row buttons.
    const clickEntry = (name) => {
      const candidates = [...document.querySelectorAll('button, a, [role="button"], [role="link"], [tabindex]')].filter(
        (el) => el.textContent.includes(name) && !/Add to queue|Remove/.test(el.getAttribute('aria-label') ?? el.title ?? ''),
      );
      const target = candidates.sort((a, b) => a.textContent.length - b.textContent.length)[0];
      if (!target) return false;
      target.click();
      return true;
    };
    await app.open('/jellyfin');
    await app.waitFor(clickEntry, { what: 'the server library', timeout: 15000 }, 'Fake Music');
    await app.waitFor(clickEntry, { what: 'the first track', timeout: 15000 }, 'First Light');
    await app.waitFor(() => location.pathname === '/media/now-playing', { what: 'Now Playing' });

    // Runs in the page, so it names nothing of this file.
    const lyricLines = () => [...document.querySelectorAll('.synced-lyrics .lyric-row')].map((row) => row.textContent.trim());
    await app.waitFor(() => document.querySelectorAll('.synced-lyrics .lyric-row').length === 2, { what: 'the synced lyrics of the first track', timeout: 15000 });
    assert.deepEqual(await app.run(lyricLines), ['Morning comes early', 'Over the hill']);
    await app.waitFor(() => !!document.querySelector('.lyric-row[data-state="active"]'), { what: 'a line sung with playback', timeout: 7000 });
    assert.ok(server.calls('/Audio/t1/stream.mp3').length > 0, 'the stream was asked');
    assert.equal(server.calls('/Audio/t1/stream.mp3')[0].authForm, 'ApiKey');

    // The track ends and the next starts by itself.
    await app.waitFor(() => document.querySelector('.now-playing-title')?.textContent === 'Second Light', { what: 'the next track', timeout: 20000 });
    await app.waitFor(() => document.querySelector('.lyrics-plain')?.textContent === 'Evening falls\nSoftly', { what: 'the lyrics of the next track', timeout: 15000 });
    await app.waitFor(() => /^0:0[1-3] \//.test(document.querySelector('.now-playing-clock')?.textContent ?? ''), { what: 'the next track to advance', timeout: 10000 });
    assert.ok(lyrics.requests.every((r) => r.path.startsWith('/api/')), 'lyrics only from the local fake');
  } finally {
    await app.stop();
    await server.close();
    await lyrics.close();
  }
});
