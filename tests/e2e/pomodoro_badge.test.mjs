// The focus timer's badge in the real program: drawn onto the window's icon (_NET_WM_ICON) while
// a phase runs, gone when the timer is reset, and announced to docks on the session bus.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { clickButton, eventually, findWindow, sleep, startOxle, tempHome } from './harness.mjs';

// The icons of a window as { size: Uint32Array of ARGB pixels, top row first }.
function windowIcons(id) {
  const text = execFileSync('xprop', ['-id', id, '-notype', '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON'], { encoding: 'utf8', maxBuffer: 64 << 20 });
  const match = text.match(/_NET_WM_ICON = (.*)/s);
  if (!match) return {};
  const values = match[1].split(',').map((v) => Number(v.trim()));
  const icons = {};
  for (let i = 0; i + 2 <= values.length; ) {
    const [width, height] = [values[i], values[i + 1]];
    icons[width] = Uint32Array.from(values.slice(i + 2, i + 2 + width * height));
    assert.equal(width, height);
    i += 2 + width * height;
  }
  return icons;
}

const pixel = (icons, size, x, y) => icons[size][y * size + x];
const same = (a, b) => Object.keys(a).length === Object.keys(b).length && Object.keys(a).every((s) => b[s] && a[s].every((v, i) => v === b[s][i]));

// A private session bus with no services to start, so nothing outside the test is touched.
function privateBus() {
  const dir = mkdtempSync(path.join(tmpdir(), 'oxle-bus-'));
  const config = path.join(dir, 'bus.conf');
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>`,
  );
  const daemon = spawn('dbus-daemon', ['--config-file', config, '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = new Promise((resolve, reject) => {
    let out = '';
    daemon.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(out.trim());
    });
    daemon.once('exit', () => reject(new Error('dbus-daemon ended')));
  });
  return {
    address,
    stop() {
      daemon.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The launcher-entry updates seen on the bus: { uri, count, visible } in order.
function watchLauncherEntry(address) {
  const monitor = spawn('dbus-monitor', ['--address', address, "type='signal',interface='com.canonical.Unity.LauncherEntry',member='Update'"], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let text = '';
  monitor.stdout.on('data', (chunk) => (text += chunk));
  return {
    updates() {
      return text
        .split(/^signal /m)
        .slice(1)
        .filter((s) => s.includes('member=Update'))
        .map((s) => ({
          uri: s.match(/string "(application:[^"]*)"/)?.[1],
          count: Number(s.match(/string "count"\s+variant\s+int64 (\d+)/)?.[1]),
          visible: s.match(/string "count-visible"\s+variant\s+boolean (\w+)/)?.[1] === 'true',
        }));
    },
    stop: () => monitor.kill(),
  };
}

test('a running focus phase puts its badge on the window icon and tells docks its minutes; a reset takes it away', async () => {
  const bus = privateBus();
  const address = await bus.address;
  const monitor = watchLauncherEntry(address);
  const home = tempHome();
  home.env.DBUS_SESSION_BUS_ADDRESS = address;
  // Let the monitor subscribe before the program sends anything.
  await sleep(300);
  const app = await startOxle({ home });
  try {
    const id = await findWindow('^Oxle$');
    const plain = windowIcons(id);
    assert.deepEqual(Object.keys(plain).map(Number), [16, 24, 32, 48, 64, 96, 128]);

    await app.waitFor(clickButton, { what: 'the Time Tracker tool' }, 'Time Tracker');
    await app.waitFor(clickButton, { what: 'the Pomodoro view' }, 'Pomodoro');
    await app.waitFor(clickButton, { what: 'the Start button' }, 'Start');

    const badged = await eventually(() => {
      const icons = windowIcons(id);
      return !same(icons, plain) && icons;
    }, { what: 'the badge on the window icon' });
    // At 64 pixels the badge is drawn 1:1 over the bottom-right quarter: its centre, between the
    // two digits of "25", is the focus colour; the top-left quarter is the plain logo.
    assert.equal(pixel(badged, 64, 48, 48).toString(16), 'ff0068b8');
    assert.equal(pixel(badged, 64, 32 + 7, 32 + 9), 0xffffffff, 'the top of the "2"');
    assert.equal(pixel(badged, 128, 97, 119).toString(16), 'ff0068b8', 'below the text, scaled up');
    // Every size carries it in its bottom-right quarter only.
    for (const size of Object.keys(plain).map(Number)) {
      const half = size / 2;
      let changed = 0;
      for (let y = 0; y < size; y++)
        for (let x = 0; x < size; x++) {
          if (x < half || y < half) assert.equal(pixel(badged, size, x, y), pixel(plain, size, x, y), `${size}: ${x},${y}`);
          else if (pixel(badged, size, x, y) !== pixel(plain, size, x, y)) changed++;
        }
      assert.ok(changed > half * half * 0.5, `${size}: the badge fills its quarter`);
    }

    await eventually(() => monitor.updates().some((u) => u.visible && u.count === 25), { what: 'the launcher-entry count' });
    const running = monitor.updates().find((u) => u.visible);
    assert.equal(running.uri, 'application://app.velmoran.oxle.desktop');

    await app.waitFor(clickButton, { what: 'the Reset button' }, 'Reset');
    await eventually(() => same(windowIcons(id), plain), { what: 'the plain icon again' });
    await eventually(() => monitor.updates().at(-1)?.visible === false, { what: 'the count hidden' });
  } finally {
    await app.stop();
    monitor.stop();
    bus.stop();
  }
});
