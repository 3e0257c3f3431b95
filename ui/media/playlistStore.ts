// Saved playlists, kept in media_config.json. The store loads on first use and writes the whole
// document through the save queue whenever the list changes after a successful load.

import { create } from 'zustand';
import { saveAppConfig, loadAppConfig } from '../persistence/storeAccess';
import { isValidMediaSource, normalizeMediaSource, toReusableTrack, type MediaSource, type PlayerItem } from '../player/mediaSource';
import { newId } from '../worktools/ids';

export interface PlaylistTrack {
  id: string;
  title: string;
  artist: string;
  album: string;
  source: MediaSource;
}

export interface Playlist {
  id: string;
  title: string;
  tracks: PlaylistTrack[];
}

/** What a save did: the playlist it appended, or why it appended nothing. */
export type SaveQueueResult = { saved: true; playlist: Playlist } | { saved: false; reason: string };

export interface PlaylistState {
  playlists: Playlist[];
  ready: boolean;
  error: string | null;
  initialize(): Promise<void>;
  saveQueue(name: string, queue: readonly PlayerItem[]): SaveQueueResult;
  removePlaylist(id: string): void;
}

export const PLAYLIST_STORE = 'media_config.json';
export const PLAYLIST_SCHEMA_VERSION = 1;
export const MAX_PLAYLISTS = 256;
export const MAX_PLAYLIST_TRACKS = 10_000;
export const INVALID_PLAYLIST_DOCUMENT = 'Invalid Media playlist document. Original file was preserved.';

// Why a save appended nothing, where the page can still offer the form.
export const PLAYLISTS_NOT_READY = 'Saved playlists are not loaded yet, so nothing was saved. Try again in a moment.';
export const PLAYLIST_NAME_EMPTY = 'Enter a name for the playlist.';
export const QUEUE_EMPTY = 'The queue is empty, so there is nothing to save.';
export const TOO_MANY_PLAYLISTS = `Media keeps up to ${MAX_PLAYLISTS} saved playlists. Remove one in Playlists to save another.`;
export const QUEUE_TOO_LONG = `A playlist holds up to ${MAX_PLAYLIST_TRACKS.toLocaleString('en-US')} tracks. Remove some from the queue to save it.`;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === 'string';

function checkTrack(value: unknown): PlaylistTrack {
  if (!isObject(value) || !isValidMediaSource(value.source)) throw new Error(INVALID_PLAYLIST_DOCUMENT);
  const { id, title, artist, album } = value;
  if (!isText(id) || !isText(title) || !isText(artist) || !isText(album)) throw new Error(INVALID_PLAYLIST_DOCUMENT);
  return { id, title, artist, album, source: normalizeMediaSource(value.source) };
}

function checkPlaylist(value: unknown): Playlist {
  if (!isObject(value) || !isText(value.id) || !isText(value.title) || !Array.isArray(value.tracks)) {
    throw new Error(INVALID_PLAYLIST_DOCUMENT);
  }
  if (value.tracks.length > MAX_PLAYLIST_TRACKS) throw new Error(INVALID_PLAYLIST_DOCUMENT);
  return { id: value.id, title: value.title, tracks: value.tracks.map(checkTrack) };
}

/** The playlists of a stored document; throws the document text for anything else. */
export function checkPlaylistDocument(value: unknown): Playlist[] {
  if (!isObject(value) || value.schemaVersion !== PLAYLIST_SCHEMA_VERSION || !Array.isArray(value.playlists)) {
    throw new Error(INVALID_PLAYLIST_DOCUMENT);
  }
  if (value.playlists.length > MAX_PLAYLISTS) throw new Error(INVALID_PLAYLIST_DOCUMENT);
  return value.playlists.map(checkPlaylist);
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function readDocument(): Promise<Playlist[]> {
  let stored: unknown;
  try {
    stored = await loadAppConfig(PLAYLIST_STORE);
  } catch (error) {
    // Text that is not JSON is a damaged document; a failing read keeps its own text.
    if (error instanceof SyntaxError) throw new Error(INVALID_PLAYLIST_DOCUMENT);
    throw error;
  }
  return stored === null ? [] : checkPlaylistDocument(stored);
}

let loading: Promise<void> | null = null;

export const usePlaylistStore = create<PlaylistState>()((set, get) => ({
  playlists: [],
  ready: false,
  error: null,

  initialize() {
    if (get().ready) return Promise.resolve();
    loading ??= readDocument().then(
      (playlists) => set({ playlists, ready: true, error: null }),
      (error: unknown) => {
        loading = null;
        set({ error: messageOf(error) });
      },
    );
    return loading;
  },

  saveQueue(name, queue) {
    const { ready, playlists } = get();
    const title = name.trim();
    if (!ready) return { saved: false, reason: PLAYLISTS_NOT_READY };
    if (title === '') return { saved: false, reason: PLAYLIST_NAME_EMPTY };
    if (queue.length === 0) return { saved: false, reason: QUEUE_EMPTY };
    if (playlists.length >= MAX_PLAYLISTS) return { saved: false, reason: TOO_MANY_PLAYLISTS };
    if (queue.length > MAX_PLAYLIST_TRACKS) return { saved: false, reason: QUEUE_TOO_LONG };
    let tracks: PlaylistTrack[];
    try {
      tracks = queue.map((item) => {
        const track = toReusableTrack(item);
        // Stored as text: the document check refuses anything else, so null would lock the
        // store out of its own file.
        return { ...track, artist: track.artist ?? '', album: track.album ?? '' };
      });
    } catch (error) {
      return { saved: false, reason: messageOf(error) };
    }
    const playlist: Playlist = { id: newId(), title, tracks };
    set({ playlists: [...playlists, playlist] });
    return { saved: true, playlist };
  },

  removePlaylist(id) {
    const { playlists } = get();
    const kept = playlists.filter((playlist) => playlist.id !== id);
    if (kept.length !== playlists.length) set({ playlists: kept });
  },
}));

usePlaylistStore.subscribe((state, previous) => {
  if (!state.ready || !previous.ready || state.playlists === previous.playlists) return;
  // A failed save stays in the save queue, which retries it and shows its banner.
  saveAppConfig(PLAYLIST_STORE, { schemaVersion: PLAYLIST_SCHEMA_VERSION, playlists: state.playlists }).catch(() => {});
});

/** Forgets the playlists and any running load; for tests. */
export function resetPlaylistStoreForTests(): void {
  loading = null;
  usePlaylistStore.setState({ playlists: [], ready: false, error: null });
}
