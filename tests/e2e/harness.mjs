// End-to-end harness: starts the automation build of Oxle through WebKitWebDriver (the driver of
// the same web engine the program uses) with a temporary home, and runs script in its page.
//
//   const app = await startOxle();            // build/e2e/oxle, fresh HOME
//   await app.invoke('load_app_config', { key: 'settings.json' });
//   await app.run(() => document.title);
//   await app.stop();
import { spawn, execFileSync } from 'node:child_process';
import { closeSync, existsSync, mkdtempSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const artefacts = path.join(root, 'build', 'test-artefacts');

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Whether the process `pid` (or, negative, the process group) still exists. */
export const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};
const groupAlive = (pgid) => alive(-pgid);

// Ends every process of the group led by `pgid`: politely first, then for good.
async function endGroup(pgid, leaderExited) {
  try { process.kill(-pgid, 'SIGTERM'); } catch {}
  for (let i = 0; i < 50 && groupAlive(pgid); i++) await sleep(100);
  try { process.kill(-pgid, 'SIGKILL'); } catch {}
  await leaderExited;
  for (let i = 0; i < 50 && groupAlive(pgid); i++) await sleep(100);
}

// Web-engine helper processes can still be closing files when the program has ended; a folder
// that cannot be removed yet is left to the system's temporary-file cleaning.
function removeQuietly(dir) {
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  } catch {}
}

/**
 * A fresh home folder with the XDG variables pointing into it. `userDirs` names its special
 * folders as user-dirs.dirs does (`{ MUSIC: 'Music' }` is $HOME/Music); they are made empty.
 */
export function tempHome({ userDirs = {} } = {}) {
  const home = mkdtempSync(path.join(tmpdir(), 'oxle-e2e-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    // The GL shader cache is written by web-engine processes that may outlive the test.
    MESA_SHADER_CACHE_DISABLE: 'true',
  };
  const dirs = Object.entries(userDirs);
  if (dirs.length) {
    for (const [, dir] of dirs) mkdirSync(path.join(home, dir), { recursive: true });
    mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
    writeFileSync(path.join(env.XDG_CONFIG_HOME, 'user-dirs.dirs'), dirs.map(([name, dir]) => `XDG_${name}_DIR="$HOME/${dir}"\n`).join(''));
  }
  return { home, env, configDir: path.join(home, '.config', 'app.velmoran.oxle'), remove: () => removeQuietly(home) };
}

export async function startOxle({ binary = process.env.OXLE_E2E_BIN ?? path.join(root, 'build/e2e/oxle'), home = tempHome() } = {}) {
  const port = await freePort();
  // The driver and the program it starts share a process group of their own, so stopping ends
  // both; their output goes to a file, not a pipe that the program would hold open.
  const logFile = path.join(home.home, 'webdriver.log');
  const log = openSync(logFile, 'w');
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: home.env,
    stdio: ['ignore', log, log],
    detached: true,
  });
  closeSync(log);
  const driverExited = new Promise((r) => driver.once('exit', r));
  const driverLog = () => { try { return readFileSync(logFile, 'utf8'); } catch { return ''; } };
  const base = `http://127.0.0.1:${port}`;

  async function request(method, url, body) {
    const response = await fetch(base + url, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${url}: ${JSON.stringify(json.value ?? json)}`);
    return json.value;
  }

  for (let i = 0; ; i++) {
    try {
      await request('GET', '/status');
      break;
    } catch (error) {
      if (i > 100) throw new Error(`WebKitWebDriver did not start: ${driverLog()}`);
      await sleep(50);
    }
  }
  const session = await request('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [] } } },
  });
  const id = session.sessionId;

  const app = {
    home,
    /** Runs `fn` (a function or its source) in the page and gives its result; promises are awaited. */
    async run(fn, ...args) {
      const source = typeof fn === 'function' ? fn.toString() : fn;
      const script = `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${source})(...Array.from(arguments).slice(0, -1)))
          .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error && error.message || error) }));`;
      const result = await request('POST', `/session/${id}/execute/async`, { script, args });
      if (!result.ok) throw new Error(result.error);
      return result.value;
    },
    /** Calls a command through the page's own bridge. */
    async invoke(cmd, args = {}) {
      return app.run((c, a) => window.__OXLE__.invoke(c, a), cmd, args);
    },
    /** Loads the page's route `route` (such as '/worktools/notes'). */
    async open(route) {
      await app.run((url) => { location.href = url; }, `app://localhost${route}`);
    },
    /** Waits until `fn` in the page returns a truthy value. */
    async waitFor(fn, { timeout = 10000, what = 'condition' } = {}, ...args) {
      const started = Date.now();
      for (;;) {
        const value = await app.run(fn, ...args).catch(() => null);
        if (value) return value;
        if (Date.now() - started > timeout) throw new Error(`timed out waiting for ${what}`);
        await sleep(100);
      }
    },
    /** Presses the element `selector` finds with the pointer, as a user would (with user activation). */
    async click(selector) {
      const element = await request('POST', `/session/${id}/element`, { using: 'css selector', value: selector });
      const press = [
        { type: 'pointerMove', origin: element, x: 0, y: 0 },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ];
      await request('POST', `/session/${id}/actions`, {
        actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: press }],
      });
      await request('DELETE', `/session/${id}/actions`);
    },
    /** Saves a PNG of the page into build/test-artefacts. */
    async screenshot(name) {
      // The driver answers after the page's next paint, and a page that has settled paints no
      // more (the web view composites nothing of its own): a one-pixel spot in a corner keeps
      // changing by an invisible amount until the picture is taken.
      await app.run(() => {
        const spot = document.createElement('div');
        spot.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
        document.documentElement.appendChild(spot);
        let odd = false;
        const timer = setInterval(() => { spot.style.background = (odd = !odd) ? 'rgba(0,0,0,0.01)' : 'rgba(0,0,0,0.02)'; }, 20);
        window.__oxleEndRepaint = () => { clearInterval(timer); spot.remove(); };
        return true;
      });
      const data = await request('GET', `/session/${id}/screenshot`);
      await app.run(() => { window.__oxleEndRepaint?.(); return true; });
      mkdirSync(artefacts, { recursive: true });
      const file = path.join(artefacts, name);
      writeFileSync(file, Buffer.from(data, 'base64'));
      return file;
    },
    async stop() {
      await request('DELETE', `/session/${id}`).catch(() => {});
      await endGroup(driver.pid, driverExited);
      home.remove();
    },
  };
  await app.waitFor(() => document.readyState === 'complete' && !!window.__OXLE__, { what: 'the page', timeout: 30000 });
  return app;
}

/** Saves a PNG of the whole X screen (the window with its material and position). */
export function screenshotScreen(name) {
  mkdirSync(artefacts, { recursive: true });
  const file = path.join(artefacts, name);
  execFileSync('import', ['-window', 'root', file]);
  return file;
}

/**
 * Starts the shipped build (no automation) as a user would, with a temporary home. Gives the
 * process, its home, and a way to find its X window.
 */
export async function startProgram({ binary = process.env.OXLE_BIN ?? path.join(root, 'build/default/oxle'), home = tempHome() } = {}) {
  // A process group of its own, so stopping also ends the web engine's helper processes.
  const child = spawn(binary, [], { env: home.env, stdio: 'ignore', detached: true });
  const exited = new Promise((r) => child.once('exit', (code, signal) => r({ code, signal })));
  return {
    child,
    home,
    exited,
    /** The X id of the program's visible top-level window, once mapped. */
    window({ timeout = 15000 } = {}) {
      return findWindow('^Oxle$', { pid: child.pid, timeout });
    },
    async stop() {
      await endGroup(child.pid, exited);
      home.remove();
    },
  };
}

/** Waits until `check()` is truthy. */
export async function eventually(check, { timeout = 10000, what = 'condition' } = {}) {
  const started = Date.now();
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() - started > timeout) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/** Runs xdotool and gives its output. Searching races with windows coming and going, so its X errors are not shown. */
export const xdotool = (...args) =>
  execFileSync('xdotool', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();

/** Waits for a visible window whose title matches `name` (of the process `pid`, if given); gives its X id. */
export function findWindow(name, { pid, timeout = 10000, what = `the window ${name}` } = {}) {
  const byPid = pid === undefined ? [] : ['--pid', String(pid)];
  return eventually(() => {
    try {
      return xdotool('search', '--onlyvisible', ...byPid, '--name', name).split('\n')[0];
    } catch {
      return '';
    }
  }, { timeout, what });
}

/** Another top-level window, to take the focus from the program's. */
export function otherWindow(title = 'oxle-e2e-other', text = 'another window') {
  const child = spawn('xmessage', ['-title', title, '-geometry', '+0+0', text], { stdio: 'ignore' });
  return {
    /** Its X id, once it is shown. */
    id: () => findWindow(`^${title}$`),
    kill: () => child.kill(),
  };
}

/** Whether the window manager has minimised the window. */
export const iconic = (id) => /window state: Iconic/.test(xprop(id, 'WM_STATE'));

/** X properties of a window, as xprop prints them. */
export function xprop(id, ...names) {
  return execFileSync('xprop', ['-id', id, ...names], { encoding: 'utf8' });
}

/** Geometry of a window as xwininfo reports it. */
export function geometry(id) {
  const text = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const get = (label) => Number(text.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: get('Absolute upper-left X'), y: get('Absolute upper-left Y'), width: get('Width'), height: get('Height') };
}

/** The parsed JSON file, or null while it does not exist. */
export const readJson = (file) => (existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null);

/** A local path as the page's addresses carry it: every byte outside the unreserved set and '/' percent-encoded. */
export const encodeFilePath = (file) =>
  Array.from(new TextEncoder().encode(file), (byte) => {
    const c = String.fromCharCode(byte);
    return /[A-Za-z0-9\/\-_.~]/.test(c) ? c : '%' + byte.toString(16).toUpperCase().padStart(2, '0');
  }).join('');

// Page helpers: functions to pass to `app.run` or `app.waitFor`, run inside the page.

/** Clicks the enabled button with this label or text; false when there is none yet. */
export const clickButton = (label) => {
  // Only a button a user could click: enabled and shown (not inside a closed dialog).
  const button = [...document.querySelectorAll('button')].find(
    (b) =>
      !b.disabled &&
      b.getClientRects().length > 0 &&
      (b.getAttribute('aria-label') === label || b.textContent.trim() === label),
  );
  if (!button) return false;
  button.click();
  return true;
};

/** Types `text` into a field as a user would (React sees an input event); false when absent. */
export const typeInto = (selector, text) => {
  const field = document.querySelector(selector);
  if (!field) return false;
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, text);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
};

/** Opens the row `title` of the media list `list` (a library, folder or album); false when absent. */
export const openMediaRow = (list, title) => {
  const button = document.querySelector(`ul[aria-label="${list}"] button.media-row-open[aria-label="${title}"]`);
  if (!button) return false;
  button.click();
  return true;
};
