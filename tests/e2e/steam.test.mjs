// Steam games in the real program: the games of a Steam folder in the user's home appear on the
// Media module's games page with their artwork, and Play starts Steam (a fake `steam` on the
// PATH that records its arguments) with the launch switch and the app id.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { clickButton, eventually, root, startOxle, tempHome } from './harness.mjs';

const u32 = (n) => {
  const b = Buffer.alloc(4);
  b.writeUInt32LE(n);
  return b;
};
const cstr = (s) => Buffer.concat([Buffer.from(s, 'utf8'), Buffer.from([0])]);

// A version 28 catalog: apps with appinfo { common { name, type } }, ended by a zero app id.
function catalog(apps) {
  const field = (type, key, payload) => Buffer.concat([Buffer.from([type]), cstr(key), payload]);
  const object = (key, fields) => field(0, key, Buffer.concat([...fields, Buffer.from([8])]));
  const entries = apps.map(({ id, name, type }) => {
    const data = Buffer.concat([
      object('appinfo', [object('common', [field(1, 'name', cstr(name)), field(1, 'type', cstr(type))])]),
      Buffer.from([8]),
    ]);
    return Buffer.concat([u32(id), u32(60 + data.length), Buffer.alloc(60), data]);
  });
  return Buffer.concat([u32(0x07564428), u32(1), ...entries, u32(0)]);
}

function manifest(library, id, name, installed = true) {
  const dir = `Game ${id}`;
  mkdirSync(path.join(library, 'steamapps', 'common', dir), { recursive: true });
  writeFileSync(
    path.join(library, 'steamapps', `appmanifest_${id}.acf`),
    `"AppState"\n{\n\t"appid"\t\t"${id}"\n\t"name"\t\t"${name}"\n\t"StateFlags"\t\t"${installed ? 4 : 2}"\n\t"installdir"\t\t"${dir}"\n}\n`,
  );
}

test('the installed games of the Steam folder are listed and one starts through Steam', async () => {
  const home = tempHome();
  const steam = path.join(home.home, '.local/share/Steam');
  const library = path.join(home.home, 'Games/SteamLibrary');
  mkdirSync(path.join(steam, 'steamapps'), { recursive: true });
  writeFileSync(
    path.join(steam, 'steamapps/libraryfolders.vdf'),
    `"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"${steam}"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"${library}"\n\t}\n}\n`,
  );
  manifest(steam, 620, 'Portal 2');
  manifest(library, 570, 'Dota 2');
  manifest(library, 730, 'Counter-Strike 2', false);
  manifest(steam, 228980, 'Steamworks Common Redistributables');
  mkdirSync(path.join(steam, 'appcache/librarycache/620'), { recursive: true });
  writeFileSync(
    path.join(steam, 'appcache/appinfo.vdf'),
    catalog([
      { id: 570, name: 'Dota 2', type: 'Game' },
      { id: 620, name: 'Portal 2', type: 'game' },
      { id: 730, name: 'Counter-Strike 2', type: 'game' },
      { id: 228980, name: 'Steamworks Common Redistributables', type: 'tool' },
    ]),
  );
  copyFileSync(path.join(root, 'ui/public/logo.png'), path.join(steam, 'appcache/librarycache/620/library_capsule.jpg'));

  // The fake Steam, first on the PATH.
  const bin = path.join(home.home, 'bin');
  const record = path.join(home.home, 'steam-args');
  mkdirSync(bin);
  writeFileSync(path.join(bin, 'steam'), `#!/bin/sh\nprintf '%s\\n' "$@" > '${record}.tmp'\nmv '${record}.tmp' '${record}'\n`);
  chmodSync(path.join(bin, 'steam'), 0o755);
  home.env.PATH = `${bin}:${home.env.PATH}`;

  const app = await startOxle({ home });
  try {
    await app.open('/media/games');
    const titles = await app.waitFor(
      () => {
        const found = [...document.querySelectorAll('.steam-game-title')].map((t) => t.textContent);
        return found.length === 2 && found;
      },
      { what: 'the games', timeout: 20000 },
    );
    assert.deepEqual(titles, ['Dota 2', 'Portal 2']);
    const artwork = await app.waitFor(
      () => {
        const img = [...document.querySelectorAll('.steam-game-card')]
          .find((card) => card.textContent.includes('Portal 2'))
          ?.querySelector('img');
        return img?.complete && img.naturalWidth > 0 && img.getAttribute('src');
      },
      { what: 'the artwork' },
    );
    assert.match(artwork, /^asset:\/\/localhost\/.*\/appcache\/librarycache\/620\/library_capsule\.jpg$/);

    await app.waitFor(clickButton, { what: 'the Play button' }, 'Play Portal 2');
    await eventually(() => existsSync(record), { what: 'Steam to be started' });
    assert.equal(readFileSync(record, 'utf8'), '-applaunch\n620\n');
    await app.waitFor(() => [...document.querySelectorAll('button[aria-label^="Play "]')].every((b) => !b.disabled), { what: 'the Play buttons' });

    await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await app.screenshot('steam-games.png');
  } finally {
    await app.stop();
  }
});
