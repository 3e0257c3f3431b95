// The player facade: what pages read of the player and the operations they call. Each operation
// becomes one command to the player owner's controller; the owner's notifications fill the state.
import { create } from 'zustand';
import { useSettingsStore } from '../persistence/settingsStore';
import { newId } from '../worktools/ids';
import type { PlayerController } from './controller';
import { sourceOf, type PlayerItem } from './mediaSource';
import { PLAYER_PROTOCOL_VERSION, type PlayerPayload, type PlayerTrack, type RepeatMode } from './session';
import { useVideoOverlayStore } from './videoOverlayStore';

export const PLAYER_NOT_READY = 'Media player is not ready.';

export interface PlayerState {
  currentTrack: PlayerItem | null;
  isPlaying: boolean;
  queue: PlayerItem[];
  /** Seconds. */
  currentTime: number;
  /** Seconds; 0 while unknown. */
  duration: number;
  repeatMode: RepeatMode;
  shuffle: boolean;
  volume: number;
  error: string | null;

  /** Plays `item`: within the facade's queue when it is part of it, else alone. */
  setTrack(item: PlayerItem): void;
  /** Sets the list a following `setTrack` plays within; sends nothing. */
  setQueue(items: PlayerItem[]): void;
  setIsPlaying(playing: boolean): void;
  stop(): void;
  playNext(): void;
  playPrev(): void;
  requestSeek(seconds: number): void;
  setRepeat(mode: RepeatMode): void;
  setShuffle(enabled: boolean): void;
  setVolume(volume: number): void;
  appendTrack(item: PlayerItem): void;
  selectQueueIndex(index: number): void;
  removeQueueIndex(index: number): void;
  setCurrentTime(seconds: number): void;
  setDuration(seconds: number): void;
}

/** The running owner as the facade sees it. */
export interface PlayerOwnerLink {
  controller: PlayerController;
  /** Queue entry id to the item it plays. */
  registry: Map<string, PlayerItem>;
}

let owner: PlayerOwnerLink | null = null;
let sequence = 0;

/** Connects the facade to a newly started owner. */
export function linkPlayerOwner(link: PlayerOwnerLink): void {
  owner = link;
  sequence = 0;
}

/** Disconnects `link` when it is still the facade's owner. */
export function unlinkPlayerOwner(link: PlayerOwnerLink): void {
  if (owner === link) owner = null;
}

function mediaEnabled(): boolean {
  return useSettingsStore.getState().enabledModules.includes('jellyfin');
}

function allowedWhileDisabled(payload: PlayerPayload): boolean {
  return (
    (payload.type === 'replace-queue' && payload.tracks.length === 0) ||
    (payload.type === 'set-transport' && payload.transport === 'stopped')
  );
}

/** Sends one command as the facade. */
export function sendPlayerCommand(payload: PlayerPayload): void {
  const link = owner;
  if (!link) {
    usePlayerStore.setState({ error: PLAYER_NOT_READY });
    return;
  }
  if (!mediaEnabled() && !allowedWhileDisabled(payload)) return;
  const { session } = link.controller.getSnapshot();
  sequence += 1;
  void link.controller
    .dispatch({
      protocolVersion: PLAYER_PROTOCOL_VERSION,
      sessionEpoch: session.sessionEpoch,
      controllerId: 'oxle',
      sequence,
      commandId: newId(),
      expectedRevision: session.revision,
      payload,
    })
    .then((result) => {
      if (result.status === 'rejected') usePlayerStore.setState({ error: result.error.message });
    });
}

function withSource(item: PlayerItem): PlayerItem {
  return item.source ? item : { ...item, source: sourceOf(item) };
}

/** A new queue entry for `item`, recorded in the owner's registry. */
function newEntry(link: PlayerOwnerLink, item: PlayerItem): PlayerTrack {
  const id = newId();
  const ticks = item.durationTicks;
  // One record per entry, so that an item queued twice is still two entries for the pages.
  link.registry.set(id, { ...withSource(item) });
  return {
    id,
    source: { kind: 'oxle-media', locator: id, attributes: {} },
    title: item.title,
    artist: item.artist || null,
    album: item.album || null,
    durationMs: typeof ticks === 'number' && Number.isFinite(ticks) ? ticks / 10_000 : null,
  };
}

function sessionEntryAt(index: number): PlayerTrack | null {
  return owner?.controller.getSnapshot().session.queue[index] ?? null;
}

export const usePlayerStore = create<PlayerState>()((set, get) => ({
  currentTrack: null,
  isPlaying: false,
  queue: [],
  currentTime: 0,
  duration: 0,
  repeatMode: 'off',
  shuffle: false,
  volume: 1,
  error: null,

  setTrack(item) {
    useVideoOverlayStore.getState().closeVideo();
    const link = owner;
    if (!link) {
      set({ error: PLAYER_NOT_READY });
      return;
    }
    if (!mediaEnabled()) return;
    const listed = get().queue;
    // The very object when the page passes one of the list, else the first entry of that id.
    let at = listed.indexOf(item);
    if (at < 0) at = listed.findIndex((entry) => entry.id === item.id);
    const items = at < 0 ? [item] : listed;
    const entries = items.map((entry) => newEntry(link, entry));
    sendPlayerCommand({ type: 'replace-queue', tracks: entries, autoplay: false });
    sendPlayerCommand({ type: 'select-track', trackId: entries[Math.max(at, 0)].id, autoplay: true });
  },

  setQueue(items) {
    set({ queue: items.map(withSource) });
  },

  setIsPlaying(playing) {
    sendPlayerCommand({ type: 'set-transport', transport: playing ? 'playing' : 'paused' });
  },

  stop() {
    sendPlayerCommand({ type: 'set-transport', transport: 'stopped' });
  },

  playNext() {
    sendPlayerCommand({ type: 'advance', reason: 'user' });
  },

  playPrev() {
    sendPlayerCommand({ type: 'go-previous' });
  },

  requestSeek(seconds) {
    sendPlayerCommand({ type: 'seek', positionMs: Math.max(0, seconds * 1000) });
  },

  setRepeat(repeatMode) {
    sendPlayerCommand({ type: 'set-repeat-mode', repeatMode });
  },

  setShuffle(enabled) {
    sendPlayerCommand({ type: 'set-shuffle', enabled });
  },

  setVolume(volume) {
    sendPlayerCommand({ type: 'set-volume', volume });
  },

  appendTrack(item) {
    const link = owner;
    if (!link) {
      set({ error: PLAYER_NOT_READY });
      return;
    }
    if (!mediaEnabled()) return;
    sendPlayerCommand({ type: 'append-tracks', tracks: [newEntry(link, item)] });
  },

  selectQueueIndex(index) {
    const entry = sessionEntryAt(index);
    if (entry) sendPlayerCommand({ type: 'select-track', trackId: entry.id, autoplay: true });
  },

  removeQueueIndex(index) {
    const entry = sessionEntryAt(index);
    if (entry) sendPlayerCommand({ type: 'remove-track', trackId: entry.id });
  },

  setCurrentTime(currentTime) {
    set({ currentTime });
  },

  setDuration(duration) {
    set({ duration });
  },
}));
