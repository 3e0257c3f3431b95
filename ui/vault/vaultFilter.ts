import type { VaultFilter } from '../shell/FilterForm';
import { useVaultStore } from './vaultStore';

/** The bottom row's field on the vault page: the store's filter text, disabled while locked. */
export function useVaultFilter(): VaultFilter {
  const text = useVaultStore((s) => s.searchQuery);
  const locked = useVaultStore((s) => s.isLocked);
  const setText = useVaultStore((s) => s.setSearchQuery);
  return { text, locked, setText };
}
