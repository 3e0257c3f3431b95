// The dashboard in the real program: a project and a team member written through the workspace
// commands show in the Active projects, My team and Birthdays widgets once the page loads them;
// a running work entry in the Time Tracker widget; a world clock added in its dialog, a hidden
// widget and a widget dragged to a new place land in dashboard.json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { clickButton, eventually, readJson, startOxle, typeInto } from './harness.mjs';

const two = (n) => String(n).padStart(2, '0');

// Page helpers (run inside the page).
const widgetText = (label) => document.querySelector(`section[aria-label="${label}"]`)?.textContent ?? '';
const dragWidget = (handleLabel, targetLabel, place) => {
  const handle = [...document.querySelectorAll('button')].find((b) => b.getAttribute('aria-label')?.startsWith(handleLabel));
  const target = document.querySelector(`section[aria-label="${targetLabel}"]`);
  if (!handle || !target) return false;
  const rect = target.getBoundingClientRect();
  const clientY = place === 'before' ? rect.top + 4 : rect.bottom - 4;
  const data = new DataTransfer();
  handle.dispatchEvent(new DragEvent('dragstart', { dataTransfer: data, bubbles: true, cancelable: true }));
  for (const type of ['dragenter', 'dragover', 'drop']) {
    target.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true, clientY, clientX: rect.left + 8 }));
  }
  handle.dispatchEvent(new DragEvent('dragend', { dataTransfer: data, bubbles: true }));
  return true;
};
const widgetOrderOnPage = () => [...document.querySelectorAll('section[data-widget]')].map((s) => s.dataset.widget);

test('the dashboard shows a project, a member and a running entry, and keeps its layout', async () => {
  const app = await startOxle();
  try {
    const data = path.join(app.home.configDir, 'data');
    const now = Date.now();
    const tomorrow = new Date(now + 86_400_000);
    const birthday = `${two(tomorrow.getMonth() + 1)}-${two(tomorrow.getDate())}`;
    const member = { id: 'm-1', fullName: 'Ann Lee', role: 'Designer', tags: ['My Team'], health: 'green', birthday };
    const outsider = { id: 'm-2', fullName: 'Bo Chan', role: 'Vendor', tags: [], health: 'gray', birthday: '13-40' };
    const status = (id, name, closesProject) => ({ id, name, color: '#0078d4', exclusiveGroup: 'lifecycle', closesProject });
    const project = (id, title, statuses, updatedAt) => ({
      id,
      title,
      description: '',
      color: '#8b5cf6',
      statuses,
      memberIds: ['m-1'],
      externalMembers: [],
      progress: 42,
      createdAt: updatedAt,
      updatedAt,
    });
    await app.run(async (docs) => {
      for (const [subPath, filename, value] of docs) {
        await window.__OXLE__.invoke('workspace_write', { subPath, filename, content: JSON.stringify(value, null, 2) });
      }
    }, [
      ['teams', 'teams.json', { members: [member, outsider], interactions: [], config: { teamName: 'My Team', bambooDomain: '' } }],
      [
        'projects',
        'projects.json',
        {
          schemaVersion: 2,
          projects: [project('p-1', 'Website relaunch', ['active'], now - 1000), project('p-2', 'Old launch', ['done'], now)],
          statusDefinitions: [status('active', 'Active', false), status('done', 'Done', true)],
          defaultStatusId: 'active',
        },
      ],
      [
        'time',
        'time.json',
        {
          schemaVersion: 2,
          timeLogs: [{ id: 't-1', label: 'Deep work', color: '#0078D4', startTime: now - 65_000, endTime: null, tag: 'common' }],
          activeTimeLogId: 't-1',
        },
      ],
    ]);

    await app.open('/worktools');
    await app.waitFor(() => document.querySelector('section[aria-label="World clock"]'), { what: 'the dashboard', timeout: 20000 });
    await app.waitFor((t) => document.querySelector('section[aria-label="Active projects"]')?.textContent.includes(t), { what: 'the project' }, 'Website relaunch');
    const projects = await app.run(widgetText, 'Active projects');
    assert.match(projects, /^Active projects \(1\)/);
    assert.match(projects, /42%/);
    assert.match(projects, /Active/);
    assert.doesNotMatch(projects, /Old launch/);
    const team = await app.run(widgetText, 'My team');
    assert.match(team, /1 Members/);
    assert.match(team, /People you keep in view\. Attendance is not connected\./);
    const birthdays = await app.run(widgetText, 'Birthdays');
    assert.match(birthdays, /Ann Lee/);
    assert.doesNotMatch(birthdays, /Bo Chan/);
    assert.match(await app.run(widgetText, "Who's out"), /Availability is not connected\./);
    const time = await app.run(widgetText, 'Time Tracker');
    assert.match(time, /Tracking work/);
    assert.match(time, /Deep work/);
    assert.match(time, /00:01:0\d/);

    // Opening the project from the widget asks the projects page for it and records the visit.
    await app.run(() => [...document.querySelectorAll('.dash-project')].find((b) => b.textContent.includes('Website relaunch')).click());
    await app.waitFor(() => location.pathname === '/worktools/projects', { what: 'the projects page' });
    await app.run(() => history.back());
    await app.waitFor((t) => document.querySelector('section[aria-label="Continue"]')?.textContent.includes(t), { what: 'the visit in Continue' }, 'Project · Viewed');

    // A city added in the dialog.
    await app.run(clickButton, 'Add city');
    await app.waitFor(typeInto, { what: 'the city name' }, 'input[placeholder="e.g. London"]', 'Lisbon');
    await app.run(clickButton, 'Choose a representative city');
    await app.waitFor(() => {
      const option = [...document.querySelectorAll('[role="option"]')].find((o) => o.textContent.includes('London'));
      option?.click();
      return !!option;
    }, { what: 'the zone list' });
    await app.run(() => [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Add city').click());
    const file = path.join(data, 'dashboard', 'dashboard.json');
    let saved = await eventually(() => {
      const doc = readJson(file);
      return doc?.cities?.length === 4 ? doc : null;
    }, { what: 'the city in dashboard.json' });
    assert.deepEqual({ ...saved.cities[3], id: '' }, { id: '', name: 'Lisbon', timezone: 'Europe/London' });

    // Hide Who's out from the menu, then drag the world clock before Continue.
    await app.run(clickButton, 'Oxle menu');
    await app.waitFor(() => document.querySelector('details.dash-menu-widgets'), { what: 'the widget menu' });
    await app.run(() => {
      document.querySelector('details.dash-menu-widgets').open = true;
      [...document.querySelectorAll('[aria-label="Visible widgets"] button')].find((b) => b.textContent === "Who's out").click();
    });
    await app.run(clickButton, 'Arrange widgets');
    await app.waitFor(() => document.querySelector('.dash-drag-handle'), { what: 'the arranging mode' });
    await app.run(dragWidget, 'Drag World clock', 'Continue', 'before');
    assert.deepEqual(await app.run(widgetOrderOnPage), ['clock', 'continue', 'time', 'composition', 'projects', 'birthdays']);
    saved = await eventually(() => {
      const doc = readJson(file);
      return doc?.widgetOrder?.[0] === 'clock' ? doc : null;
    }, { what: 'the new order in dashboard.json' });
    assert.equal(saved.visibleWidgets.out, false);
    assert.deepEqual(saved.widgetOrder, ['clock', 'continue', 'time', 'composition', 'projects', 'out', 'birthdays']);

    // The layout survives a restart of the page.
    // A mark on the old document tells it apart from the reloaded one.
    await app.run(() => {
      window.__beforeReload = true;
      location.reload();
    });
    const order = await app.waitFor(
      () => !window.__beforeReload && document.querySelector('section[data-widget]') && [...document.querySelectorAll('section[data-widget]')].map((s) => s.dataset.widget),
      { what: 'the dashboard again', timeout: 20000 },
    );
    assert.deepEqual(order, ['clock', 'continue', 'time', 'composition', 'projects', 'birthdays']);
  } finally {
    await app.stop();
  }
});
