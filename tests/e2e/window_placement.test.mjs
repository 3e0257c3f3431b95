// Where the real window lands and how it behaves on a real X screen with a window manager:
// just above the taskbar allowance, centred (Linux desktops state no taskbar alignment), placed
// again when it gains focus and when the screen layout changes, and minimised shortly after the
// focus moves to another window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { eventually, findWindow, geometry, iconic, otherWindow, sleep, startOxle, startProgram, tempHome, xdotool } from './harness.mjs';

function screenSize() {
  const text = execFileSync('xwininfo', ['-root'], { encoding: 'utf8' });
  const get = (label) => Number(text.match(new RegExp(`${label}:\\s+(\\d+)`))[1]);
  return { width: get('Width'), height: get('Height') };
}

// The place on a monitor at (0, 0) with scale 1: centred, 48 + 12 pixels above the bottom.
function expectedPlace({ width, height }) {
  return { x: Math.trunc((width - 640) / 2), y: height - 720 - 48 - 12 };
}

const position = (id) => {
  const { x, y } = geometry(id);
  return { x, y };
};
const samePlace = (id, want) => {
  const { x, y } = position(id);
  return x === want.x && y === want.y;
};

function hasXrandr() {
  try {
    execFileSync('xrandr', ['--version'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

test('the window lands centred just above the taskbar allowance and keeps its size', async () => {
  const app = await startProgram();
  try {
    const id = await app.window();
    const want = expectedPlace(screenSize());
    assert.deepEqual(geometry(id), { ...want, width: 640, height: 720 });
    // It stays there while it keeps the focus (no auto-dismiss, no stray placement).
    await sleep(800);
    assert.deepEqual(position(id), want);
    assert.equal(iconic(id), false);
  } finally {
    await app.stop();
  }
});

test('at a scale factor of 2 the arithmetic runs in physical pixels', async () => {
  // GDK's own scale setting; the program reads no environment of its own.
  const scaled = tempHome();
  scaled.env.GDK_SCALE = '2';
  const app = await startProgram({ home: scaled });
  try {
    const id = await app.window();
    const { width, height } = screenSize();
    // 640 x 720 logical pixels are 1280 x 1440 physical; the allowance and margin double too.
    const want = { x: Math.trunc((width - 1280) / 2), y: height - 1440 - 96 - 24, width: 1280, height: 1440 };
    await eventually(() => samePlace(id, want), { what: 'the scaled placement' });
    assert.deepEqual(geometry(id), want);
  } finally {
    await app.stop();
  }
});

test('focus elsewhere minimises the window; focus back places it again', async () => {
  const app = await startProgram();
  const other = otherWindow();
  try {
    const id = await app.window();
    const want = expectedPlace(screenSize());
    await eventually(() => samePlace(id, want), { what: 'the first placement' });
    // Somewhere else, by the window manager's hand: gaining focus later must undo this.
    xdotool('windowmove', '--sync', id, '100', '100');
    assert.deepEqual(position(id), { x: 100, y: 100 });

    const otherId = await other.id();
    const lostFocus = Date.now();
    xdotool('windowactivate', '--sync', otherId);
    await eventually(() => iconic(id), { timeout: 3000, what: 'the window to minimise' });
    assert.ok(Date.now() - lostFocus < 3000);

    xdotool('windowactivate', '--sync', id);
    await eventually(() => !iconic(id) && samePlace(id, want), { timeout: 3000, what: 'the window back at its place' });
    assert.deepEqual(geometry(id), { ...want, width: 640, height: 720 });
  } finally {
    other.kill();
    await app.stop();
  }
});

test('a new screen layout places the window again within about 750 ms', { skip: !hasXrandr() && 'xrandr is not installed' }, async () => {
  const app = await startProgram();
  const before = screenSize();
  const xrandr = (...args) => execFileSync('xrandr', args, { stdio: 'ignore' });
  const mode = '1280x720';
  let modeAdded = false;
  try {
    const id = await app.window();
    await eventually(() => samePlace(id, expectedPlace(before)), { what: 'the first placement' });

    // A smaller screen, as when another display takes over.
    xrandr('--newmode', mode, '74.48', '1280', '1336', '1472', '1664', '720', '721', '724', '746', '-HSync', '+Vsync');
    modeAdded = true;
    xrandr('--addmode', 'screen', mode);
    xrandr('--output', 'screen', '--mode', mode);
    const changed = Date.now();
    // Placement uses the whole height and does not clamp to the screen: y is -60 here.
    await eventually(() => samePlace(id, expectedPlace({ width: 1280, height: 720 })), {
      timeout: 3000,
      what: 'the placement on the smaller screen',
    });
    assert.ok(Date.now() - changed < 2000, 'placed within a poll interval and some margin');

    xrandr('--output', 'screen', '--mode', `${before.width}x${before.height}`);
    await eventually(() => samePlace(id, expectedPlace(before)), { timeout: 3000, what: 'the placement back on the full screen' });
  } finally {
    // The display is shared with the other tests: leave it as it was.
    if (modeAdded) {
      try { xrandr('--output', 'screen', '--mode', `${before.width}x${before.height}`); } catch {}
      try { xrandr('--delmode', 'screen', mode); } catch {}
      try { xrandr('--rmmode', mode); } catch {}
    }
    await app.stop();
  }
});

// The page's drag region asks the host to start the window-move loop while the primary button is
// down; the window then follows the pointer until the button is released. Driven through the
// page's bridge (the automation build), with the pointer moved by the X server.
test('a window drag started with the primary button down moves the window with the pointer', async () => {
  const app = await startOxle();
  try {
    const id = await findWindow('^Oxle$');
    const start = position(id);
    const grip = { x: start.x + 320, y: start.y + 700 };
    xdotool('mousemove', String(grip.x), String(grip.y));
    xdotool('mousedown', '1');
    try {
      await app.invoke('plugin:window|start_dragging');
      await sleep(200);
      for (let i = 1; i <= 10; i++) {
        xdotool('mousemove', String(grip.x + i * 15), String(grip.y - i * 5));
        await sleep(30);
      }
    } finally {
      xdotool('mouseup', '1');
    }
    await eventually(() => samePlace(id, { x: start.x + 150, y: start.y - 50 }), { timeout: 3000, what: 'the dragged window' });

    // The drag ended with the release: moving the pointer again leaves the window where it is.
    const dropped = position(id);
    xdotool('mousemove', String(grip.x - 200), String(grip.y - 200));
    await sleep(300);
    assert.deepEqual(position(id), dropped);
  } finally {
    await app.stop();
  }
});
