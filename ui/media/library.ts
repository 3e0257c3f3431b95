// What the library page lists and where its rows lead: the rows built from roots, folder entries,
// playlists and server items, the routes of the page, and the loading of one list.

import { assetUrl, invoke } from '../bridge';
import type { MediaSource, PlayerItem } from '../player/mediaSource';
import { matchSearch } from '../worktools/viewQuery';
import { getImageUrl, getItems, getUserViews, type ServerItemPage } from './mediaServerApi';
import type { Playlist } from './playlistStore';

export interface LibraryItem {
  id: string;
  title: string;
  /** A media kind, "Playlist", "CollectionFolder", "Games" or a server item type. */
  type: string;
  badge: string;
  year: string;
  poster: string;
  artist: string;
  album: string;
  source?: MediaSource;
  target?: string;
  removableRoot?: boolean;
}

export interface MediaRoot {
  id: string;
  name: string;
  path: string;
  kind: 'system' | 'custom';
}

export interface MediaEntry {
  path: string;
  title: string;
  kind: 'Folder' | 'Video' | 'Audio' | 'Photo';
  artworkPath: string | null;
}

export interface MediaPage {
  items: MediaEntry[];
  total: number;
}

export interface ServerConnection {
  serverUrl: string;
  userId: string;
  accessToken: string;
}

/** The route parameters that pick a list. */
export interface LibraryQuery {
  root: string | null;
  path: string;
  playlist: string | null;
  id: string | null;
  playlistsSection: boolean;
  /** As typed, not trimmed. */
  q: string;
  descending: boolean;
}

export const PAGE_SIZE = 48;
export const SEARCH_DEBOUNCE_MS = 180;
export const STEAM_ENTRY_ID = 'steam-games';

export const PLAYLIST_UNAVAILABLE = 'Playlist is unavailable.';
export const SERVER_NOT_CONNECTED = 'Connect the server in Settings → Media. Local Media is still available.';
export const SERVER_UNAVAILABLE = 'Server unavailable. Your local folders and playlists still work.';
export const PHOTO_NOT_OPENED = 'This photo could not be opened.';

/** Server item types that open as a list of their children. */
export const SERVER_FOLDER_TYPES: readonly string[] = [
  'MusicArtist',
  'MusicAlbum',
  'BoxSet',
  'Season',
  'Folder',
  'CollectionFolder',
  'Series',
];

export function isConnected(server: ServerConnection): boolean {
  return server.serverUrl !== '' && server.userId !== '' && server.accessToken !== '';
}

/** "/browse/" + the encoded title + the parameters in query form. */
export function browseRoute(title: string, params: Record<string, string>): string {
  return `/browse/${encodeURIComponent(title)}?${new URLSearchParams(params).toString()}`;
}

/** Identifies one list for the scroll memory. */
export function viewKey(query: LibraryQuery): string {
  return JSON.stringify([query.root, query.path, query.id, query.playlist, query.playlistsSection, query.q, query.descending]);
}

export function isTopLevel(query: LibraryQuery): boolean {
  return query.root === null && query.id === null && query.playlist === null;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

export function rootItem(root: MediaRoot): LibraryItem {
  return {
    id: root.id,
    title: root.name,
    type: 'Folder',
    badge: 'Local',
    year: '',
    poster: '',
    artist: '',
    album: '',
    target: browseRoute(root.name, { root: root.id }),
    removableRoot: root.kind === 'custom',
  };
}

export function playlistItem(playlist: Playlist): LibraryItem {
  return {
    id: playlist.id,
    title: playlist.title,
    type: 'Playlist',
    badge: `${playlist.tracks.length} tracks`,
    year: '',
    poster: '',
    artist: '',
    album: '',
    target: browseRoute(playlist.title, { playlist: playlist.id }),
  };
}

export function serverLibraryItem(view: Record<string, unknown>): LibraryItem {
  const id = text(view.Id);
  const title = text(view.Name);
  return {
    id,
    title,
    type: 'CollectionFolder',
    badge: 'Server',
    year: '',
    poster: '',
    artist: '',
    album: '',
    target: browseRoute(title, { id }),
  };
}

export const STEAM_ENTRY: LibraryItem = {
  id: STEAM_ENTRY_ID,
  title: 'Steam Games',
  type: 'Games',
  badge: 'Installed games',
  year: '',
  poster: '',
  artist: '',
  album: '',
  target: '/media/games',
};

export function entryItem(rootId: string, entry: MediaEntry): LibraryItem {
  const folder = entry.kind === 'Folder';
  return {
    id: `local:${rootId}:${entry.path}`,
    title: entry.title,
    type: entry.kind,
    badge: 'Local',
    year: '',
    poster: entry.artworkPath ? assetUrl(entry.artworkPath) : '',
    artist: '',
    album: '',
    source: { kind: 'local', rootId, path: entry.path },
    target: folder ? browseRoute(entry.title, { root: rootId, path: entry.path }) : undefined,
  };
}

export function playlistTrackItems(playlist: Playlist): LibraryItem[] {
  return playlist.tracks.map((track, index) => ({
    id: `${track.id}:playlist:${index}`,
    title: track.title,
    type: 'Audio',
    badge: track.source.kind === 'local' ? 'Local' : 'Server',
    year: '',
    poster: '',
    artist: track.artist,
    album: track.album,
    source: track.source,
  }));
}

export function serverItem(server: ServerConnection, item: Record<string, unknown>): LibraryItem {
  const id = text(item.Id);
  const artists = Array.isArray(item.Artists) ? item.Artists : [];
  const year = item.ProductionYear;
  return {
    id,
    title: text(item.Name),
    type: text(item.Type),
    badge: 'Server',
    year: typeof year === 'number' || typeof year === 'string' ? String(year) : '',
    poster: getImageUrl(server.serverUrl, id),
    artist: text(artists[0]),
    album: text(item.Album),
    source: { kind: 'server', serverUrl: server.serverUrl, userId: server.userId, itemId: id },
  };
}

/** The item handed to the player for a row. */
export function playerItemOf(item: LibraryItem): PlayerItem {
  return {
    id: item.id,
    title: item.title,
    artist: item.artist,
    album: item.album,
    coverUrl: item.poster,
    streamUrl: '',
    source: item.source,
  };
}

export const errorText = (error: unknown): string =>
  typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);

export interface LoadContext {
  server: ServerConnection;
  playlists: readonly Playlist[];
  /** Offset of the first item to fetch (0 unless "Load more" asks). */
  start: number;
  /** Fetch at least this many items (coming back to a list shows what it showed before). */
  restoreCount: number;
  isCurrent(): boolean;
}

export interface LoadResult {
  items: LibraryItem[];
  total: number;
  /** Failures that left the rest of the list standing. */
  notices: string[];
}

interface FetchedPage {
  items: LibraryItem[];
  /** The total the source reports, or null when it gives none. */
  total: number | null;
}

async function fetchPages(ctx: LoadContext, fetchPage: (offset: number) => Promise<FetchedPage>): Promise<LoadResult> {
  const items: LibraryItem[] = [];
  let total = ctx.start;
  for (;;) {
    const page = await fetchPage(ctx.start + items.length);
    if (!ctx.isCurrent()) break;
    items.push(...page.items);
    total = page.total ?? ctx.start + items.length;
    if (page.items.length === 0 || items.length >= ctx.restoreCount || ctx.start + items.length >= total) break;
  }
  return { items, total, notices: [] };
}

async function topLevel(query: LibraryQuery, ctx: LoadContext): Promise<LoadResult> {
  const notices: string[] = [];
  const items: LibraryItem[] = [];
  if (query.playlistsSection) {
    items.push(...ctx.playlists.map(playlistItem));
  } else {
    try {
      const roots = await invoke<MediaRoot[]>('media_roots');
      items.push(...roots.map(rootItem));
    } catch (error) {
      notices.push(errorText(error));
    }
    if (isConnected(ctx.server)) {
      try {
        const views = await getUserViews<ServerItemPage>(ctx.server.serverUrl, ctx.server.userId, ctx.server.accessToken);
        items.push(...(views?.Items ?? []).map(serverLibraryItem));
      } catch {
        notices.push(SERVER_UNAVAILABLE);
      }
    }
    items.push(STEAM_ENTRY);
  }
  const kept = items.filter((item) => matchSearch(query.q, item.title, item.badge));
  return { items: kept, total: kept.length, notices };
}

/** Loads the list the query names; throws the text to show when it cannot. */
export async function loadLibrary(query: LibraryQuery, ctx: LoadContext): Promise<LoadResult> {
  if (query.root !== null) {
    const rootId = query.root;
    return fetchPages(ctx, async (offset) => {
      const page = await invoke<MediaPage>('media_browse', {
        rootId,
        relativePath: query.path,
        offset,
        descending: query.descending,
        query: query.q,
      });
      return { items: page.items.map((entry) => entryItem(rootId, entry)), total: page.total };
    });
  }
  if (query.playlist !== null) {
    const playlist = ctx.playlists.find((p) => p.id === query.playlist);
    if (!playlist) throw PLAYLIST_UNAVAILABLE;
    const kept = playlistTrackItems(playlist).filter((item) => matchSearch(query.q, item.title, item.artist, item.album));
    return { items: kept, total: kept.length, notices: [] };
  }
  if (query.id !== null) {
    const parentId = query.id;
    const { server } = ctx;
    if (!isConnected(server)) throw SERVER_NOT_CONNECTED;
    return fetchPages(ctx, async (offset) => {
      const page = await getItems<ServerItemPage>(server.serverUrl, server.userId, server.accessToken, parentId, {
        startIndex: offset,
        limit: PAGE_SIZE,
        sortBy: 'Name',
        sortOrder: query.descending ? 'Descending' : 'Ascending',
        recursive: false,
        searchTerm: query.q === '' ? undefined : query.q,
        includeItemTypes: '',
      });
      const total = typeof page?.TotalRecordCount === 'number' ? page.TotalRecordCount : null;
      return { items: (page?.Items ?? []).map((item) => serverItem(server, item)), total };
    });
  }
  return topLevel(query, ctx);
}

/** History state that lets "Parent folder" walk back the way the user came. */
export interface MediaParent {
  url: string;
  parent: MediaParent | null;
}

/** Where "Parent folder" leads: a route and the parent chain to carry there. */
export function parentTarget(query: LibraryQuery, parent: MediaParent | null): { url: string; parent: MediaParent | null } {
  if (parent) return { url: parent.url, parent: parent.parent };
  if (query.root !== null && query.path.includes('/')) {
    const above = query.path.slice(0, query.path.lastIndexOf('/'));
    const title = above.slice(above.lastIndexOf('/') + 1) || 'Media';
    return { url: browseRoute(title, { root: query.root, path: above }), parent: null };
  }
  if (query.root !== null && query.path !== '') return { url: browseRoute('Media', { root: query.root }), parent: null };
  return { url: '/jellyfin', parent: null };
}

/** Reads the history state of a library route. */
export function mediaParentOf(state: unknown): MediaParent | null {
  if (typeof state !== 'object' || state === null) return null;
  const value = (state as { mediaParent?: unknown }).mediaParent;
  if (typeof value !== 'object' || value === null || typeof (value as MediaParent).url !== 'string') return null;
  return value as MediaParent;
}
