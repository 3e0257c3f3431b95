// To-dos and Jira links in the real program: a task added in the page lands in todos.json; a Jira
// Cloud issue link fetches its details from a local HTTPS server that speaks Jira's issue API,
// and the shared table of issue addresses gets the same answers from the web view's URL parser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { checkJiraIssueAddress } from '../fixtures/jira/addressChecks.mjs';
import { clickButton, eventually, readJson, root, sleep, startOxle, typeInto } from './harness.mjs';
import { serveHosts } from './tls.mjs';

const table = JSON.parse(readFileSync(path.join(root, 'tests/fixtures/jira/addresses.json'), 'utf8'));
const ISSUE = 'https://acme.atlassian.net/browse/ABC-7';
const EMAIL = 'kim:work@acme.com';
const TOKEN = 'token-123';
const ISSUE_JSON = {
  key: 'ABC-7',
  fields: {
    summary: 'Ship the <em>release</em>',
    status: { name: 'In Progress' },
    issuetype: { name: 'Story', iconUrl: 'https://acme.atlassian.net/story.svg' },
    parent: { key: 'ABC-1', fields: { summary: 'The epic' } },
    updated: '2024-05-01T10:00:00.000+0000',
    subtasks: [{ key: 'ABC-8' }],
    assignee: { displayName: 'Kim Lee', avatarUrls: { '24x24': 'https://acme.atlassian.net/kim.png' } },
  },
};

test('the web view parses the shared issue addresses as the back end does', async () => {
  const app = await startOxle();
  try {
    const source = `(cases, messages, suffix) => { const check = ${checkJiraIssueAddress.toString()};
      return cases.map((c) => check(c[0], messages, suffix)); }`;
    const results = await app.run(source, table.cases, table.messages, table.suffix);
    table.cases.forEach(([url, expected, key, host], i) => {
      const want = expected === 'ok' ? { host, key } : { error: table.messages[expected] };
      assert.deepEqual(results[i], want, JSON.stringify(url));
    });
  } finally {
    await app.stop();
  }
});

test('add a to-do, then a Jira link whose details come from the local Jira server', async () => {
  const expectedAuth = 'Basic ' + Buffer.from(`${EMAIL}:${TOKEN}`).toString('base64');
  const { server: jira, home, close } = await serveHosts(['acme.atlassian.net'], (req, res) => {
    const ok = req.url.startsWith('/rest/api/3/issue/ABC-7?') && req.headers.authorization === expectedAuth;
    res.writeHead(ok ? 200 : 401, { 'content-type': 'application/json' });
    res.end(JSON.stringify(ok ? ISSUE_JSON : { errorMessages: ['Unauthorized'] }));
  });
  const app = await startOxle({ home });
  try {
    const data = path.join(app.home.configDir, 'data');
    // The user's Jira credentials, kept in the protected store as the settings panel keeps them.
    await app.run(async (email, token) => {
      const content = await window.__OXLE__.invoke('protect_data', { data: JSON.stringify({ jiraEmail: email, jiraToken: token }) });
      await window.__OXLE__.invoke('save_app_config', { key: 'worktools_secrets.json', content });
    }, EMAIL, TOKEN);

    await app.open('/worktools/todo');
    await app.waitFor(typeInto, { what: 'the task field', timeout: 15000 }, 'input[aria-label="New task"]', '  Write the release notes ');
    await app.waitFor(clickButton, { what: 'Add task' }, 'Add task');
    const todos = await eventually(() => readJson(path.join(data, 'todos', 'todos.json')), { what: 'todos.json' });
    assert.equal(todos.length, 1);
    assert.equal(todos[0].text, 'Write the release notes');
    assert.equal(todos[0].category, 'Personal');
    assert.equal(todos[0].completed, false);

    await app.open('/worktools/links');
    await app.waitFor(typeInto, { what: 'the link field', timeout: 15000 }, 'input[aria-label="Link URL"]', ISSUE);
    await app.waitFor(clickButton, { what: 'Add URL' }, 'Add URL');
    await app.waitFor(clickButton, { what: 'Fetch Jira details' }, 'Fetch Jira details');
    await app.waitFor(() => document.querySelector('.links-dialog textarea')?.value === 'Ship the <em>release</em>', { what: 'the fetched summary', timeout: 10000 });
    assert.equal(jira.requests.length, 1);
    assert.equal(jira.requests[0].url, '/rest/api/3/issue/ABC-7?fields=summary,status,issuetype,parent,updated,subtasks,assignee');
    assert.equal(jira.requests[0].headers.accept, 'application/json');
    await app.waitFor(clickButton, { what: 'Save' }, 'Save');

    const links = await eventually(() => readJson(path.join(data, 'links', 'links.json')), { what: 'links.json' });
    assert.equal(links.length, 1);
    const { id, lastFetched, ...saved } = links[0];
    assert.ok(id && lastFetched > 0);
    assert.deepEqual(saved, {
      title: 'ABC-7',
      url: ISSUE,
      description: 'Ship the <em>release</em>',
      status: 'In Progress',
      isFolder: false,
      children: [],
      issueType: 'Story',
      issueIconUrl: 'https://acme.atlassian.net/story.svg',
      parentKey: 'ABC-1',
      parentSummary: 'The epic',
      updated: '2024-05-01T10:00:00.000+0000',
      subtaskCount: 1,
      assigneeName: 'Kim Lee',
      assigneeAvatarUrl: 'https://acme.atlassian.net/kim.png',
    });

    // Its information: fetched a moment ago, so shown without asking Jira again.
    await app.waitFor(() => {
      const row = document.querySelector('.links-row[aria-label="ABC-7"]');
      row?.click();
      return !!row;
    }, { what: 'the link row' });
    const info = await app.waitFor(() => document.querySelector('.links-info')?.textContent, { what: 'the info dialog' });
    assert.match(info, /Ship the <em>release<\/em>/);
    assert.match(info, /Kim Lee/);
    assert.match(info, /Synced: /);
    assert.equal(jira.requests.length, 1);
    await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await sleep(500);
    await app.screenshot('links-jira.png');
  } finally {
    await app.stop();
    await close();
  }
});
