// The team roster in the real program against a local HTTPS server that speaks BambooHR's
// directory and who's-out API (and serves a photo from another subdomain): an API key left in
// teams.json by an earlier version moves into the protected store, a stale time-off cache is
// fetched afresh, a refused directory search shows its dialog, and a member filled from the
// directory lands in teams.json with the photo cached as a data URL.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { clickButton, eventually, readJson, startOxle, typeInto } from './harness.mjs';
import { serveHosts } from './tls.mjs';

const KEY = 'e2e-bamboo-key';
const AUTH = 'Basic ' + Buffer.from(`${KEY}:x`).toString('base64');
const API = '/api/gateway.php/acme/v1';
const PHOTO = 'https://images.bamboohr.com/photos/7.png';
const PNG = Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c6360a8b8f21f000414024c511b5f5d0000000049454e44ae426082', 'hex');
const HOUR = 60 * 60 * 1000;

/** A local date as BambooHR writes it. */
function bambooDate(offset) {
  const now = new Date();
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

test('a member filled from the BambooHR directory, with the key moved out of teams.json', async () => {
  let directoryStatus = 401;
  const { server, home, close } = await serveHosts(['acme.bamboohr.com', 'images.bamboohr.com'], (req, res) => {
    const authorized = req.headers.authorization === AUTH;
    const send = (status, type, body) => {
      res.writeHead(status, { 'content-type': type });
      res.end(body);
    };
    if (req.headers.host === 'images.bamboohr.com' && req.url === '/photos/7.png') return send(200, 'image/png', PNG);
    if (req.headers.host !== 'acme.bamboohr.com' || !authorized) return send(401, 'application/json', '{"error":"Unauthorized"}');
    if (req.url === `${API}/employees/directory`) {
      if (directoryStatus !== 200) return send(directoryStatus, 'application/json', '{"error":"Forbidden"}');
      const employees = [
        { id: '7', displayName: 'Lee, Kim', firstName: 'Kim', lastName: 'Lee', jobTitle: 'Product Designer', workEmail: 'kim@acme.example', photoUrl: PHOTO },
        { id: '8', displayName: 'Sam Roe', firstName: 'Sam', lastName: 'Roe', jobTitle: 'Engineer', workEmail: 'sam@acme.example' },
      ];
      return send(200, 'application/json', JSON.stringify({ fields: [], employees }));
    }
    if (req.url === `${API}/time_off/whos_out`) {
      const out = [{ id: 31, type: 'Vacation', employeeId: 7, name: 'Kim Lee', start: bambooDate(0), end: bambooDate(2) }];
      return send(200, 'application/json', JSON.stringify(out));
    }
    return send(404, 'application/json', '{}');
  });

  const teamsDir = path.join(home.configDir, 'data', 'teams');
  mkdirSync(teamsDir, { recursive: true });
  // An earlier version kept the key in the clear; the time-off cache is two hours old.
  writeFileSync(path.join(teamsDir, 'teams.json'), JSON.stringify({
    members: [],
    interactions: [],
    config: { teamName: 'My Team', bambooDomain: 'acme', bambooApiKey: KEY },
  }));
  const started = Date.now();
  writeFileSync(path.join(teamsDir, 'bamboo_timeoff_cache.json'), JSON.stringify({
    timestamp: started - 2 * HOUR,
    data: [{ id: 'old', employeeId: '99', name: 'Old Record', start: '2020-01-01', end: '2020-01-02', type: 'Sick' }],
  }));

  const app = await startOxle({ home });
  try {
    const secrets = path.join(home.configDir, 'teams_secrets.json');
    await eventually(() => existsSync(secrets), { what: 'teams_secrets.json', timeout: 15000 });
    const teamsFile = path.join(teamsDir, 'teams.json');
    await eventually(() => !readFileSync(teamsFile, 'utf8').includes('bambooApiKey'), { what: 'teams.json without the key' });
    await eventually(() => existsSync(`${teamsFile}.bak`) && !readFileSync(`${teamsFile}.bak`, 'utf8').includes(KEY), { what: 'a backup without the key' });
    assert.ok(!readFileSync(secrets, 'utf8').includes(KEY), 'the protected store holds no clear key');
    assert.deepEqual(readJson(teamsFile).config, { teamName: 'My Team', bambooDomain: 'acme' });

    await app.open('/worktools/teams');
    // The stale cache is asked for afresh, with the moved key.
    await app.waitFor(() => document.querySelector('.teams-status')?.textContent === '1 time-off records', { what: 'the time-off records', timeout: 15000 });
    const cache = readJson(path.join(teamsDir, 'bamboo_timeoff_cache.json'));
    assert.ok(cache.timestamp >= started, 'the time-off cache was renewed');
    assert.deepEqual(cache.data.map((r) => r.employeeId), ['7']);
    const whosOut = server.requests.filter((r) => r.url === `${API}/time_off/whos_out`);
    assert.equal(whosOut.length, 1);
    assert.equal(whosOut[0].headers.authorization, AUTH);
    assert.equal(whosOut[0].headers.accept, 'application/json');

    // A refused search says what to do.
    await app.waitFor(clickButton, { what: 'Add person' }, 'Add person');
    await app.waitFor(clickButton, { what: 'Find in Bamboo' }, 'Find in Bamboo');
    await app.waitFor(typeInto, { what: 'the search field' }, 'input[placeholder="Search by name..."]', 'kim');
    await app.waitFor(clickButton, { what: 'Search' }, 'Search');
    const message = await app.waitFor(() => document.querySelector('.confirm-message')?.textContent, { what: 'the search dialog' });
    assert.equal(message, 'Oxle could not search BambooHR. Verify the domain and API key, then try again.');
    assert.ok(!existsSync(path.join(teamsDir, 'bamboo_directory_cache.json')));
    await app.run(() => document.querySelector('.confirm-footer button').click());

    directoryStatus = 200;
    await app.waitFor(clickButton, { what: 'Search' }, 'Search');
    await app.waitFor(() => document.querySelector('.teams-result-name')?.textContent === 'Kim Lee', { what: 'the search result' });
    assert.equal(await app.run(() => document.querySelectorAll('.teams-result').length), 1);
    await app.waitFor(clickButton, { what: 'Select' }, 'Select');
    await app.waitFor(() => document.querySelector('.teams-dialog img.team-avatar')?.getAttribute('src')?.startsWith('data:image/png;base64,'), { what: 'the cached photo' });
    assert.equal(await app.run(() => document.querySelector('input[placeholder="e.g. Alex Morgan"]').value), 'Kim Lee');
    await app.waitFor(clickButton, { what: 'Add Person' }, 'Add Person');

    const saved = await eventually(() => readJson(teamsFile)?.members?.[0], { what: 'the member in teams.json' });
    const { id, ...fields } = saved;
    assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(fields, {
      fullName: 'Kim Lee',
      firstName: 'Kim',
      lastName: 'Lee',
      role: 'Product Designer',
      email: 'kim@acme.example',
      tags: ['My Team'],
      bambooId: '7',
      health: 'green',
      avatarUrl: `data:image/png;base64,${PNG.toString('base64')}`,
      avatarRemoteUrl: PHOTO,
      avatarSource: 'bamboo',
    });
    assert.ok(!readFileSync(teamsFile, 'utf8').includes(KEY));
    const directory = readJson(path.join(teamsDir, 'bamboo_directory_cache.json'));
    assert.deepEqual(directory.data.map((e) => e.displayName), ['Kim Lee', 'Sam Roe']);
    const photo = server.requests.find((r) => r.url === '/photos/7.png');
    assert.equal(photo.headers.authorization, AUTH);
    // No Accept header of the page's own (libcurl's default stands).
    assert.notEqual(photo.headers.accept, 'application/json');

    // The card shows the photo and the time off of its BambooHR id.
    const card = await app.waitFor(() => {
      const c = document.querySelector('.team-card');
      return c && c.querySelector('img.team-avatar') && { chip: c.querySelector('.team-chip')?.textContent, vacation: c.querySelector('.team-chip-vacation') !== null };
    }, { what: 'the member card' });
    assert.match(card.chip, /^Vacation until [A-Z][a-z]{2} \d{1,2}$/);
    assert.ok(card.vacation);
    await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await app.screenshot('teams-roster.png');
  } finally {
    await app.stop();
    await close();
  }
});
