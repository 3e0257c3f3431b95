// The vault's items, held in memory only while the vault is unlocked. Unlocking asks the system
// to confirm the user and reads the document; every change is written back through the save
// queue; a lock empties the store at once and then closes the back end's session.

import { create } from 'zustand';
import { invoke } from '../bridge';
import { cancelSave, enqueueSave, flushAllSaves, isSavePending } from '../persistence/saveQueue';
import { registerToolStoreInitializer } from '../persistence/toolStores';
import { newId } from '../worktools/ids';
import { matchSearch } from '../worktools/viewQuery';
import { clearCopiedSecrets } from './clipboard';

export type VaultCategory = 'Login' | 'Key' | 'Server' | 'Other';
export type VaultCategoryFilter = VaultCategory | 'All';

export const VAULT_CATEGORIES: readonly VaultCategory[] = ['Login', 'Key', 'Server', 'Other'];

export interface VaultHistoryEntry {
  id: string;
  value: string;
  createdAt: number;
}

export interface VaultItem {
  id: string;
  title: string;
  category: VaultCategory;
  currentInfo: string;
  username: string;
  domain: string;
  url?: string;
  notes: string;
  isFavorite: boolean;
  history: VaultHistoryEntry[];
  updatedAt: number;
}

export type NewVaultItem = Pick<VaultItem, 'title' | 'category' | 'currentInfo' | 'username' | 'domain' | 'notes' | 'isFavorite'>;
export type VaultItemPatch = Partial<Omit<VaultItem, 'id' | 'history' | 'updatedAt'>>;

export const VAULT_SAVE_KEY = 'vault/vault.json';
export const UNLOCK_REASON = 'Unlock your Oxle Vault';
export const VAULT_CHANGE_DROPPED =
  'The last Vault change could not be saved before the Vault locked and was discarded. Unlock the Vault to check your items.';

interface VaultState {
  items: VaultItem[];
  searchQuery: string;
  filterCategory: VaultCategoryFilter;
  selectedItemId: string | null;
  isLocked: boolean;
  error: string | null;
  addItem(fields: NewVaultItem): void;
  updateItem(id: string, patch: VaultItemPatch): void;
  rotateSecret(id: string, value: string): void;
  deleteItem(id: string): void;
  setSearchQuery(query: string): void;
  setFilterCategory(category: VaultCategoryFilter): void;
  selectItem(id: string | null): void;
  unlock(): Promise<boolean>;
  lock(): Promise<void>;
  initialize(): Promise<void>;
}

// Beside the state: a lock raises the generation, so an unlock in flight sees it and gives up;
// one unlock runs at a time; items being put in place are not written back; and an unlock waits
// for the last lock to reach the back end.
let generation = 0;
let unlocking = false;
let loading = false;
let pendingLock: Promise<void> = Promise.resolve();

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// The reader's message may quote the text it stopped at, which here is a secret.
function parseItems(text: string): VaultItem[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text.replace(/^\uFEFF/, ''));
  } catch (error) {
    const message = errorText(error);
    throw message.split(/["'`]/)[0].trim() || 'JSON Parse error';
  }
  if (!Array.isArray(parsed)) throw 'Invalid Vault document';
  return parsed as VaultItem[];
}

export const useVaultStore = create<VaultState>((set, get) => {
  const change = (fn: (items: VaultItem[]) => VaultItem[]) => {
    if (get().isLocked) return;
    set((s) => ({ items: fn(s.items) }));
  };

  return {
    items: [],
    searchQuery: '',
    filterCategory: 'All',
    selectedItemId: null,
    isLocked: true,
    error: null,

    addItem(fields) {
      change((items) => [{ ...fields, id: newId(), history: [], updatedAt: Date.now() }, ...items]);
    },
    updateItem(id, patch) {
      change((items) => items.map((item) => (item.id === id ? { ...item, ...patch, updatedAt: Date.now() } : item)));
    },
    rotateSecret(id, value) {
      change((items) =>
        items.map((item) =>
          item.id === id
            ? {
                ...item,
                history: [{ id: newId(), value: item.currentInfo, createdAt: item.updatedAt }, ...(item.history ?? [])],
                currentInfo: value,
                updatedAt: Date.now(),
              }
            : item,
        ),
      );
    },
    deleteItem(id) {
      if (get().isLocked) return;
      set((s) => ({
        items: s.items.filter((item) => item.id !== id),
        selectedItemId: s.selectedItemId === id ? null : s.selectedItemId,
      }));
    },
    setSearchQuery: (searchQuery) => set({ searchQuery }),
    setFilterCategory: (filterCategory) => set({ filterCategory }),
    selectItem: (selectedItemId) => set({ selectedItemId }),

    async unlock() {
      if (unlocking) return false;
      unlocking = true;
      const attempt = ++generation;
      try {
        await pendingLock;
        const verified = await invoke<boolean>('verify_user_biometrics', { reason: UNLOCK_REASON });
        if (verified !== true || generation !== attempt) return false;
        await flushAllSaves();
        const items = parseItems(await invoke<string>('vault_read'));
        if (generation !== attempt) return false;
        loading = true;
        try {
          set({ items, isLocked: false, error: null });
        } finally {
          loading = false;
        }
        return true;
      } catch (error) {
        set({ error: errorText(error) });
        invoke('vault_lock').catch((lockError) => console.error('vault_lock', lockError));
        return false;
      } finally {
        unlocking = false;
      }
    },

    lock() {
      generation += 1;
      set({ isLocked: true, items: [], selectedItemId: null, searchQuery: '' });
      const clipboard = clearCopiedSecrets();
      pendingLock = (async () => {
        try {
          await flushAllSaves();
        } catch (error) {
          set({ error: errorText(error) });
        }
        // A vault save that still fails could never succeed once the session is closed, and
        // would keep every later flush (the next unlock, the exit) failing: drop it, and say so.
        if (isSavePending(VAULT_SAVE_KEY)) {
          await cancelSave(VAULT_SAVE_KEY);
          set({ error: VAULT_CHANGE_DROPPED });
        }
        try {
          await invoke('vault_lock');
        } catch (error) {
          set({ error: errorText(error) });
        }
        await clipboard;
      })();
      return pendingLock;
    },

    async initialize() {
      generation += 1;
      set({ items: [], isLocked: true, selectedItemId: null });
      await invoke('vault_lock');
    },
  };
});

// Autosave: each change of the items while unlocked is its own save, in order.
useVaultStore.subscribe((state, previous) => {
  if (state.items === previous.items || state.isLocked || loading) return;
  const content = JSON.stringify(state.items);
  enqueueSave(VAULT_SAVE_KEY, () => invoke('vault_write', { content })).catch(() => {});
});

registerToolStoreInitializer('vault', () => useVaultStore.getState().initialize());

/** The items the list shows: the category, then the filter text, sorted by title. */
export function visibleItems(items: readonly VaultItem[], category: VaultCategoryFilter, query: string): VaultItem[] {
  return items
    .filter((item) => category === 'All' || item.category === category)
    .filter((item) => matchSearch(query, item.title, item.username, item.domain))
    .sort((a, b) => a.title.localeCompare(b.title));
}

/** Locks the vault when it is open; for the frame's blur and idle triggers. */
export function lockIfUnlocked(): void {
  if (!useVaultStore.getState().isLocked) void useVaultStore.getState().lock();
}

/** Forgets everything; for tests. */
export function resetVaultForTests(): void {
  generation = 0;
  unlocking = false;
  loading = false;
  pendingLock = Promise.resolve();
  useVaultStore.setState(useVaultStore.getInitialState(), true);
}
