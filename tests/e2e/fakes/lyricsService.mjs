// A local lyrics service for tests with the two operations the page uses, /api/get and
// /api/search, in the public service's shapes. It sends `Access-Control-Allow-Origin: *` like
// the public service; whether `Retry-After` is exposed to the page (Access-Control-Expose-Headers)
// is an option, since a page can read that header of a cross-origin answer only when it is.
//
//   const lyrics = await startFakeLyricsService({ tracks: [{ trackName, artistName, ... }] });
//   lyrics.url; lyrics.requests; lyrics.rateLimit({ retryAfter: '120' }); lyrics.stall(true);
import { createServer } from 'node:http';

const loose = (text) => String(text ?? '').normalize('NFKC').toLowerCase().replace(/[^\p{L}\p{N}]+/gu, ' ').trim();

/**
 * Starts the fake on 127.0.0.1. Each track: `trackName`, `artistName`, optional `albumName`,
 * `duration` (seconds), `plainLyrics`, `syncedLyrics`, `instrumental`.
 */
export async function startFakeLyricsService({ tracks = [], exposeRetryAfter = false } = {}) {
  const requests = [];
  let limited = null; // { retryAfter, times }
  let failing = null; // { status, times, path }
  let stalling = false;
  const stalled = new Set();
  let nextId = 1;
  const records = tracks.map((t) => ({
    id: nextId++,
    name: t.trackName,
    albumName: t.albumName ?? null,
    duration: t.duration ?? null,
    instrumental: Boolean(t.instrumental),
    plainLyrics: t.plainLyrics ?? null,
    syncedLyrics: t.syncedLyrics ?? null,
    ...t,
  }));

  const send = (res, status, body, headers = {}) => {
    res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
    res.end(JSON.stringify(body));
  };

  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://fake');
    requests.push({ method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: { ...req.headers } });
    res.setHeader('Access-Control-Allow-Origin', '*');
    if (exposeRetryAfter) res.setHeader('Access-Control-Expose-Headers', 'Retry-After');
    if (req.method === 'OPTIONS') {
      res.writeHead(204, {
        'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
        'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] ?? '*',
      });
      res.end();
      return;
    }
    if (stalling) {
      // Never answers; the connection stays open until the client gives up or the fake closes.
      stalled.add(res);
      res.on('close', () => stalled.delete(res));
      return;
    }
    if (limited && limited.times > 0) {
      limited.times -= 1;
      const headers = limited.retryAfter === undefined ? {} : { 'Retry-After': String(limited.retryAfter) };
      send(res, 429, { code: 429, name: 'TooManyRequests', message: 'Too many requests' }, headers);
      return;
    }
    if (failing && failing.times > 0 && (!failing.path || failing.path === url.pathname)) {
      failing.times -= 1;
      send(res, failing.status, { code: failing.status, name: 'Failure', message: 'Failure' });
      return;
    }
    const q = url.searchParams;
    if (req.method === 'GET' && url.pathname === '/api/get') {
      const duration = q.has('duration') && q.get('duration') !== '' ? Number(q.get('duration')) : null;
      const found = records.find(
        (r) =>
          loose(r.trackName) === loose(q.get('track_name')) &&
          loose(r.artistName) === loose(q.get('artist_name')) &&
          (duration === null || r.duration === null || Math.abs(r.duration - duration) <= 2),
      );
      if (!found) {
        send(res, 404, { code: 404, name: 'TrackNotFound', message: 'Failed to find specified track' });
        return;
      }
      send(res, 200, found);
      return;
    }
    if (req.method === 'GET' && url.pathname === '/api/search') {
      const track = loose(q.get('track_name') ?? q.get('q'));
      const artist = loose(q.get('artist_name'));
      send(
        res,
        200,
        records.filter((r) => loose(r.trackName).includes(track) && (!artist || loose(r.artistName).includes(artist))),
      );
      return;
    }
    send(res, 404, { code: 404, name: 'NotFound', message: 'Not found' });
  });

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    /** Answers the next `times` requests with 429 and, unless undefined, this Retry-After. */
    rateLimit({ retryAfter, times = 1 } = {}) {
      limited = { retryAfter, times };
    },
    /** Answers the next `times` requests (to `path`, when given) with `status`. */
    failNext(status, times = 1, path = null) {
      failing = { status, times, path };
    },
    /** While on, requests get no answer at all. */
    stall(on) {
      stalling = on;
      if (!on) for (const res of stalled) res.destroy();
    },
    close: () =>
      new Promise((resolve) => {
        for (const res of stalled) res.destroy();
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
