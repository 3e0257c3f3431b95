// Projects in the real program: a project filled in the page (statuses, progress, a task, an
// external member, quick notes, dropped links with a Jira issue's details from a local HTTPS
// server, its note in the Notes tool) lands in projects.json, todos.json and links.json. A status
// colour in the settings opens the host's colour chooser, which keeps the window up while open.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { clickButton, eventually, findWindow, geometry, iconic, otherWindow, readJson, sleep, startOxle, typeInto, xdotool } from './harness.mjs';
import { serveHosts } from './tls.mjs';

const ISSUE = 'https://acme.atlassian.net/browse/WEB-12';
const BRIEF = 'https://example.com/docs/brief.pdf';

// Page helpers (run inside the page).
const clickIn = (selector) => {
  const element = document.querySelector(selector);
  element?.click();
  return !!element;
};
const dropText = (selector, text) => {
  const target = document.querySelector(selector);
  if (!target) return false;
  const data = new DataTransfer();
  data.setData('text/plain', text);
  for (const type of ['dragenter', 'dragover', 'drop']) {
    target.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
  }
  return true;
};

test('fill a project: statuses, progress, a task, a member, notes, dropped links and its note', async () => {
  const { server: jira, home, close } = await serveHosts(['acme.atlassian.net'], (req, res) => {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify({ key: 'WEB-12', fields: { summary: 'Hero banner', status: { name: 'In Review' } } }));
  });
  const app = await startOxle({ home });
  try {
    const data = path.join(app.home.configDir, 'data');
    await app.run(async () => {
      const content = await window.__OXLE__.invoke('protect_data', { data: JSON.stringify({ jiraEmail: 'me@acme.com', jiraToken: 'tok' }) });
      await window.__OXLE__.invoke('save_app_config', { key: 'worktools_secrets.json', content });
    });
    await app.open('/worktools/projects');
    await app.waitFor(typeInto, { what: 'the project field', timeout: 15000 }, 'input[aria-label="Project name"]', '  Website relaunch ');
    await app.waitFor(clickButton, { what: 'New project' }, 'New project');
    const projectsFile = path.join(data, 'projects', 'projects.json');
    let saved = await eventually(() => readJson(projectsFile), { what: 'projects.json' });
    assert.equal(saved.schemaVersion, 2);
    assert.equal(saved.defaultStatusId, 'active');
    assert.equal(saved.projects.length, 1);
    const [{ id, title, statuses, color }] = saved.projects;
    assert.deepEqual([title, statuses, color], ['Website relaunch', ['active'], '#0078d4']);

    // Statuses: "Completed" replaces "Active" (one lifecycle), "In progress" stays beside it.
    await app.waitFor(clickButton, { what: 'the status editor' }, 'Edit project statuses');
    await app.waitFor(clickButton, { what: 'In progress' }, 'In progress');
    await app.waitFor(clickButton, { what: 'Completed' }, 'Completed');
    await app.run(clickButton, 'Edit progress: 0%');
    await app.waitFor(typeInto, { what: 'the progress slider' }, 'input[type="range"].prj-progress-slider', '45');

    await app.run(clickButton, 'Add task');
    await app.waitFor(typeInto, { what: 'the task field' }, 'input[aria-label="Project task"]', ' Draft the plan ');
    await app.run(clickButton, 'Save task');

    await app.run(clickButton, 'Edit project team');
    await app.waitFor(clickButton, { what: 'Add external member' }, 'Add external member');
    await app.waitFor(typeInto, { what: 'the member field' }, 'input[aria-label="External member"]', 'Dana Scully');
    await app.run(clickButton, 'Save member');

    await app.run(clickIn, '.prj-fold[aria-label="Notes"] .prj-fold-toggle');
    await app.waitFor(() => {
      const field = document.querySelector('textarea[aria-label="Quick notes"]');
      if (!field) return false;
      field.focus();
      return true;
    }, { what: 'the notes field' });
    await app.run(typeInto, 'textarea[aria-label="Quick notes"]', 'Launch checklist');
    await app.run(() => document.querySelector('textarea[aria-label="Quick notes"]').blur());

    // Dragging over the card opens its links; a Jira issue's details come from the local server.
    await app.waitFor(dropText, { what: 'the links fold' }, '.prj-card', '');
    await app.waitFor(dropText, { what: 'the drop zone' }, '.prj-drop-zone', BRIEF);
    await app.run(dropText, '.prj-drop-zone', ISSUE);
    await app.waitFor(() => document.querySelector('.prj-assets')?.textContent.includes('Hero banner'), { what: 'the issue summary' });
    assert.equal(jira.requests.length, 1);

    saved = await eventually(() => {
      const doc = readJson(projectsFile);
      return doc?.projects[0].description === 'Launch checklist' ? doc : null;
    }, { what: 'the filled project' });
    const [project] = saved.projects;
    assert.deepEqual(project.statuses, ['in-progress', 'completed']);
    assert.equal(project.progress, 45);
    assert.deepEqual(project.externalMembers, ['Dana Scully']);
    assert.deepEqual(project.memberIds, []);
    assert.ok(project.updatedAt >= project.createdAt);

    const todos = await eventually(() => readJson(path.join(data, 'todos', 'todos.json')), { what: 'todos.json' });
    assert.deepEqual(
      todos.map(({ text, category, priority, projectId, completed }) => ({ text, category, priority, projectId, completed })),
      [{ text: 'Draft the plan', category: 'Project', priority: 'medium', projectId: id, completed: false }],
    );

    const links = await eventually(() => {
      const list = readJson(path.join(data, 'links', 'links.json'));
      return list?.length === 3 && list[0].description === 'Hero banner' ? list : null;
    }, { what: 'links.json with the issue details' });
    const [issue, brief, folder] = links;
    assert.deepEqual([folder.isFolder, folder.projectId, folder.title, folder.status], [true, id, 'Website relaunch', '#0078d4']);
    assert.deepEqual(folder.children, [brief.id, issue.id]);
    assert.deepEqual([brief.title, brief.url, brief.description, brief.parentId], ['brief.pdf', BRIEF, '', folder.id]);
    assert.deepEqual([issue.title, issue.description, issue.status, issue.parentId], ['WEB-12', 'Hero banner', 'In Review', folder.id]);
    // The web view paints on its own frames: wait for two before the picture.
    await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await sleep(500);
    await app.screenshot('projects-card.png');

    // The project's note opens in the Notes tool, created from the quick notes.
    await app.run(clickButton, 'Open in full editor');
    await app.waitFor(() => location.pathname === '/worktools/notes', { what: 'the Notes tool' });
    await app.waitFor(clickButton, { what: 'Continue', timeout: 15000 }, 'Continue');
    await app.waitFor(clickButton, { what: 'Finish setup' }, 'Finish setup');
    const note = path.join(data, 'notes', 'notes', 'Website_relaunch.md');
    await eventually(() => existsSync(note), { what: 'the project note', timeout: 15000 });
    assert.match(readFileSync(note, 'utf8'), /^# Website relaunch\n\nLaunch checklist\n/);
    const withNote = await eventually(() => readJson(projectsFile)?.projects[0].noteFileId, { what: 'the note path' });
    assert.equal(withNote, 'notes/Website_relaunch.md');

    const activity = await eventually(() => readJson(path.join(data, 'dashboard', 'recent-activity.json')), { what: 'recent-activity.json' });
    assert.ok(activity.some((e) => e.kind === 'project' && e.id === id && e.title === 'Website relaunch'));
  } finally {
    await app.stop();
    await close();
  }
});

test("a status's colour input opens a colour chooser that keeps the window up until it closes", async () => {
  const app = await startOxle();
  const other = otherWindow();
  try {
    const id = await findWindow('^Oxle$');
    const otherId = await other.id();
    xdotool('windowactivate', '--sync', id);
    await app.open('/settings');
    await app.waitFor(() => {
      // The roster's entry: the General section also has a drop-down showing "Tools".
      const tools = [...document.querySelectorAll('button.roster-item')].find((b) => b.textContent.trim() === 'Tools');
      tools?.click();
      return !!document.querySelector('input[aria-label="Color for Active"]');
    }, { what: 'the project status settings', timeout: 15000 });
    await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await sleep(500);
    await app.screenshot('project-status-settings.png');
    await app.click('input[aria-label="Color for Active"]');
    const chooser = await findWindow('^Choose a color$');

    // The chooser and then another window take the focus: the window stays.
    xdotool('windowactivate', '--sync', chooser);
    await sleep(600);
    assert.equal(iconic(id), false);
    xdotool('windowactivate', '--sync', otherId);
    await sleep(600);
    assert.equal(iconic(id), false);

    // A swatch and "Select": the status takes the colour and the chooser is gone.
    xdotool('windowactivate', '--sync', chooser);
    const { width, height } = geometry(chooser);
    xdotool('mousemove', '--window', chooser, '30', '30', 'click', '1');
    await sleep(200);
    xdotool('mousemove', '--window', chooser, String(width - 45), String(height - 25), 'click', '1');
    const file = path.join(app.home.configDir, 'data', 'projects', 'projects.json');
    const active = await eventually(() => readJson(file)?.statusDefinitions.find((d) => d.id === 'active'), { what: 'the new colour saved' });
    assert.match(active.color, /^#[0-9a-f]{6}$/);
    assert.notEqual(active.color, '#008577');
    assert.equal(await app.run(() => document.querySelector('input[aria-label="Color for Active"]').value), active.color);

    // Closed: auto-dismiss is back, so focus elsewhere minimises the window again.
    xdotool('windowactivate', '--sync', id);
    await eventually(() => !iconic(id), { what: 'Oxle in front' });
    xdotool('windowactivate', '--sync', otherId);
    await eventually(() => iconic(id), { what: 'auto-dismiss after the chooser closed' });
  } finally {
    other.kill();
    await app.stop();
  }
});
