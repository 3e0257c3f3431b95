// Local HTTPS servers for end-to-end tests of outside services: a certificate authority made for
// the test (tests/support/make_test_ca.sh, the openssl command), a server on 127.0.0.1, and the
// environment that makes the automation build trust the authority and connect the service's
// real host name to the server.
//
//   const certs = makeTestCa(['acme.atlassian.net']);
//   const server = await startHttpsServer(certs, (req, res) => res.end('{}'));
//   routeTo(home.env, certs, [server.route('acme.atlassian.net')]);
//
// or, for one server behind every host of a fresh home, all three at once:
//
//   const { server, home, close } = await serveHosts(['acme.atlassian.net'], (req, res) => res.end('{}'));
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { root, tempHome } from './harness.mjs';

export function makeTestCa(hosts) {
  const dir = mkdtempSync(path.join(tmpdir(), 'oxle-tls-'));
  execFileSync(path.join(root, 'tests/support/make_test_ca.sh'), [dir, ...hosts]);
  return {
    ca: path.join(dir, 'ca.pem'),
    cert: readFileSync(path.join(dir, 'server.pem')),
    key: readFileSync(path.join(dir, 'server.key')),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

/** An HTTPS server on 127.0.0.1 answering through `handler`; records every request. */
export async function startHttpsServer(certs, handler) {
  const requests = [];
  const server = createServer({ cert: certs.cert, key: certs.key }, (req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      requests.push({ method: req.method, url: req.url, headers: req.headers, body: Buffer.concat(chunks).toString() });
      handler(req, res);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    port,
    requests,
    route: (host) => `${host}:443:127.0.0.1:${port}`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(resolve);
    }),
  };
}

/** Points the automation build's outgoing requests at the test servers. */
export function routeTo(env, certs, routes) {
  env.OXLE_TEST_CA_FILE = certs.ca;
  env.OXLE_TEST_CONNECT_TO = routes.join(',');
}

/**
 * One HTTPS server answering for every host of `hosts` through `handler`, and `home` (a fresh
 * one unless given) whose program connects those hosts to it; `close()` ends the server and
 * removes the authority.
 */
export async function serveHosts(hosts, handler, home = tempHome()) {
  const certs = makeTestCa(hosts);
  const server = await startHttpsServer(certs, handler);
  routeTo(home.env, certs, hosts.map((host) => server.route(host)));
  return {
    server,
    home,
    close: async () => {
      await server.close();
      certs.remove();
    },
  };
}
