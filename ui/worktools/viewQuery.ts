import { useSearchParams } from 'react-router-dom';

/**
 * True when every white-space separated term of the query occurs in the non-empty fields joined
 * by one space, ignoring case. A query without terms matches everything.
 */
export function matchSearch(query: string, ...fields: (string | null | undefined)[]): boolean {
  const terms = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  if (terms.length === 0) return true;
  const text = fields.filter((f): f is string => typeof f === 'string' && f !== '').join(' ').toLowerCase();
  return terms.every((term) => text.includes(term));
}

/** The current route's `q` (the bottom-row filter), trimmed, or the empty text. */
export function useViewQuery(): string {
  const [params] = useSearchParams();
  return params.get('q')?.trim() ?? '';
}
