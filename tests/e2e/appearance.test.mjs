// The window follows the desktop's accent colour and colour scheme, as a stand-in desktop portal
// on a private session bus announces them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { eventually, findWindow, geometry, root, screenshotScreen, sleep, startOxle, tempHome } from './harness.mjs';

/** Reads the first line a child prints. */
function firstLine(child, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start`)), 10000);
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const end = text.indexOf('\n');
      if (end >= 0) {
        clearTimeout(timer);
        resolve(text.slice(0, end));
      }
    });
    child.once('exit', () => reject(new Error(`${what} ended`)));
  });
}

/** A private session bus on which nothing starts on demand. */
async function startBus() {
  const bus = spawn('dbus-daemon', ['--nofork', '--print-address=1', `--config-file=${path.join(root, 'tests/support/portal/bus.conf')}`],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  return { address: await firstLine(bus, 'dbus-daemon'), stop: () => bus.kill() };
}

/** The stand-in portal on `bus`; `send` gives it one command and waits for its answer. */
async function startPortal(bus, args) {
  const portal = spawn('/usr/bin/python3', [path.join(root, 'tests/support/portal/fake_portal.py'), ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  assert.equal(await firstLine(portal, 'the stand-in portal'), 'ready');
  const lines = [];
  portal.stdout.on('data', (chunk) => lines.push(...String(chunk).split('\n').filter(Boolean)));
  return {
    async send(command) {
      const before = lines.length;
      portal.stdin.write(command + '\n');
      for (let i = 0; i < 100 && lines.length === before; i++) await sleep(50);
    },
    stop: () => portal.kill(),
  };
}

/** Oxle with its session bus at `bus`. */
function startOn(bus) {
  const home = tempHome();
  home.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  return startOxle({ home });
}

const look = () => ({
  accent: document.documentElement.style.getPropertyValue('--win-accent'),
  text: document.documentElement.style.getPropertyValue('--win-accent-text'),
  source: document.documentElement.dataset.accentSource,
  theme: document.documentElement.dataset.theme,
  material: document.documentElement.dataset.windowMaterial,
});

test('the page takes the accent and the colour scheme of the desktop and follows their changes', async () => {
  const bus = await startBus();
  // Debian 12's portal speaks version 1 of the settings interface.
  const portal = await startPortal(bus, ['--version', '1', '--accent', '0.1,0.5,1', '--scheme', '0']);
  const app = await startOn(bus);
  try {
    await app.waitFor(() => document.documentElement.dataset.accentSource === 'windows', { what: 'the accent' });
    // No compositing manager under this test's window manager: translucent falls back to solid.
    await app.waitFor(() => document.documentElement.dataset.windowMaterial, { what: 'the material' });
    assert.deepEqual(await app.run(look), { accent: '#1a80ff', text: '#000000', source: 'windows', theme: 'light', material: 'solid' });

    await portal.send('scheme 1');
    await app.waitFor(() => document.documentElement.dataset.theme === 'dark', { what: 'the dark theme' });
    assert.equal(await app.run(() => matchMedia('(prefers-color-scheme: dark)').matches), true);

    await portal.send('accent 0 0.2 0.4');
    await app.waitFor(() => document.documentElement.style.getPropertyValue('--win-accent') === '#003366', { what: 'the new accent' });
    assert.equal(await app.run(() => document.documentElement.style.getPropertyValue('--win-accent-text')), '#ffffff');

    await portal.send('scheme 2');
    await app.waitFor(() => document.documentElement.dataset.theme === 'light', { what: 'the light theme' });
  } finally {
    await app.stop();
    portal.stop();
    bus.stop();
  }
});

test('without a portal the page keeps its own accent and the light theme', async () => {
  const bus = await startBus();
  const app = await startOn(bus);
  try {
    await app.waitFor(() => document.documentElement.dataset.accentSource, { what: 'the accent source' });
    await app.waitFor(() => document.documentElement.dataset.windowMaterial, { what: 'the material' });
    assert.deepEqual(await app.run(look), { accent: '', text: '', source: 'fallback', theme: 'light', material: 'solid' });
  } finally {
    await app.stop();
    bus.stop();
  }
});

/** The colour of one screen pixel, as "#rrggbb". */
function pixel(x, y) {
  const text = execFileSync('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, 'txt:-'], { encoding: 'utf8' });
  return text.match(/#[0-9A-Fa-f]{6}/)[0].toLowerCase();
}

test('translucent while a compositing manager runs, solid once it stops', async () => {
  const compositor = spawn('xcompmgr', [], { stdio: 'ignore' });
  const bus = await startBus();
  const app = await startOn(bus);
  try {
    await app.waitFor(() => document.documentElement.dataset.windowMaterial === 'acrylic', { what: 'the translucent material' });
    const id = await findWindow('^Oxle$');
    const { x, y } = geometry(id);
    // The rounded corner is outside both the page and the tint: the desktop shows through.
    await eventually(() => pixel(x, y) !== '#f3f3f3', { what: 'a see-through corner' });
    await sleep(2000);  // the page's first route, for the picture
    screenshotScreen('window-translucent.png');
    compositor.kill();
    // Without a compositor the window paints its own solid background, corners included.
    await eventually(() => pixel(x, y) === '#f3f3f3', { what: 'the solid background' });
  } finally {
    compositor.kill();
    await app.stop();
    bus.stop();
  }
});
