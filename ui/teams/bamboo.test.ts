import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeStorage, type FakeStorage } from '../persistence/fakeStorage';
import { resetSaveQueueForTests } from '../persistence/saveQueue';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import {
  AVATAR_LIMIT,
  authorization,
  cacheAvatar,
  directoryEntry,
  freshCacheData,
  normalizeSubdomain,
  readAvatarFile,
  searchDirectory,
  timeOffRecord,
  whosOut,
} from './bamboo';
import { installFakeBamboo, PNG_BYTES, PNG_DATA_URL, type FakeBamboo } from './fakeBamboo';

const NOW = 1_700_000_000_000;
const HOUR = 60 * 60 * 1000;
const DIRECTORY = 'teams/bamboo_directory_cache.json';
const TIMEOFF = 'teams/bamboo_timeoff_cache.json';
const API = 'https://acme.bamboohr.com/api/gateway.php/acme/v1/';

let host: FakeHost;
let storage: FakeStorage;
let bamboo: FakeBamboo;

beforeEach(() => {
  resetSaveQueueForTests();
  host = installFakeHost();
  storage = installFakeStorage(host);
  bamboo = installFakeBamboo(host);
});
afterEach(() => host.uninstall());

const cache = (path: string) => JSON.parse(storage.documents.get(path)!.content);
const seedCache = (path: string, value: unknown) => storage.documents.set(path, { content: JSON.stringify(value) });

it('takes only a subdomain from what the user typed', () => {
  const cases: [string, string | null][] = [
    ['ACME', 'acme'],
    ['  acme  ', 'acme'],
    ['https://acme.bamboohr.com/home/dashboard', 'acme'],
    ['acme.bamboohr.com', 'acme'],
    ['my-company2', 'my-company2'],
    ['a', 'a'],
    ['a'.repeat(63), 'a'.repeat(63)],
    ['a'.repeat(64), null],
    ['acme_inc', null],
    ['-acme', null],
    ['acme-', null],
    ['acme.example.com', null],
    ['http://acme', null],
    ['https://', null],
    ['', null],
  ];
  for (const [typed, expected] of cases) expect(normalizeSubdomain(typed), typed).toBe(expected);
});

it('maps directory employees and who-is-out records to texts', () => {
  const employees: [Record<string, unknown>, Record<string, unknown>][] = [
    [
      { id: 7, firstName: 'Kim', lastName: 'Lee', displayName: 'K. Lee', jobTitle: 'Engineer', workEmail: 'kim@acme.com', photoUrl: 'https://images.bamboohr.com/7.jpg' },
      { id: '7', displayName: 'Kim Lee', firstName: 'Kim', lastName: 'Lee', jobTitle: 'Engineer', workEmail: 'kim@acme.com', photoUrl: 'https://images.bamboohr.com/7.jpg' },
    ],
    [
      { id: '8', firstName: 'Ana', displayName: 'Ana B.', jobTitle: '', photoUrl: 42 },
      { id: '8', displayName: 'Ana B.', firstName: 'Ana', lastName: '', jobTitle: 'Team Member', workEmail: '' },
    ],
    [{ lastName: null, photoUrl: null }, { id: '', displayName: '', firstName: '', lastName: '', jobTitle: 'Team Member', workEmail: '' }],
  ];
  for (const [input, expected] of employees) expect(directoryEntry(input)).toEqual(expected);
  expect(timeOffRecord({ id: 3, employeeId: 7, name: 'Kim Lee', start: '2024-05-01', end: '2024-05-03', type: 'Vacation' })).toEqual({
    id: '3', employeeId: '7', name: 'Kim Lee', start: '2024-05-01', end: '2024-05-03', type: 'Vacation',
  });
  expect(timeOffRecord({ employeeId: { x: 1 }, name: null })).toEqual({ id: '', employeeId: '', name: '', start: '', end: '', type: '' });
});

it('counts a cache only when it is an object with a past finite timestamp and a data list', () => {
  const data = [{ id: '1' }];
  const cases: [unknown, number[] | null][] = [
    [{ timestamp: NOW - HOUR + 1, data }, [1]],
    [{ timestamp: NOW, data: [{ id: '1' }, 'x', null, [1]] }, [1]],
    [{ timestamp: NOW - HOUR, data }, null],
    [{ timestamp: NOW + 1, data }, null],
    [{ timestamp: Infinity, data }, null],
    [{ timestamp: NaN, data }, null],
    [{ timestamp: String(NOW), data }, null],
    [{ timestamp: NOW, data: { id: '1' } }, null],
    [{ data }, null],
    [[{ timestamp: NOW, data }], null],
    [null, null],
  ];
  for (const [document, expected] of cases) {
    const result = freshCacheData(document, HOUR, NOW);
    expect(result === null ? null : result.map(() => 1), JSON.stringify(document)).toEqual(expected);
  }
});

describe('directory search', () => {
  beforeEach(() => {
    bamboo.employees = [{ id: 7, firstName: 'Kim', lastName: 'Lee', jobTitle: 'Engineer', photoUrl: 'https://images.bamboohr.com/7.jpg' }];
  });

  it('asks the company directory with the key, caches the list and answers from it for a day, for any domain', async () => {
    const list = await searchDirectory('ACME', 'key-1', NOW);
    expect(list.map((e) => e.displayName)).toEqual(['Kim Lee']);
    expect(bamboo.requests).toEqual([
      { url: `${API}employees/directory`, headers: { Authorization: authorization('key-1'), Accept: 'application/json' } },
    ]);
    expect(authorization('key-1')).toBe(`Basic ${btoa('key-1:x')}`);
    expect(cache(DIRECTORY)).toEqual({ timestamp: NOW, data: list });

    expect(await searchDirectory('other', 'key-1', NOW + 24 * HOUR - 1)).toEqual(list);
    expect(bamboo.requests).toHaveLength(1);
    await searchDirectory('acme', 'key-1', NOW + 24 * HOUR);
    expect(bamboo.requests).toHaveLength(2);
  });

  it('fails with the status, or on an invalid subdomain without asking, and caches nothing', async () => {
    bamboo.status.directory = 401;
    await expect(searchDirectory('acme', 'wrong', NOW)).rejects.toBe('BambooHR API Error: 401');
    await expect(searchDirectory('ac_me', 'key', NOW)).rejects.toBe('Invalid BambooHR subdomain');
    expect(bamboo.requests).toHaveLength(1);
    expect(storage.documents.has(DIRECTORY)).toBe(false);
  });

  it('ignores a cache that cannot be read or saved, and drops photo addresses that are not texts', async () => {
    seedCache(DIRECTORY, { timestamp: NOW - HOUR, data: [{ id: '9', displayName: 'Cached', photoUrl: { src: 'x' } }] });
    const cached = await searchDirectory('acme', 'key', NOW);
    expect(cached).toEqual([{ id: '9', displayName: 'Cached', firstName: '', lastName: '', jobTitle: '', workEmail: '' }]);
    expect(bamboo.requests).toHaveLength(0);

    host.failAlways('workspace_read', 'The file could not be read.').failAlways('workspace_write', 'Disk full');
    expect((await searchDirectory('acme', 'key', NOW)).map((e) => e.id)).toEqual(['7']);
    expect(bamboo.requests).toHaveLength(1);
  });
});

describe("who's out", () => {
  const records = [{ id: 1, employeeId: 7, name: 'Kim Lee', start: '2024-05-01', end: '2024-05-03', type: 'Vacation' }];

  it('answers from a cache younger than an hour, else asks and caches', async () => {
    bamboo.whosOut = records;
    seedCache(TIMEOFF, { timestamp: NOW - HOUR, data: [{ id: 'old' }] });
    const fresh = await whosOut('acme', 'key', NOW);
    expect(fresh.map((r) => r.employeeId)).toEqual(['7']);
    expect(bamboo.requests.map((r) => r.url)).toEqual([`${API}time_off/whos_out`]);
    expect(cache(TIMEOFF)).toEqual({ timestamp: NOW, data: fresh });
    expect(await whosOut('acme', 'key', NOW + HOUR - 1)).toEqual(fresh);
    expect(bamboo.requests).toHaveLength(1);
  });

  it('gives an empty list on any failure and leaves the cache as it was', async () => {
    const stale = { timestamp: NOW - 2 * HOUR, data: [{ id: 'old' }] };
    seedCache(TIMEOFF, stale);
    bamboo.status.whosOut = 401;
    expect(await whosOut('acme', 'key', NOW)).toEqual([]);
    bamboo.status.whosOut = 200;
    bamboo.rawBody = '<html>Maintenance</html>';
    expect(await whosOut('acme', 'key', NOW)).toEqual([]);
    host.fail('plugin:http|fetch', 'The server could not be reached.');
    expect(await whosOut('acme', 'key', NOW)).toEqual([]);
    expect(await whosOut('not valid!', 'key', NOW)).toEqual([]);
    expect(cache(TIMEOFF)).toEqual(stale);
    expect(bamboo.requests).toHaveLength(2);

    bamboo.rawBody = '{"not":"a list"}';
    expect(await whosOut('acme', 'key', NOW)).toEqual([]);
    expect(cache(TIMEOFF)).toEqual({ timestamp: NOW, data: [] });
  });
});

describe('avatar caching', () => {
  const PHOTO = 'https://images.bamboohr.com/photos/7.jpg';

  it('turns a BambooHR photo into a data URL, with the key when given', async () => {
    bamboo.photos.set(PHOTO, { type: 'image/png', bytes: PNG_BYTES });
    expect(await cacheAvatar(PHOTO, 'key')).toBe(PNG_DATA_URL);
    expect(bamboo.requests[0]).toEqual({ url: PHOTO, headers: { Authorization: authorization('key') } });
    expect(await cacheAvatar(PHOTO)).toBe(PNG_DATA_URL);
    expect(bamboo.requests[1].headers).toEqual({});
    bamboo.photos.set(PHOTO, { type: null, bytes: PNG_BYTES });
    expect(await cacheAvatar(PHOTO)).toBe(PNG_DATA_URL.replace('image/png', 'image/jpeg'));
    expect(await cacheAvatar('data:image/gif;base64,R0')).toBe('data:image/gif;base64,R0');
  });

  it('gives no picture for other hosts, plain http, failures, other types or more than 5 MiB', async () => {
    const big = new Uint8Array(AVATAR_LIMIT + 1);
    bamboo.photos.set(`${PHOTO}?html`, { type: 'text/html', bytes: PNG_BYTES });
    bamboo.photos.set(`${PHOTO}?gone`, { type: 'image/png', bytes: PNG_BYTES, status: 404 });
    bamboo.photos.set(`${PHOTO}?stated`, { type: 'image/png', bytes: PNG_BYTES, length: AVATAR_LIMIT + 1 });
    bamboo.photos.set(`${PHOTO}?big`, { type: 'image/png', bytes: big, length: null });
    bamboo.photos.set(`${PHOTO}?limit`, { type: 'image/png', bytes: big.subarray(1), length: null });
    const cases: [string | undefined, boolean, boolean][] = [
      // address, asked, picture
      [undefined, false, false],
      ['https://images.example.com/7.jpg', false, false],
      ['https://evilbamboohr.com/7.jpg', false, false],
      ['http://images.bamboohr.com/7.jpg', false, false],
      ['https://images.bamboohr.com:8443/7.jpg', false, false],
      ['not an address', false, false],
      [`${PHOTO}?html`, true, false],
      [`${PHOTO}?gone`, true, false],
      [`${PHOTO}?stated`, true, false],
      [`${PHOTO}?big`, true, false],
      [`${PHOTO}?limit`, true, true],
    ];
    for (const [address, asked, picture] of cases) {
      bamboo.requests.length = 0;
      const result = await cacheAvatar(address, 'key');
      expect(bamboo.requests.length > 0, String(address)).toBe(asked);
      expect(result !== null && result.startsWith('data:image/png;base64,'), String(address)).toBe(picture);
    }
    host.fail('plugin:http|fetch', 'The request timed out.');
    expect(await cacheAvatar(PHOTO, 'key')).toBeNull();
  });

  it('takes an uploaded picture with the same checks', async () => {
    const png = new File([PNG_BYTES], 'me.png', { type: 'image/png' });
    expect(await readAvatarFile(png)).toBe(PNG_DATA_URL);
    const refused = 'Choose an image file of 5 MB or less.';
    await expect(readAvatarFile(new File(['<svg/>'], 'x.html', { type: 'text/html' }))).rejects.toBe(refused);
    await expect(readAvatarFile(new File([new Uint8Array(AVATAR_LIMIT + 1)], 'big.png', { type: 'image/png' }))).rejects.toBe(refused);
  });
});
