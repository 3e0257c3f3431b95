// The one player owner of the program, started when the frame mounts: the controller over an audio
// element, the resolver that turns queue entries into addresses, the facade's subscription, and
// the reactions to the video overlay and to the settings.
import { assetUrl, invoke } from '../bridge';
import { getItem } from '../media/mediaServerApi';
import { useSettingsStore, type SettingsState } from '../persistence/settingsStore';
import { newId } from '../worktools/ids';
import { createMediaElementEngine, type AudioEngine } from './audioEngine';
import type { CancellationToken } from './cancellation';
import { PlayerController, type PlayerControllerSnapshot, type SourceResolver } from './controller';
import { resolvePlaybackUrl, type PlayerItem } from './mediaSource';
import { linkPlayerOwner, sendPlayerCommand, unlinkPlayerOwner, usePlayerStore, type PlayerOwnerLink } from './playerStore';
import { sameMediaServer } from './serverIdentity';
import type { PlayerTrackSource } from './session';
import { useVideoOverlayStore } from './videoOverlayStore';

export interface PlayerOwner {
  readonly controller: PlayerController;
  /** Idempotent; settles once the engine has stopped and let go of its source. */
  dispose(): Promise<void>;
}

export interface PlayerOwnerOptions {
  /** The engine to play through; by default one over a new audio element. */
  engine?: AudioEngine;
  random?: () => number;
}

interface LocalMetadata {
  title: string | null;
  artist: string | null;
  album: string | null;
  durationTicks: number;
  coverUrl: string | null;
  artworkPath: string | null;
}

interface ServerItemDetails {
  Name?: unknown;
  AlbumArtist?: unknown;
  Artists?: unknown;
  Album?: unknown;
  RunTimeTicks?: unknown;
}

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

/** The item with what its file or the server knows now; null when there is nothing to add. */
async function refreshedItem(item: PlayerItem): Promise<PlayerItem | null> {
  const source = item.source;
  if (!source) return null;
  if (source.kind === 'local') {
    const meta = await invoke<LocalMetadata>('media_metadata', { rootId: source.rootId, relativePath: source.path });
    return {
      ...item,
      title: text(meta.title) ?? item.title,
      artist: text(meta.artist) ?? item.artist,
      album: text(meta.album) ?? item.album,
      durationTicks: typeof meta.durationTicks === 'number' ? meta.durationTicks : item.durationTicks,
      coverUrl: text(meta.coverUrl) ?? (text(meta.artworkPath) ? assetUrl(meta.artworkPath as string) : item.coverUrl),
    };
  }
  const settings = useSettingsStore.getState();
  if (!sameMediaServer(settings.serverUrl, source.serverUrl) || settings.userId !== source.userId) return null;
  const details = await getItem<ServerItemDetails>(settings.serverUrl, settings.userId, settings.accessToken, source.itemId);
  const artists = Array.isArray(details.Artists) ? details.Artists : [];
  return {
    ...item,
    title: text(details.Name) ?? item.title,
    artist: text(details.AlbumArtist) ?? text(artists[0]) ?? item.artist,
    album: text(details.Album) ?? item.album,
    durationTicks: typeof details.RunTimeTicks === 'number' ? details.RunTimeTicks : item.durationTicks,
  };
}

function mediaEnabled(settings: SettingsState): boolean {
  return settings.enabledModules.includes('jellyfin');
}

function publish(link: PlayerOwnerLink, { session, playback }: PlayerControllerSnapshot): void {
  const queued = new Set(session.queue.map((t) => t.id));
  for (const id of [...link.registry.keys()]) if (!queued.has(id)) link.registry.delete(id);
  const queue: PlayerItem[] = [];
  for (const entry of session.queue) {
    const item = link.registry.get(entry.id);
    if (item) queue.push(item);
  }
  // Position updates come several times a second: pages that list the queue keep the same list.
  const shown = usePlayerStore.getState().queue;
  const unchanged = shown.length === queue.length && shown.every((item, i) => item === queue[i]);
  usePlayerStore.setState({
    currentTrack: session.currentTrackId === null ? null : (link.registry.get(session.currentTrackId) ?? null),
    queue: unchanged ? shown : queue,
    isPlaying: session.transport === 'playing' && playback.phase !== 'error',
    currentTime: playback.positionMs / 1000,
    duration: playback.durationMs === null ? 0 : playback.durationMs / 1000,
    repeatMode: session.repeatMode,
    shuffle: session.shuffleEnabled,
    volume: session.volume,
    error: playback.error?.message ?? null,
  });
}

export function startPlayerOwner(options: PlayerOwnerOptions = {}): PlayerOwner {
  const registry = new Map<string, PlayerItem>();
  let link: PlayerOwnerLink | null = null;

  const refreshDetails = (entryId: string, item: PlayerItem, token: CancellationToken) => {
    refreshedItem(item)
      .then((fresh) => {
        if (!fresh || token.cancelled || !registry.has(entryId) || !link) return;
        registry.set(entryId, fresh);
        const { session } = link.controller.getSnapshot();
        if (session.currentTrackId === entryId) usePlayerStore.setState({ currentTrack: fresh });
      })
      .catch(() => {});
  };

  const resolver: SourceResolver = {
    async resolve(source: PlayerTrackSource, token: CancellationToken) {
      const item = registry.get(source.locator);
      if (!item?.source) throw new Error('Media source is unavailable');
      refreshDetails(source.locator, item, token);
      const locator = await resolvePlaybackUrl(item.source, false);
      if (token.cancelled) throw new Error('Media source changed');
      return { source: { locator, mediaType: null, attributes: {} }, release: () => {} };
    },
  };

  const controller = new PlayerController({
    sessionEpoch: newId(),
    engine: options.engine ?? createMediaElementEngine(document.createElement('audio')),
    resolver,
    random: options.random,
  });
  const ownLink: PlayerOwnerLink = { controller, registry };
  link = ownLink;
  linkPlayerOwner(ownLink);
  const unsubscribeFacade = controller.subscribe((snapshot) => publish(ownLink, snapshot));
  controller.start();

  const unsubscribeVideo = useVideoOverlayStore.subscribe((state, before) => {
    if (state.isOpen && state.src !== null && (state.src !== before.src || !before.isOpen)) {
      sendPlayerCommand({ type: 'set-transport', transport: 'paused' });
    }
  });

  const unsubscribeSettings = useSettingsStore.subscribe((settings, before) => {
    if (!mediaEnabled(settings)) {
      const { session } = controller.getSnapshot();
      if (session.queue.length > 0) sendPlayerCommand({ type: 'replace-queue', tracks: [], autoplay: false });
      useVideoOverlayStore.getState().closeVideo();
      return;
    }
    const connectionChanged =
      settings.serverUrl !== before.serverUrl ||
      settings.userId !== before.userId ||
      settings.accessToken !== before.accessToken;
    if (!connectionChanged || usePlayerStore.getState().currentTrack?.source?.kind !== 'server') return;
    // Resolve the server track again with the new connection; it waits, paused.
    const { session } = controller.getSnapshot();
    sendPlayerCommand({ type: 'replace-queue', tracks: [...session.queue], autoplay: false });
    if (session.currentTrackId !== null) {
      sendPlayerCommand({ type: 'select-track', trackId: session.currentTrackId, autoplay: false });
    }
  });

  let disposal: Promise<void> | null = null;
  return {
    controller,
    dispose() {
      if (disposal) return disposal;
      unsubscribeVideo();
      unsubscribeSettings();
      unsubscribeFacade();
      disposal = controller.dispose();
      unlinkPlayerOwner(ownLink);
      link = null;
      registry.clear();
      return disposal;
    },
  };
}
