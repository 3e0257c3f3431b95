import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../bridge';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { installFakeStorage, type FakeStorage } from './fakeStorage';
import { isSavePending, resetSaveQueueForTests, scheduleSave } from './saveQueue';
import { useSaveStatusStore } from './saveStatusStore';
import {
  VERSION_MISMATCH,
  deleteAppConfig,
  loadAppConfig,
  saveAppConfig,
  workspaceRead,
  workspaceWrite,
} from './storeAccess';

let host: FakeHost;
let storage: FakeStorage;

beforeEach(() => {
  vi.useFakeTimers();
  resetSaveQueueForTests();
  host = installFakeHost();
  storage = installFakeStorage(host);
});

afterEach(() => {
  host.uninstall();
  vi.useRealTimers();
});

describe('loadAppConfig', () => {
  it.each([
    ['never saved', '{}', null],
    ['empty', '', null],
    ['with a byte-order mark', '\uFEFF{"theme":"dark"}', { theme: 'dark' }],
    ['an array', '[1,2]', [1, 2]],
  ])('reads a store that is %s', async (_name, text, value) => {
    host.on('load_app_config', () => text);
    expect(await loadAppConfig('settings.json')).toEqual(value);
  });

  it('unprotects a protected store before parsing it', async () => {
    storage.stores.set('teams_secrets.json', { text: storage.protect('\uFEFF{"apiKey":"k"}') });
    expect(await loadAppConfig('teams_secrets.json', true)).toEqual({ apiKey: 'k' });
    expect(host.calls.map((call) => call.cmd)).toEqual(['load_app_config', 'unprotect_data']);
  });

  it('passes command and parse failures on', async () => {
    host.fail('load_app_config', 'Cannot recover /c/settings.json. Original files were preserved.');
    await expect(loadAppConfig('settings.json')).rejects.toBe(
      'Cannot recover /c/settings.json. Original files were preserved.',
    );
    storage.stores.set('settings.json', { text: '{' });
    await expect(loadAppConfig('settings.json')).rejects.toBeInstanceOf(SyntaxError);
    storage.stores.set('teams_secrets.json', { text: 'not protected' });
    await expect(loadAppConfig('teams_secrets.json', true)).rejects.toBe('Decryption failed');
  });
});

describe('saveAppConfig', () => {
  it('writes JSON with two-space indentation, captured when queued', async () => {
    const value = { theme: 'dark', order: ['a'] };
    const saved = saveAppConfig('settings.json', value);
    value.theme = 'light';
    await saved;
    expect(storage.stores.get('settings.json')!.text).toBe('{\n  "theme": "dark",\n  "order": [\n    "a"\n  ]\n}');
  });

  it('protects a secret store before saving it', async () => {
    await saveAppConfig('worktools_secrets.json', { token: 't' }, true);
    expect(host.calls.map((call) => call.cmd)).toEqual(['protect_data', 'save_app_config']);
    expect(host.calls[0].args).toEqual({ data: '{\n  "token": "t"\n}' });
    expect(storage.unprotected('worktools_secrets.json')).toBe('{\n  "token": "t"\n}');
  });

  it('rejects with the command text and keeps the save for retry', async () => {
    host.fail('save_app_config', 'No space left on device (os error 28)');
    await expect(saveAppConfig('settings.json', { a: 1 })).rejects.toBe('No space left on device (os error 28)');
    expect(isSavePending('settings.json')).toBe(true);
  });
});

describe('deleteAppConfig', () => {
  it('runs pending saves first, then deletes', async () => {
    storage.stores.set('settings.json', { text: '{"a":1}' });
    scheduleSave('worktools_config.json', () =>
      invoke('save_app_config', { key: 'worktools_config.json', content: '{"a":1}' }),
    );
    await deleteAppConfig('settings.json');
    expect(host.calls.map((call) => call.cmd)).toEqual(['save_app_config', 'delete_app_config']);
    expect(storage.stores.has('settings.json')).toBe(false);
  });

  it('deletes nothing and fails with the flush text while another save keeps failing', async () => {
    host.failAlways('workspace_write', 'denied');
    await workspaceWrite('todos', 'todos.json', []);
    storage.stores.set('settings.json', { text: '{}' });
    await expect(deleteAppConfig('settings.json')).rejects.toBe('Some changes could not be saved. Oxle remains open.');
    expect(host.callsOf('delete_app_config')).toEqual([]);
    expect(storage.stores.has('settings.json')).toBe(true);
  });
});

describe('workspaceRead', () => {
  it('returns null for a document that does not exist and parses one with a byte-order mark', async () => {
    expect(await workspaceRead('todos', 'todos.json')).toBeNull();
    storage.documents.set('todos/todos.json', { content: '\uFEFF[{"id":"1"}]' });
    expect(await workspaceRead('todos', 'todos.json')).toEqual([{ id: '1' }]);
    expect(host.calls[0]).toEqual({ cmd: 'workspace_read', args: { subPath: 'todos', filename: 'todos.json' } });
  });

  it('lists each recovered document once, in the order read', async () => {
    storage.documents.set('time/time.json', { content: '[]', recovered: true });
    storage.documents.set('links/links.json', { content: '[]', recovered: true });
    storage.documents.set('todos/todos.json', { content: '[]' });
    for (const [sub, file] of [['time', 'time.json'], ['todos', 'todos.json'], ['links', 'links.json'], ['time', 'time.json']]) {
      await workspaceRead(sub, file);
    }
    expect(useSaveStatusStore.getState().recovered).toEqual(['time/time.json', 'links/links.json']);
  });

  it.each([
    ['a text', 'abc'],
    ['content that is not a text', { content: 5, recovered: false }],
    ['recovered that is not a bool', { content: '[]', recovered: 'no' }],
    ['recovered missing', { content: '[]' }],
  ])('refuses an answer that is %s as a version mismatch', async (_name, answer) => {
    host.on('workspace_read', () => answer);
    await expect(workspaceRead('todos', 'todos.json')).rejects.toBe(VERSION_MISMATCH);
  });
});

describe('workspaceWrite', () => {
  it('writes under the document key and reports a failure only in the banner', async () => {
    host.fail('workspace_write', 'Refusing to save an invalid Oxle document. Original files were preserved.');
    await expect(workspaceWrite('todos', 'todos.json', [{ id: '1' }])).resolves.toBeUndefined();
    expect(host.calls[0].args).toEqual({ subPath: 'todos', filename: 'todos.json', content: '[\n  {\n    "id": "1"\n  }\n]' });
    expect(useSaveStatusStore.getState().error).toBe(
      'Could not save todos/todos.json. Your changes remain in memory. Retry before closing.',
    );
    expect(isSavePending('todos/todos.json')).toBe(true);
  });
});
