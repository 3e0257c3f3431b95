// Reading and writing the configuration stores and the workspace documents. Every write goes
// through the save queue under the store's name or the document's "sub-folder/file name".

import { invoke } from '../bridge';
import { enqueueSave, flushAllSaves } from './saveQueue';
import { useSaveStatusStore } from './saveStatusStore';

export const VERSION_MISMATCH =
  'Oxle native/frontend versions do not match. Restart with the current build before loading data.';

/** Parses stored JSON text, ignoring one leading byte-order mark. */
export function parseStoredText(text: string): unknown {
  return JSON.parse(text.startsWith('\uFEFF') ? text.slice(1) : text);
}

/** The raw text of a store, or null when it was never saved. */
export async function loadAppConfigText(key: string): Promise<string | null> {
  const text = await invoke<string | null>('load_app_config', { key });
  return !text || text === '{}' ? null : text;
}

/** The parsed value of a configuration store, or null when it was never saved (or is "{}"). */
export async function loadAppConfig<T = unknown>(key: string, protectedStore = false): Promise<T | null> {
  const text = await loadAppConfigText(key);
  if (text === null) return null;
  const plain = protectedStore ? await invoke<string>('unprotect_data', { data: text }) : text;
  return parseStoredText(plain) as T;
}

// Stores whose saves are held back while a reset deletes them, each with its latest held save.
const held = new Map<string, { value: unknown; protectedStore: boolean } | null>();

/**
 * Holds back every later save of these stores, so that a store being deleted is not written
 * again. Releasing with `replay` queues the latest held save of each store; without a release
 * (a successful reset, followed by a reload) nothing of them is written any more.
 */
export function holdAppConfigSaves(keys: readonly string[]): (replay: boolean) => void {
  for (const key of keys) if (!held.has(key)) held.set(key, null);
  return (replay) => {
    const pending = keys.map((key) => [key, held.get(key)] as const);
    for (const key of keys) held.delete(key);
    if (!replay) return;
    for (const [key, save] of pending) if (save) saveAppConfig(key, save.value, save.protectedStore).catch(() => {});
  };
}

/** Queues the save of a store as JSON with two-space indentation; protected stores are encrypted. */
export function saveAppConfig(key: string, value: unknown, protectedStore = false): Promise<void> {
  if (held.has(key)) {
    held.set(key, { value, protectedStore });
    return Promise.resolve();
  }
  const json = JSON.stringify(value, null, 2);
  return enqueueSave(key, async () => {
    const content = protectedStore ? await invoke<string>('protect_data', { data: json }) : json;
    await invoke('save_app_config', { key, content });
  });
}

/** Flushes every save (a failure ends the call and deletes nothing), then deletes the store. */
export async function deleteAppConfig(key: string): Promise<void> {
  await flushAllSaves();
  await enqueueSave(key, () => invoke('delete_app_config', { key }));
}

/** The parsed value of a workspace document, or null when neither it nor its backup exists. */
export async function workspaceRead<T = unknown>(subPath: string, filename: string): Promise<T | null> {
  const result = await invoke<unknown>('workspace_read', { subPath, filename });
  if (result === null) return null;
  const { content, recovered } = (typeof result === 'object' ? result : {}) as Record<string, unknown>;
  if (typeof content !== 'string' || typeof recovered !== 'boolean') throw VERSION_MISMATCH;
  if (recovered) useSaveStatusStore.getState().addRecovered(`${subPath}/${filename}`);
  return parseStoredText(content) as T;
}

/** Queues the save of a workspace document; failures surface in the save banner, never here. */
export function workspaceWrite(subPath: string, filename: string, value: unknown): Promise<void> {
  const json = JSON.stringify(value, null, 2);
  return enqueueSave(`${subPath}/${filename}`, () =>
    invoke('workspace_write', { subPath, filename, content: json }),
  ).catch(() => {});
}
