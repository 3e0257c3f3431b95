import { Search } from 'lucide-react';
import type { FormEvent } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';

export const FILTER_MAX_LENGTH = 256;

/** The vault's own filter text, which the field edits on the vault page. */
export interface VaultFilter {
  text: string;
  locked: boolean;
  setText(text: string): void;
}

export function FilterForm({ onSearchPage, vault }: { onSearchPage: boolean; vault: VaultFilter | null }) {
  const location = useLocation();
  const navigate = useNavigate();
  const q = new URLSearchParams(location.search).get('q') ?? '';
  const text = vault ? (vault.locked ? '' : vault.text) : q;
  const searchAll = !vault && !onSearchPage;

  const onChange = (raw: string) => {
    const value = raw.slice(0, FILTER_MAX_LENGTH);
    if (vault) {
      vault.setText(value);
      return;
    }
    const params = new URLSearchParams(location.search);
    if (value === '') params.delete('q');
    else params.set('q', value);
    const search = params.toString();
    navigate(
      { pathname: location.pathname, search: search ? `?${search}` : '', hash: location.hash },
      { replace: true, state: location.state },
    );
  };

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = text.trim();
    if (!searchAll || trimmed === '') return;
    navigate(`/search?q=${encodeURIComponent(trimmed)}`, {
      state: { from: location.pathname + location.search },
    });
  };

  const label = vault ? 'Filter Vault' : 'Search';
  const placeholder = vault ? 'Filter Vault…' : onSearchPage ? 'Filter results…' : 'Filter this view…';

  return (
    <form className="filter-form" role="search" onSubmit={onSubmit}>
      <label className="filter-field">
        <Search size={16} className="filter-icon" aria-hidden />
        <input
          type="text"
          aria-label={label}
          placeholder={placeholder}
          value={text}
          maxLength={FILTER_MAX_LENGTH}
          disabled={vault?.locked ?? false}
          spellCheck={false}
          autoComplete="off"
          onChange={(event) => onChange(event.target.value)}
        />
      </label>
      {searchAll && (
        <button type="submit" className="oxle-button oxle-button-primary filter-submit" disabled={text.trim() === ''}>
          Search all
        </button>
      )}
    </form>
  );
}
