// Self-update of the per-user install: the package is installed into a temporary home with its
// install script, started, finds a newer release on a local HTTPS feed, downloads and verifies
// it, installs it and restarts; the new version starts from the stable path, and only then is
// the old version's folder removed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { alive, clickButton, eventually, findWindow, root, startOxle, tempHome } from './harness.mjs';
import { makeTestCa, routeTo, startHttpsServer } from './tls.mjs';

const build = path.join(root, 'build/e2e');
const HOST = 'updates.velmoran.app';
const FEED = '/api/v1/products/oxle/updates/user-test/linux/x86_64/0.5.0';
const PACKAGE = '/packages/oxle-0.6.0-linux-x86_64.tar.gz';

/** The per-user package of `version` made from the automation build, as a .tar.gz. */
function makePackage(work, version) {
  const top = `oxle-${version}-linux-x86_64`;
  const folder = path.join(work, version, top);
  if (version === '0.5.0') {
    execFileSync('cmake', ['--install', build, '--component', 'peruser', '--prefix', folder], { stdio: 'ignore' });
  } else {
    cpSync(path.join(work, '0.5.0', 'oxle-0.5.0-linux-x86_64'), folder, { recursive: true });
    writeFileSync(path.join(folder, 'version'), `${version}\n`);
  }
  const file = path.join(work, `${top}.tar.gz`);
  execFileSync('tar', ['-czf', file, '-C', path.join(work, version), top]);
  return { folder, file };
}

/** Base64 of the minisign signature file, signed with the automation build's test key. */
function sign(work, file, version) {
  const signature = `${file}.minisig`;
  execFileSync('minisign', ['-S', '-s', path.join(build, 'test-release-key/key.sec'), '-m', file, '-x', signature,
    '-t', `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${path.basename(file)}\tversion:${version}`], { stdio: 'ignore' });
  return readFileSync(signature).toString('base64');
}

/** Process ids whose program is `exe`. */
function processesOf(exe) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`).replace(/ \(deleted\)$/, '') === exe) found.push(Number(pid));
    } catch {}
  }
  return found;
}

test('the per-user install updates itself from the signed feed and restarts into the new version', async () => {
  const work = mkdtempSync(path.join(tmpdir(), 'oxle-update-'));
  const certs = makeTestCa([HOST]);
  const home = tempHome();
  let app = null;
  let restarted = null;
  let feed = null;
  try {
    const first = makePackage(work, '0.5.0');
    const next = makePackage(work, '0.6.0');
    const signature = sign(work, next.file, '0.6.0');
    const bytes = readFileSync(next.file);
    feed = await startHttpsServer(certs, (req, res) => {
      if (req.url === FEED) {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({
          version: '0.6.0',
          notes: 'Faster start.',
          pub_date: '2025-01-10T12:00:00Z',
          platforms: { 'linux-x86_64-tar': { url: `https://${HOST}${PACKAGE}`, signature } },
        }));
      } else if (req.url === PACKAGE) {
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': bytes.length });
        res.end(bytes);
      } else {
        res.writeHead(404).end();
      }
    });
    routeTo(home.env, certs, [feed.route(HOST)]);

    execFileSync(path.join(first.folder, 'install.sh'), ['--no-polkit'], { env: home.env, stdio: 'ignore' });
    const installRoot = path.join(home.home, '.local/lib/app.velmoran.oxle');
    const stable = path.join(installRoot, 'current/oxle');
    const entry = readFileSync(path.join(home.home, '.local/share/applications/app.velmoran.oxle.desktop'), 'utf8');
    assert.match(entry, new RegExp(`^Exec="${stable.replace(/[.]/g, '\\.')}"$`, 'm'));

    app = await startOxle({ binary: stable, home });
    assert.equal(await app.invoke('oxle_updates_supported'), true);
    const [oldPid] = processesOf(path.join(installRoot, '0.5.0/oxle'));
    assert.ok(oldPid, 'the installed 0.5.0 program runs');

    // Automatic checks on: the scheduler checks at once after a reload, and the menu offers it.
    await app.run(() => {
      localStorage.setItem('oxle.automaticUpdateChecks', 'true');
      location.reload();
    });
    await app.waitFor(clickButton, { what: 'the marked menu button', timeout: 30000 }, 'Oxle menu, update available');
    await app.waitFor(clickButton, { what: 'the menu entry' }, 'Oxle update available');
    const dialog = await app.waitFor(() => {
      const d = document.querySelector('dialog.oxle-update-dialog');
      return d?.open && d.textContent;
    }, { what: 'the dialog' });
    assert.match(dialog, /Installed version 0\.5\.0/);
    assert.match(dialog, /Version 0\.6\.0/);
    assert.match(dialog, /Faster start\./);
    assert.ok(await app.run(clickButton, 'Download'));
    await app.waitFor(() => document.querySelector('.oxle-update-status')?.textContent === 'The verified update is ready to install.',
      { what: 'the verified download', timeout: 30000 });
    await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await app.screenshot('update-dialog-ready.png');
    assert.deepEqual(feed.requests.map((r) => r.url), [FEED, PACKAGE]);
    assert.equal(feed.requests[1].headers.accept, 'application/octet-stream');
    assert.ok(await app.run(clickButton, 'Install and restart'));

    // The new version starts from the stable path while the old folder is still there.
    const newExe = path.join(installRoot, '0.6.0/oxle');
    let oldFolderAtStart = null;
    restarted = await eventually(() => {
      const [pid] = processesOf(newExe);
      if (pid && oldFolderAtStart === null) oldFolderAtStart = existsSync(path.join(installRoot, '0.5.0/oxle'));
      return pid;
    }, { what: 'the new version to start', timeout: 30000 });
    assert.equal(oldFolderAtStart, true, 'the old folder is kept until the new version has started');
    assert.equal(readlinkSync(path.join(installRoot, 'current')), '0.6.0');
    await eventually(() => !alive(oldPid), { what: 'the old version to end' });
    await findWindow('^Oxle$', { pid: restarted, timeout: 30000, what: 'the new version\'s window' });
    await eventually(() => !existsSync(path.join(installRoot, '0.5.0')), { what: 'the old folder to go' });
    assert.deepEqual(readdirSync(installRoot).sort(), ['0.6.0', 'current']);
  } finally {
    if (restarted) {
      // The restarted program leads a session of its own with the web engine's processes.
      try { process.kill(-restarted, 'SIGKILL'); } catch {}
    }
    await app?.stop();
    await feed?.close();
    certs.remove();
    home.remove();
    rmSync(work, { recursive: true, force: true });
  }
});

test('the shipped build carries no test release key', () => {
  const testKey = readFileSync(path.join(build, 'test-release-key/key.pub')).toString('base64');
  const automation = readFileSync(path.join(build, 'oxle'));
  const shipped = readFileSync(process.env.OXLE_BIN ?? path.join(root, 'build/default/oxle'));
  assert.ok(automation.includes(testKey), 'the automation build trusts the test key');
  assert.equal(shipped.includes(testKey), false);
});
