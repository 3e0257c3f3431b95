// The tree of links and folders as the page walks it. Stored links may be damaged (a parent
// that is gone, a chain of parents that loops): every walk stops at an id it has seen.

import { matchSearch } from '../worktools/viewQuery';
import type { LinkRecord } from '../worktools/workToolsStore';

export type LinkIndex = ReadonlyMap<string, LinkRecord>;

export function indexLinks(links: readonly LinkRecord[]): LinkIndex {
  return new Map(links.map((l) => [l.id, l]));
}

/** The ids of the folders above a record, nearest first. */
export function ancestorIds(index: LinkIndex, id: string): string[] {
  const out: string[] = [];
  const seen = new Set([id]);
  for (let parent = index.get(id)?.parentId; parent !== undefined && !seen.has(parent); parent = index.get(parent)?.parentId) {
    seen.add(parent);
    if (!index.has(parent)) break;
    out.push(parent);
  }
  return out;
}

/** What opening the page on `item` expands: the item when it is a folder, and every folder above it. */
export function expandedForItem(index: LinkIndex, itemId: string | null): Set<string> {
  const expanded = new Set<string>();
  if (itemId === null || !index.has(itemId)) return expanded;
  if (index.get(itemId)!.isFolder) expanded.add(itemId);
  for (const id of ancestorIds(index, itemId)) expanded.add(id);
  return expanded;
}

/** True when following the parents from `record` comes back to it. */
function onLoop(index: LinkIndex, record: LinkRecord): boolean {
  const seen = new Set<string>();
  for (let p = record.parentId; p !== undefined && !seen.has(p); p = index.get(p)?.parentId) {
    if (p === record.id) return true;
    if (!index.has(p)) return false;
    seen.add(p);
  }
  return false;
}

/**
 * The records drawn at the top level: those without a parent, those whose parent is gone, and
 * those on a loop of parents (so that no stored record becomes unreachable).
 */
export function topLevel(links: readonly LinkRecord[], index: LinkIndex): LinkRecord[] {
  return links.filter((l) => l.parentId === undefined || !index.has(l.parentId) || onLoop(index, l));
}

export function childrenOf(links: readonly LinkRecord[], parentId: string): LinkRecord[] {
  return links.filter((l) => l.parentId === parentId);
}

export interface SearchView {
  /** Records that match and every folder above them. */
  shown: Set<string>;
  /** The folders above the matches: what a search expands. */
  ancestors: Set<string>;
}

export function searchLinks(links: readonly LinkRecord[], index: LinkIndex, query: string): SearchView {
  const shown = new Set<string>();
  const ancestors = new Set<string>();
  for (const l of links) {
    if (!matchSearch(query, l.title, l.description, l.url)) continue;
    shown.add(l.id);
    for (const a of ancestorIds(index, l.id)) {
      shown.add(a);
      ancestors.add(a);
    }
  }
  return { shown, ancestors };
}

/** A record may go into a folder unless it is that folder or a folder above it. */
export function canDropInto(index: LinkIndex, draggedId: string, folderId: string): boolean {
  if (draggedId === folderId) return false;
  return !ancestorIds(index, folderId).includes(draggedId);
}

/** The folder a drop on a row lands in: the folder itself, or the folder holding a link. */
export function dropFolderOf(index: LinkIndex, rowId: string): string | undefined {
  const record = index.get(rowId);
  if (!record) return undefined;
  if (record.isFolder) return record.id;
  return record.parentId !== undefined && index.has(record.parentId) ? record.parentId : undefined;
}

/**
 * The address dropped from another program: the plain text, else the first address line of a
 * URI list (lines end in CRLF; lines starting with # are comments); trimmed.
 */
export function droppedAddress(plain: string, uriList: string): string {
  const lines = (text: string) => text.split(/\r?\n/).map((line) => line.trim());
  const fromPlain = lines(plain).find((line) => line !== '');
  if (fromPlain !== undefined) return fromPlain;
  return lines(uriList).find((line) => line !== '' && !line.startsWith('#')) ?? '';
}

/** A record's accent: its status when that is a colour (project folders), else the system's. */
export function rowAccent(status: string | undefined): string | undefined {
  if (!status) return undefined;
  if (/^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(status)) return status;
  return typeof CSS !== 'undefined' && typeof CSS.supports === 'function' && CSS.supports('color', status) ? status : undefined;
}
