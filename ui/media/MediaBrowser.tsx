import { ArrowUp, ArrowUpDown, CirclePlay, FolderPlus, ListPlus, Search, Settings2, Trash2, Unplug } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useNavigate, useParams, useSearchParams } from 'react-router-dom';
import { invoke } from '../bridge';
import { useSettingsStore } from '../persistence/settingsStore';
import { openInExternalPlayer, resolvePlaybackUrl } from '../player/mediaSource';
import { usePlayerStore } from '../player/playerStore';
import { useVideoOverlayStore } from '../player/videoOverlayStore';
import { PageHeading } from '../shell/PageHeading';
import {
  HeaderLeadingPortal,
  ToolCreateAction,
  ToolEmptyState,
  ToolMenuPortal,
  ToolViewSwitch,
} from '../worktools/toolShell';
import { GalleryViewer, type GalleryPhoto } from './GalleryViewer';
import {
  browseRoute,
  errorText,
  isTopLevel,
  loadLibrary,
  mediaParentOf,
  parentTarget,
  playerItemOf,
  rootItem,
  viewKey,
  PHOTO_NOT_OPENED,
  SEARCH_DEBOUNCE_MS,
  SERVER_FOLDER_TYPES,
  type LibraryItem,
  type LibraryQuery,
  type MediaRoot,
  type ServerConnection,
} from './library';
import { LibraryThumbnail } from './LibraryThumbnail';
import { usePlaylistStore } from './playlistStore';
import '../shell/controls.css';
import './media.css';
import './MediaBrowser.css';

type ViewMode = 'grid' | 'list';

const VIEW_OPTIONS = [
  ['grid', 'Thumbnails'],
  ['list', 'List'],
] as const;

/** The page shown while the Media module is switched off. */
export function MediaDisabled({ title = 'Media' }: { title?: string }) {
  return (
    <div className="media-page">
      <PageHeading title={title} />
      <ToolEmptyState icon={Unplug} title="Media is disabled" description="Enable it in Settings → General." />
    </div>
  );
}

/** The library: roots, server libraries and playlists at the top, then folders and playlists. */
export function MediaBrowser() {
  const enabled = useSettingsStore((s) => s.enabledModules.includes('jellyfin'));
  return enabled ? <LibraryPage /> : <MediaDisabled />;
}

interface ScrollMark {
  top: number;
  count: number;
}

function LibraryPage() {
  const { category } = useParams();
  const [params] = useSearchParams();
  const location = useLocation();
  const navigate = useNavigate();

  const serverUrl = useSettingsStore((s) => s.serverUrl);
  const userId = useSettingsStore((s) => s.userId);
  const accessToken = useSettingsStore((s) => s.accessToken);
  const server = useMemo<ServerConnection>(() => ({ serverUrl, userId, accessToken }), [serverUrl, userId, accessToken]);

  const playlists = usePlaylistStore((s) => s.playlists);
  const playlistsReady = usePlaylistStore((s) => s.ready);
  const playlistError = usePlaylistStore((s) => s.error);

  const [viewMode, setViewMode] = useState<ViewMode>('grid');
  const [descending, setDescending] = useState(false);
  const [items, setItems] = useState<LibraryItem[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [reload, setReload] = useState(0);
  const [loadedKey, setLoadedKey] = useState<string | null>(null);
  const [gallery, setGallery] = useState<{ photos: GalleryPhoto[]; index: number } | null>(null);

  const generation = useRef(0);
  const videoGeneration = useRef(0);
  const memory = useRef(new Map<string, ScrollMark>());
  const restoredKey = useRef<string | null>(null);
  const listRef = useRef<HTMLDivElement>(null);

  const root = params.get('root');
  const path = params.get('path') ?? '';
  const playlist = params.get('playlist');
  const id = params.get('id');
  const playlistsSection = params.get('section') === 'playlists';
  const q = params.get('q') ?? '';
  const highlight = params.get('item');
  const query = useMemo<LibraryQuery>(
    () => ({ root, path, playlist, id, playlistsSection, q, descending }),
    [root, path, playlist, id, playlistsSection, q, descending],
  );
  const key = viewKey(query);
  const top = isTopLevel(query);
  const usesPlaylists = playlist !== null || (top && playlistsSection);
  // Only lists made from the playlists reload when they change.
  const playlistInput = usesPlaylists ? playlists : null;

  useEffect(() => {
    void usePlaylistStore.getState().initialize();
  }, []);

  // Leaving the page drops every reply still on its way, and a video that is still resolving.
  useEffect(
    () => () => {
      generation.current += 1;
      videoGeneration.current += 1;
    },
    [],
  );

  const load = useCallback(
    async (append: boolean, start: number) => {
      const current = ++generation.current;
      const isCurrent = () => generation.current === current;
      const restoreCount = append ? 0 : (memory.current.get(key)?.count ?? 0);
      setLoading(true);
      setError(null);
      try {
        const result = await loadLibrary(query, {
          server,
          playlists: playlistInput ?? [],
          start,
          restoreCount,
          isCurrent,
        });
        if (!isCurrent()) return;
        setItems((shown) => (append ? [...shown, ...result.items] : result.items));
        setTotal(result.total);
        if (result.notices.length > 0) setError(result.notices.join(' '));
      } catch (failure) {
        if (!isCurrent()) return;
        setError(errorText(failure));
        if (!append) {
          setItems([]);
          setTotal(0);
        }
      } finally {
        if (isCurrent()) {
          setLoading(false);
          setLoadedKey(key);
        }
      }
    },
    [key, query, server, playlistInput],
  );

  // A list made from the playlists waits for them; their own error is shown meanwhile.
  const waitingForPlaylists = usesPlaylists && !playlistsReady;
  const waitingFailed = waitingForPlaylists && playlistError !== null;

  useEffect(() => {
    // A newer trigger makes every running load stale.
    generation.current += 1;
    if (waitingForPlaylists) {
      setLoading(!waitingFailed);
      return;
    }
    if (q === '') {
      void load(false, 0);
      return;
    }
    const timer = setTimeout(() => void load(false, 0), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [load, reload, waitingForPlaylists, waitingFailed, q]);

  const fullyLoaded = !loading && loadedKey === key;

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!fullyLoaded || !list) return;
    if (restoredKey.current !== key) {
      restoredKey.current = key;
      list.scrollTop = memory.current.get(key)?.top ?? 0;
      list.querySelector('.activity-target')?.scrollIntoView?.({ block: 'nearest' });
    }
    memory.current.set(key, { top: list.scrollTop, count: items.length });
  }, [fullyLoaded, key, items]);

  const onScroll = () => {
    const list = listRef.current;
    if (fullyLoaded && list) memory.current.set(key, { top: list.scrollTop, count: items.length });
  };

  const navigateWithParent = (target: string) => {
    navigate(target, {
      state: { mediaParent: { url: location.pathname + location.search, parent: mediaParentOf(location.state) } },
    });
  };

  const goToParent = () => {
    const target = parentTarget(query, mediaParentOf(location.state));
    navigate(target.url, { state: target.parent ? { mediaParent: target.parent } : null });
  };

  const addFolder = async () => {
    setActionError(null);
    try {
      const added = await invoke<MediaRoot | null>('media_add_folder');
      if (added) navigateWithParent(rootItem(added).target!);
    } catch (failure) {
      setActionError(errorText(failure));
    }
  };

  const removeRoot = async (item: LibraryItem) => {
    setActionError(null);
    try {
      await invoke('media_remove_folder', { rootId: item.id });
      setReload((n) => n + 1);
    } catch (failure) {
      setActionError(errorText(failure));
    }
  };

  const open = async (item: LibraryItem) => {
    setActionError(null);
    if (item.target) {
      navigateWithParent(item.target);
      return;
    }
    const audio = item.type === 'Audio';
    const video = item.type === 'Video';
    if ((audio || video) && item.source) {
      const settings = useSettingsStore.getState();
      const external = video
        ? settings.videoPlayerType === 'external' && settings.externalVideoPlayerPath
        : settings.audioPlayerType === 'external' && settings.externalAudioPlayerPath;
      if (external) {
        try {
          await openInExternalPlayer(item.source, external, video);
          usePlayerStore.getState().stop();
        } catch (failure) {
          setActionError(errorText(failure));
        }
        return;
      }
    }
    if (audio) {
      const shown = items.filter((entry) => entry.type === 'Audio');
      const queue = shown.map(playerItemOf);
      const player = usePlayerStore.getState();
      player.setQueue(queue);
      player.setTrack(queue[shown.indexOf(item)] ?? playerItemOf(item));
      navigate('/media/now-playing');
      return;
    }
    if (video && item.source?.kind === 'local') {
      const current = ++videoGeneration.current;
      try {
        const src = await resolvePlaybackUrl(item.source, true);
        if (current === videoGeneration.current) useVideoOverlayStore.getState().playVideo(src);
      } catch (failure) {
        if (current === videoGeneration.current) setActionError(errorText(failure));
      }
      return;
    }
    if (item.type === 'Photo') {
      if (!item.poster) {
        setActionError(PHOTO_NOT_OPENED);
        return;
      }
      const photos = items.filter((entry) => entry.type === 'Photo' && entry.poster !== '');
      setGallery({ photos, index: photos.indexOf(item) });
      return;
    }
    if (item.source?.kind === 'server' && SERVER_FOLDER_TYPES.includes(item.type)) {
      navigateWithParent(browseRoute(item.title, { id: item.id }));
      return;
    }
    navigate(`/details/${encodeURIComponent(item.id)}`);
  };

  const retry = () => {
    if (playlistError !== null) void usePlaylistStore.getState().initialize();
    setReload((n) => n + 1);
  };

  const listLabel = category ?? (playlistsSection ? 'Playlists' : 'Libraries');
  const title = category ?? (playlistsSection ? 'Playlists' : 'Libraries');
  const iconSize = viewMode === 'grid' ? 52 : 26;
  const alerts = [error, playlistError, actionError].filter((text): text is string => text !== null && text !== '');
  const canRetry = error !== null || playlistError !== null;

  let empty: { title: string; description?: string } | null = null;
  if (fullyLoaded && items.length === 0 && error === null) {
    if (q !== '') empty = { title: 'No matching media' };
    else if (top && playlistsSection) empty = { title: 'No saved playlists yet', description: 'Save tracks as a playlist from Queue.' };
    else if (top) empty = { title: 'No media here yet', description: 'Add a folder or connect a server in Settings.' };
    else empty = { title: 'No media here yet' };
  }

  return (
    <div className="media-page">
      <PageHeading title={title} menuTitle="Media" />
      {!top && (
        <HeaderLeadingPortal>
          <button type="button" className="media-icon-button" aria-label="Parent folder" title="Parent folder" onClick={goToParent}>
            <ArrowUp size={18} aria-hidden />
          </button>
        </HeaderLeadingPortal>
      )}
      <ToolMenuPortal>
        {!(top && !playlistsSection) && (
          <button type="button" className="tool-menu-row" onClick={() => void addFolder()}>
            <FolderPlus size={16} aria-hidden />
            <span>Add local folder</span>
          </button>
        )}
        <button type="button" className="tool-menu-row" onClick={() => navigate('/settings?section=media')}>
          <Settings2 size={16} aria-hidden />
          <span>Media sources</span>
        </button>
        <button type="button" className="tool-menu-row" aria-pressed={descending} onClick={() => setDescending(!descending)}>
          <ArrowUpDown size={16} aria-hidden />
          <span>Descending sort</span>
        </button>
      </ToolMenuPortal>

      <div className="media-toolbar">
        <ToolViewSwitch<ViewMode>
          label="View"
          options={VIEW_OPTIONS}
          value={viewMode}
          onChange={setViewMode}
          trailing={
            <>
              {playlist !== null && items.length > 0 && (
                <ToolCreateAction icon={CirclePlay} onClick={() => void open(items[0])}>
                  Play playlist
                </ToolCreateAction>
              )}
              {top && !playlistsSection && (
                <ToolCreateAction icon={FolderPlus} onClick={() => void addFolder()}>
                  Add folder
                </ToolCreateAction>
              )}
            </>
          }
        />
        {top && (
          <div className="media-hint">
            {playlistsSection ? 'Your saved playlists.' : 'Local folders, Steam games, and connected libraries.'} {total} items
          </div>
        )}
      </div>

      {alerts.length > 0 && (
        <div className="media-alert" role="alert">
          <div className="media-alert-text">
            {alerts.map((text, index) => (
              <p key={index}>{text}</p>
            ))}
          </div>
          {canRetry && (
            <button type="button" className="oxle-button" onClick={retry}>
              Retry
            </button>
          )}
        </div>
      )}

      <div ref={listRef} className="media-scroll" onScroll={onScroll}>
        {loading && <div className="media-loading">Loading Media…</div>}
        {empty && <ToolEmptyState icon={Search} title={empty.title} description={empty.description} />}
        <ul className={viewMode === 'grid' ? 'oxle-list media-list grid' : 'oxle-list media-list'} aria-label={listLabel}>
          {items.map((item) => (
            <LibraryRow
              key={item.id}
              item={item}
              iconSize={iconSize}
              highlighted={highlight !== null && item.source?.kind === 'local' && item.source.path === highlight}
              onOpen={() => void open(item)}
              onRemoveRoot={() => void removeRoot(item)}
              onRemovePlaylist={() => usePlaylistStore.getState().removePlaylist(item.id)}
            />
          ))}
        </ul>
        {!loading && items.length < total && (
          <div className="media-more">
            <button type="button" className="oxle-button" onClick={() => void load(true, items.length)}>
              Load more
            </button>
          </div>
        )}
      </div>

      {gallery && <GalleryViewer items={gallery.photos} startIndex={gallery.index} onClose={() => setGallery(null)} />}
    </div>
  );
}

interface LibraryRowProps {
  item: LibraryItem;
  iconSize: number;
  highlighted: boolean;
  onOpen(): void;
  onRemoveRoot(): void;
  onRemovePlaylist(): void;
}

function LibraryRow({ item, iconSize, highlighted, onOpen, onRemoveRoot, onRemovePlaylist }: LibraryRowProps) {
  const details = [item.artist, item.year, item.badge].filter((part) => part !== '').join(' · ');
  return (
    <li className={highlighted ? 'media-row activity-target' : 'media-row'}>
      <button type="button" className="media-row-open" aria-label={item.title} title={item.title} onClick={onOpen}>
        <LibraryThumbnail item={item} iconSize={iconSize} />
        <span className="media-row-text">
          <span className="media-row-title">{item.title}</span>
          <span className="media-row-details">{details}</span>
        </span>
      </button>
      <span className="media-row-actions">
        {item.type === 'Audio' && (
          <button
            type="button"
            className="media-icon-button"
            aria-label="Add to queue"
            title="Add to queue"
            onClick={() => usePlayerStore.getState().appendTrack(playerItemOf(item))}
          >
            <ListPlus size={16} aria-hidden />
          </button>
        )}
        {item.removableRoot && (
          <button
            type="button"
            className="media-icon-button"
            aria-label={`Remove ${item.title} from Libraries`}
            title="Remove from Libraries (keeps files on disk)"
            onClick={onRemoveRoot}
          >
            <Trash2 size={16} aria-hidden />
          </button>
        )}
        {item.type === 'Playlist' && (
          <button
            type="button"
            className="media-icon-button"
            aria-label="Remove saved playlist (does not delete files)"
            title="Remove saved playlist (does not delete files)"
            onClick={onRemovePlaylist}
          >
            <Trash2 size={16} aria-hidden />
          </button>
        )}
      </span>
    </li>
  );
}
