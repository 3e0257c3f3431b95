// In-memory configuration stores and workspace documents behind a fake host, for tests. Saves
// keep the previous valid content as the backup, as the back end does, so tests can see what a
// backup still holds.

import type { FakeHost } from '../test/fakeHost';

const SECRET_STORES = new Set(['jellyfin_secrets.json', 'worktools_secrets.json', 'teams_secrets.json']);
const PROTECTED_PREFIX = 'protected:';

export interface StoredFile {
  text: string;
  backup?: string;
}

export interface FakeStorage {
  /** Configuration stores by key. */
  stores: Map<string, StoredFile>;
  /** Workspace documents by "sub-folder/file name"; `recovered` makes a read report the backup. */
  documents: Map<string, { content: string; recovered?: boolean }>;
  /** The protected text the fake protection gives for `plain`. */
  protect(plain: string): string;
  /** The plain text of a protected store. */
  unprotected(key: string): string;
}

function isValidPrevious(key: string, text: string): boolean {
  if (text.trim() === '') return false;
  if (SECRET_STORES.has(key)) return true;
  try {
    JSON.parse(text.replace(/^\uFEFF+/, ''));
    return true;
  } catch {
    return false;
  }
}

/** Serves load/save/delete of stores, protection and the workspace commands from memory. */
export function installFakeStorage(host: FakeHost, dataFolder = '/home/user/.config/app.velmoran.oxle/data'): FakeStorage {
  const stores = new Map<string, StoredFile>();
  const documents = new Map<string, { content: string; recovered?: boolean }>();
  const protect = (plain: string) => PROTECTED_PREFIX + btoa(String.fromCodePoint(...new TextEncoder().encode(plain)));
  const unprotect = (data: string) => {
    if (!data.startsWith(PROTECTED_PREFIX)) throw 'Decryption failed';
    const bytes = Uint8Array.from(atob(data.slice(PROTECTED_PREFIX.length)), (c) => c.codePointAt(0)!);
    return new TextDecoder().decode(bytes);
  };
  host
    .on('get_workspace_root', () => dataFolder)
    .on('load_app_config', ({ key }) => stores.get(key as string)?.text ?? '{}')
    .on('save_app_config', ({ key, content }) => {
      const previous = stores.get(key as string);
      const backup = previous && isValidPrevious(key as string, previous.text) ? previous.text : previous?.backup;
      stores.set(key as string, { text: content as string, backup });
      return null;
    })
    .on('delete_app_config', ({ key }) => {
      stores.delete(key as string);
      return null;
    })
    .on('protect_data', ({ data }) => protect(data as string))
    .on('unprotect_data', ({ data }) => unprotect(data as string))
    .on('workspace_read', ({ subPath, filename }) => {
      const document = documents.get(`${subPath}/${filename}`);
      return document ? { content: document.content, recovered: document.recovered ?? false } : null;
    })
    .on('workspace_write', ({ subPath, filename, content }) => {
      documents.set(`${subPath}/${filename}`, { content: content as string });
      return null;
    });
  return { stores, documents, protect, unprotected: (key) => unprotect(stores.get(key)!.text) };
}
