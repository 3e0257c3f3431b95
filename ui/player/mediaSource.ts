// Where a playable item comes from (a file of an approved media folder, or an item of the media
// server), the checks of that record, and the addresses it plays from.
import { assetUrl, invoke } from '../bridge';
import { useSettingsStore } from '../persistence/settingsStore';
import { checkServerUrl } from '../media/mediaServerApi';
import { mediaServerIdentity, sameMediaServer } from './serverIdentity';

export interface LocalMediaSource {
  kind: 'local';
  rootId: string;
  /** Relative to the root, segments joined with "/". */
  path: string;
}

export interface ServerMediaSource {
  kind: 'server';
  serverUrl: string;
  userId: string;
  itemId: string;
}

export type MediaSource = LocalMediaSource | ServerMediaSource;

/** What pages hand to the player. Pages may keep more fields of their own; the player ignores them. */
export interface PlayerItem {
  /** The media item's id (a root-relative path, a server item id). */
  id: string;
  title: string;
  artist?: string | null;
  album?: string | null;
  coverUrl?: string | null;
  /** Duration in ticks of 100 ns. */
  durationTicks?: number | null;
  streamUrl?: string;
  /** Without one the item is an item of the connected server. */
  source?: MediaSource;
}

/** A queue entry as saved playlists keep it. */
export interface ReusableTrack {
  id: string;
  title: string;
  artist: string | null;
  album: string | null;
  source: MediaSource;
}

export const LOCAL_PATH_LIMIT = 32_768;
export const RECONNECT_TO_SERVER = 'Reconnect to this track’s original server and account to play it.';

const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value.length > 0;

function isRelativeMediaPath(path: string): boolean {
  if (path.length > LOCAL_PATH_LIMIT) return false;
  if (/^[A-Za-z]:/.test(path) || path.startsWith('/') || path.startsWith('\\')) return false;
  return !path.split(/[/\\]/).includes('..');
}

function hasServerIdentity(address: string): boolean {
  try {
    mediaServerIdentity(address);
    return true;
  } catch {
    return false;
  }
}

export function isValidMediaSource(value: unknown): value is MediaSource {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  if (v.kind === 'local') return nonEmpty(v.rootId) && nonEmpty(v.path) && isRelativeMediaPath(v.path);
  if (v.kind === 'server') {
    return typeof v.serverUrl === 'string' && hasServerIdentity(v.serverUrl) && nonEmpty(v.userId) && nonEmpty(v.itemId);
  }
  return false;
}

/** A copy with only the record's own keys and, for the server, its identity as the address. */
export function normalizeMediaSource(value: unknown): MediaSource {
  if (!isValidMediaSource(value)) throw new Error('Invalid Media source');
  if (value.kind === 'local') return { kind: 'local', rootId: value.rootId, path: value.path };
  return {
    kind: 'server',
    serverUrl: mediaServerIdentity(value.serverUrl),
    userId: value.userId,
    itemId: value.itemId,
  };
}

export function toReusableTrack(item: PlayerItem): ReusableTrack {
  if (item.source === undefined || item.source === null) throw new Error('This track has no reusable Media source');
  return {
    id: item.id,
    title: item.title,
    artist: item.artist ?? null,
    album: item.album ?? null,
    source: normalizeMediaSource(item.source),
  };
}

/** The item's own source, or the connected server's item of the same id. */
export function sourceOf(item: PlayerItem): MediaSource {
  if (item.source) return item.source;
  const { serverUrl, userId } = useSettingsStore.getState();
  return { kind: 'server', serverUrl, userId, itemId: item.id };
}

/** The address a media element plays `source` from. Throws (or rejects with) the text to show. */
export async function resolvePlaybackUrl(source: MediaSource, video = false): Promise<string> {
  const checked = normalizeMediaSource(source);
  if (checked.kind === 'local') {
    const path = await invoke<string>('media_resolve', { rootId: checked.rootId, relativePath: checked.path });
    return assetUrl(path);
  }
  const { serverUrl, userId, accessToken } = useSettingsStore.getState();
  if (!accessToken || !sameMediaServer(serverUrl, checked.serverUrl) || userId !== checked.userId) {
    throw new Error(RECONNECT_TO_SERVER);
  }
  const base = checkServerUrl(checked.serverUrl);
  const id = encodeURIComponent(checked.itemId);
  const path = video ? `Videos/${id}/stream.mp4` : `Audio/${id}/stream.mp3`;
  // Current servers refuse the legacy `api_key` unless enabled; `ApiKey` is what they take.
  const query = new URLSearchParams([
    ['static', 'true'],
    ['api_key', accessToken],
    ['ApiKey', accessToken],
  ]);
  return `${base}/${path}?${query.toString()}`;
}

/** Hands the source to the approved external player at `playerPath`. */
export async function openInExternalPlayer(source: MediaSource, playerPath: string, video: boolean): Promise<void> {
  if (source.kind === 'local') {
    await invoke('launch_external_player', { path: playerPath, video, rootId: source.rootId, relativePath: source.path });
    return;
  }
  const url = await resolvePlaybackUrl(source, video);
  await invoke('launch_external_player', { path: playerPath, video, url });
}
