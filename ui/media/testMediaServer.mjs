// A media server on 127.0.0.1 for tests, speaking the REST shapes the library pages use: views,
// items of a parent with paging, sort and search, one item, favourites and images. Like a current
// server it refuses the legacy authorization forms unless `acceptLegacy` is set, and it answers
// the browser's preflight as a real server does.
import { createServer } from 'node:http';

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers': 'Authorization, X-Emby-Authorization, Content-Type',
  'Access-Control-Allow-Methods': 'GET, POST, DELETE, OPTIONS',
};

function tokenOf(header) {
  const match = /^MediaBrowser .*\bToken="([^"]*)"/.exec(header ?? '');
  return match ? match[1] : null;
}

export async function startTestMediaServer({ token = 'secret-token', user = 'u1', acceptLegacy = false } = {}) {
  const requests = [];
  const items = new Map();
  const children = new Map();
  let views = [];
  let failures = 0;
  let failStatus = 500;

  const send = (res, status, body) => {
    res.writeHead(status, { ...CORS, 'Content-Type': 'application/json' });
    res.end(body === undefined ? '' : JSON.stringify(body));
  };

  const authorized = (req, url) => {
    if (tokenOf(req.headers.authorization) === token) return true;
    if (!acceptLegacy) return false;
    return tokenOf(req.headers['x-emby-authorization']) === token || url.searchParams.get('api_key') === token;
  };

  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (req.method === 'OPTIONS') {
      res.writeHead(204, CORS);
      res.end();
      return;
    }
    requests.push({ method: req.method, path: url.pathname, query: [...url.searchParams], headers: req.headers });
    if (failures > 0) {
      failures -= 1;
      send(res, failStatus, { error: 'failed' });
      return;
    }
    const image = /^\/Items\/([^/]+)\/Images\/([^/]+)$/.exec(url.pathname);
    if (image) {
      res.writeHead(200, { 'Content-Type': 'image/png' });
      res.end();
      return;
    }
    if (!authorized(req, url)) {
      send(res, 401);
      return;
    }
    const parts = url.pathname.split('/').filter(Boolean).map(decodeURIComponent);
    if (parts[0] !== 'Users' || parts[1] !== user) {
      send(res, 404);
      return;
    }
    if (parts[2] === 'Views' && parts.length === 3) {
      send(res, 200, { Items: views, TotalRecordCount: views.length });
    } else if (parts[2] === 'Items' && parts.length === 3) {
      const parent = url.searchParams.get('ParentId') ?? '';
      const term = (url.searchParams.get('SearchTerm') ?? '').toLowerCase();
      let list = (children.get(parent) ?? []).filter((item) => String(item.Name).toLowerCase().includes(term));
      list = [...list].sort((a, b) => String(a.Name).localeCompare(String(b.Name)));
      if (url.searchParams.get('SortOrder') === 'Descending') list.reverse();
      const start = Number(url.searchParams.get('StartIndex') ?? 0);
      const limit = Number(url.searchParams.get('Limit') ?? 100);
      send(res, 200, { Items: list.slice(start, start + limit), TotalRecordCount: list.length });
    } else if (parts[2] === 'Items' && parts.length === 4) {
      const item = items.get(parts[3]);
      if (item) send(res, 200, item);
      else send(res, 404);
    } else if (parts[2] === 'FavoriteItems' && parts.length === 4 && (req.method === 'POST' || req.method === 'DELETE')) {
      send(res, 200, { IsFavorite: req.method === 'POST' });
    } else {
      send(res, 404);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();

  return {
    url: `http://127.0.0.1:${port}`,
    token,
    user,
    requests,
    setViews(list) {
      views = list;
    },
    /** Items listed under `parentId`; each is also served on its own. */
    setChildren(parentId, list) {
      children.set(parentId, list);
      for (const item of list) items.set(item.Id, item);
    },
    setItem(item) {
      items.set(item.Id, item);
    },
    /** The next `times` requests answer `status`. */
    fail(times = Infinity, status = 500) {
      failures = times;
      failStatus = status;
    },
    recover() {
      failures = 0;
    },
    close() {
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
