// A local media server for tests that speaks the REST shapes the page uses: system information,
// users and the current user, libraries (views), items with their query, one item, favourites,
// images and audio streams with range requests. The page calls it cross-origin from
// app://localhost, so it answers preflights the way such a server does (any origin, the asked-for
// headers).
//
// Like a current server it takes only the standard `Authorization: MediaBrowser ... Token="..."`
// header and the `ApiKey` query parameter; `legacyAuth: true` also takes the older
// `X-Emby-Authorization` header and `api_key` parameter, as older servers do.
//
//   const server = await startFakeMediaServer({ keys: { 'user-key': 'u-ada', 'admin-key': null } });
//   server.url; server.requests; await server.close();
import { createServer } from 'node:http';

const json = (res, status, body) => {
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8' });
  res.end(body === undefined ? '' : JSON.stringify(body));
};

/** The fields of a `MediaBrowser k="v", ...` header value, or null for another scheme. */
export function parseMediaBrowserHeader(value) {
  if (typeof value !== 'string' || !value.startsWith('MediaBrowser ')) return null;
  const fields = {};
  for (const match of value.slice('MediaBrowser '.length).matchAll(/(\w+)="([^"]*)"/g)) fields[match[1]] = match[2];
  return fields;
}

// A 1 x 1 PNG.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

const DEFAULT_USERS = [
  { Id: 'u-guest', Name: 'Guest', Policy: { IsAdministrator: false } },
  { Id: 'u-ada', Name: 'Ada', Policy: { IsAdministrator: true } },
];

/**
 * Starts the fake on 127.0.0.1.
 * - `keys`: access key to the user it is bound to, or null for a server-wide API key (which has
 *   no current user). Requests without a known key answer 401.
 * - `users`, `items` (each with `Id`, `Name`, `Type`, optional `ParentId`, `People`,
 *   `ProductionYear`, `ImageTags`, ...), `views` (ids of the items that are the user's libraries),
 *   `audio` (item id to the bytes of its stream), `system` (the system information).
 */
export async function startFakeMediaServer({
  keys = { 'user-key': 'u-ada', 'admin-key': null },
  users = DEFAULT_USERS,
  items = [],
  views = [],
  audio = {},
  system = { ServerName: 'Fake Jellyfin', Version: '10.10.7', Id: 'fake-server', OperatingSystem: 'Linux' },
  legacyAuth = false,
} = {}) {
  const requests = [];
  const favourites = new Set();

  function credentials(req, url) {
    const standard = parseMediaBrowserHeader(req.headers.authorization);
    if (standard?.Token) return { token: standard.Token, form: 'Authorization' };
    if (url.searchParams.get('ApiKey')) return { token: url.searchParams.get('ApiKey'), form: 'ApiKey' };
    if (legacyAuth) {
      const legacy = parseMediaBrowserHeader(req.headers['x-emby-authorization']);
      if (legacy?.Token) return { token: legacy.Token, form: 'X-Emby-Authorization' };
      if (url.searchParams.get('api_key')) return { token: url.searchParams.get('api_key'), form: 'api_key' };
    }
    return null;
  }

  function queryItems(url, userId) {
    const q = url.searchParams;
    let list = items.filter((item) => item.Type !== 'Person');
    const parent = q.get('ParentId');
    const recursive = q.get('Recursive') === 'true';
    if (parent) {
      const under = (item) => {
        for (let p = item.ParentId; p; p = items.find((i) => i.Id === p)?.ParentId) {
          if (p === parent) return true;
          if (!recursive) return false;
        }
        return false;
      };
      list = list.filter(under);
    } else if (!recursive && !q.get('PersonIds') && !q.get('SearchTerm')) {
      list = list.filter((item) => !item.ParentId);
    }
    const person = q.get('PersonIds');
    if (person) list = list.filter((item) => (item.People ?? []).some((p) => p.Id === person));
    const types = q.get('IncludeItemTypes');
    if (types) list = list.filter((item) => types.split(',').includes(item.Type));
    const term = q.get('SearchTerm');
    if (term) list = list.filter((item) => item.Name.toLowerCase().includes(term.toLowerCase()));
    const sortBy = q.get('SortBy') || 'SortName';
    const key = (item) => (sortBy === 'ProductionYear' ? item.ProductionYear ?? 0 : item.Name.toLowerCase());
    list = [...list].sort((a, b) => (key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
    if (q.get('SortOrder') === 'Descending') list.reverse();
    const start = Number(q.get('StartIndex') ?? 0);
    const limit = q.has('Limit') ? Number(q.get('Limit')) : list.length;
    const page = list.slice(start, start + limit).map((item) => withUserData(item, userId));
    return { Items: page, TotalRecordCount: list.length, StartIndex: start };
  }

  const withUserData = (item, userId) => ({
    ...item,
    UserData: { IsFavorite: favourites.has(`${userId}/${item.Id}`), PlaybackPositionTicks: 0 },
  });

  function serveAudio(req, res, bytes) {
    const total = bytes.length;
    const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range ?? '');
    const base = { 'Content-Type': 'audio/wav', 'Accept-Ranges': 'bytes' };
    if (!range) {
      res.writeHead(200, { ...base, 'Content-Length': total });
      res.end(req.method === 'HEAD' ? undefined : bytes);
      return;
    }
    const suffix = range[1] === '';
    const start = suffix ? (range[2] === '' ? NaN : Math.max(0, total - Number(range[2]))) : Number(range[1]);
    // An open range runs to the end of the file, as the web engine expects after a seek.
    const end = !suffix && range[2] !== '' ? Math.min(Number(range[2]), total - 1) : total - 1;
    if (!(start >= 0) || start >= total || end < start) {
      res.writeHead(416, { ...base, 'Content-Range': `bytes */${total}` });
      res.end();
      return;
    }
    res.writeHead(206, { ...base, 'Content-Length': end - start + 1, 'Content-Range': `bytes ${start}-${end}/${total}` });
    res.end(req.method === 'HEAD' ? undefined : bytes.subarray(start, end + 1));
  }

  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://fake');
    const auth = credentials(req, url);
    requests.push({
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      queryOrder: [...url.searchParams.keys()],
      headers: { ...req.headers },
      authForm: auth?.form ?? null,
    });
    res.setHeader('Access-Control-Allow-Origin', '*');
    if (req.method === 'OPTIONS') {
      res.writeHead(204, {
        'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE, PATCH, OPTIONS',
        'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] ?? '*',
        'Access-Control-Max-Age': '600',
      });
      res.end();
      return;
    }

    // Images are public, as on a real server.
    const image = /^\/Items\/([^/]+)\/Images\/([^/]+)$/.exec(url.pathname);
    if (image && req.method === 'GET') {
      const item = items.find((i) => i.Id === decodeURIComponent(image[1]));
      if (!item || !(item.ImageTags?.[image[2]] || (image[2] === 'Backdrop' && item.BackdropImageTags?.length))) {
        json(res, 404);
        return;
      }
      res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': PIXEL.length });
      res.end(PIXEL);
      return;
    }

    if (!auth || !(auth.token in keys)) {
      json(res, 401);
      return;
    }
    const boundUser = keys[auth.token];

    const stream = /^\/Audio\/([^/]+)\/stream\.mp3$/.exec(url.pathname);
    if (stream && (req.method === 'GET' || req.method === 'HEAD')) {
      const bytes = audio[decodeURIComponent(stream[1])];
      if (!bytes) json(res, 404);
      else serveAudio(req, res, bytes);
      return;
    }
    if (req.method === 'GET' && url.pathname === '/System/Info') return json(res, 200, system);
    if (req.method === 'GET' && url.pathname === '/Users') return json(res, 200, users);
    if (req.method === 'GET' && url.pathname === '/Users/Me') {
      const user = users.find((u) => u.Id === boundUser);
      return user ? json(res, 200, user) : json(res, 400, 'Unable to determine the current user.');
    }
    const userPath = /^\/Users\/([^/]+)\/(.+)$/.exec(url.pathname);
    if (!userPath) return json(res, 404);
    const userId = decodeURIComponent(userPath[1]);
    if (!users.some((u) => u.Id === userId) || (boundUser !== null && boundUser !== userId)) return json(res, 403);
    const rest = userPath[2];
    if (req.method === 'GET' && rest === 'Views') {
      const list = views.map((id) => items.find((i) => i.Id === id)).filter(Boolean);
      return json(res, 200, { Items: list, TotalRecordCount: list.length, StartIndex: 0 });
    }
    if (req.method === 'GET' && rest === 'Items') return json(res, 200, queryItems(url, userId));
    const one = /^Items\/([^/]+)$/.exec(rest);
    if (req.method === 'GET' && one) {
      const item = items.find((i) => i.Id === decodeURIComponent(one[1]));
      return item ? json(res, 200, withUserData(item, userId)) : json(res, 404);
    }
    const favourite = /^FavoriteItems\/([^/]+)$/.exec(rest);
    if (favourite && (req.method === 'POST' || req.method === 'DELETE')) {
      const key = `${userId}/${decodeURIComponent(favourite[1])}`;
      if (req.method === 'POST') favourites.add(key);
      else favourites.delete(key);
      return json(res, 200, { IsFavorite: favourites.has(key) });
    }
    json(res, 404);
  });

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    requests,
    /** The requests other than preflights, optionally only those to `path`. */
    calls(path) {
      return requests.filter((r) => r.method !== 'OPTIONS' && (path === undefined || r.path === path));
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
