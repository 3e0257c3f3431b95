import { ArrowLeft, Heart, House, Music, Pause, Play, Star, Unplug, User } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type ReactNode, type WheelEvent } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';
import { invoke, openExternal } from '../bridge';
import { useSettingsStore } from '../persistence/settingsStore';
import type { PlayerItem } from '../player/mediaSource';
import { usePlayerStore } from '../player/playerStore';
import { sameMediaServer } from '../player/serverIdentity';
import { useVideoOverlayStore } from '../player/videoOverlayStore';
import { ToolEmptyState } from '../worktools/toolShell';
import { matchSearch, useViewQuery } from '../worktools/viewQuery';
import { DetailsLyrics } from '../nowplaying/DetailsLyrics';
import { GalleryViewer, type GalleryPhoto } from './GalleryViewer';
import { isAllowedImage } from './imageSource';
import { browseRoute, errorText, isConnected } from './library';
import { checkServerUrl, getImageUrl, getItem, getItems, toggleFavorite, type ServerItemPage } from './mediaServerApi';
import './media.css';
import './MediaDetails.css';

/** The fields of a server item this page reads. */
export interface ServerItem {
  Id?: unknown;
  Name?: unknown;
  Type?: unknown;
  MediaType?: unknown;
  ParentId?: unknown;
  Album?: unknown;
  AlbumId?: unknown;
  AlbumArtist?: unknown;
  Artists?: unknown;
  ArtistItems?: unknown;
  ProductionYear?: unknown;
  OfficialRating?: unknown;
  CommunityRating?: unknown;
  RunTimeTicks?: unknown;
  Genres?: unknown;
  Overview?: unknown;
  People?: unknown;
  ProviderIds?: unknown;
  UserData?: unknown;
  BackdropImageTags?: unknown;
  ParentBackdropItemId?: unknown;
  ParentBackdropImageTags?: unknown;
}

interface Person {
  Id: string;
  Name: string;
  Role: string;
  Type: string;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const record = (value: unknown): Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
const count = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

const VIDEO_TYPES = new Set(['Movie', 'Episode', 'Video', 'MusicVideo', 'Trailer']);
const IMDB_ID = /^tt\d+$/;
export const DEVICE_ID = 'oxle-web-client';

function firstArtist(item: ServerItem): string {
  return text(list(item.Artists)[0]) || text(record(list(item.ArtistItems)[0]).Name) || text(item.AlbumArtist);
}

/**
 * The stream of an item for the external player or the video overlay: the checked server base,
 * the id and the key encoded. Current servers take `ApiKey`; older ones read `api_key`.
 */
export function detailsStreamUrl(serverUrl: string, itemId: string, token: string, video: boolean): string {
  const base = checkServerUrl(serverUrl);
  const id = encodeURIComponent(itemId);
  const query = video
    ? new URLSearchParams([
        ['Static', 'true'],
        ['mediaSourceId', itemId],
        ['deviceId', DEVICE_ID],
        ['api_key', token],
        ['ApiKey', token],
      ])
    : new URLSearchParams([
        ['static', 'true'],
        ['api_key', token],
        ['ApiKey', token],
      ]);
  return `${base}/${video ? 'Videos' : 'Audio'}/${id}/stream.${video ? 'mp4' : 'mp3'}?${query.toString()}`;
}

function imageUrl(serverUrl: string, itemId: string, type: string): string {
  try {
    return getImageUrl(serverUrl, itemId, type);
  } catch {
    return '';
  }
}

type LoadState = { status: 'loading' } | { status: 'missing' } | { status: 'ready'; item: ServerItem; siblings: ServerItem[] };

/** A server item: its artwork, facts and people, and playing it. */
export function MediaDetails() {
  const enabled = useSettingsStore((s) => s.enabledModules.includes('jellyfin'));
  if (!enabled) return <ToolEmptyState icon={Unplug} title="Media is disabled" description="Enable it in Settings → General." />;
  return <DetailsPage />;
}

function DetailsPage() {
  const { id = '' } = useParams();
  const serverUrl = useSettingsStore((s) => s.serverUrl);
  const userId = useSettingsStore((s) => s.userId);
  const accessToken = useSettingsStore((s) => s.accessToken);
  const [state, setState] = useState<LoadState>({ status: 'loading' });
  const connected = isConnected({ serverUrl, userId, accessToken });

  useEffect(() => {
    setState({ status: 'loading' });
    if (!connected || id === '') return;
    let active = true;
    (async () => {
      const item = await getItem<ServerItem>(serverUrl, userId, accessToken, id);
      const type = text(item.Type);
      const parent = text(item.ParentId);
      let siblings: ServerItem[] = [];
      if (parent !== '' && (type === 'Audio' || type === 'Photo')) {
        // Without its siblings the item still plays alone.
        try {
          const page = await getItems<ServerItemPage<ServerItem>>(serverUrl, userId, accessToken, parent, {
            recursive: false,
            includeItemTypes: type,
          });
          siblings = page?.Items ?? [];
        } catch (error) {
          console.error('media details siblings', errorText(error));
        }
      }
      if (active) setState({ status: 'ready', item, siblings });
    })().catch((error) => {
      console.error('media details', errorText(error));
      if (active) setState({ status: 'missing' });
    });
    return () => {
      active = false;
    };
  }, [connected, serverUrl, userId, accessToken, id]);

  if (state.status === 'loading') return <div className="details-status">Loading...</div>;
  if (state.status === 'missing') return <div className="details-status">Item not found</div>;
  return <DetailsView key={id} id={id} item={state.item} siblings={state.siblings} />;
}

function DetailsView({ id, item, siblings }: { id: string; item: ServerItem; siblings: ServerItem[] }) {
  const navigate = useNavigate();
  const serverUrl = useSettingsStore((s) => s.serverUrl);
  const userId = useSettingsStore((s) => s.userId);
  const currentTrack = usePlayerStore((s) => s.currentTrack);
  const isPlaying = usePlayerStore((s) => s.isPlaying);
  const [favorite, setFavorite] = useState(record(item.UserData).IsFavorite === true);
  const [gallery, setGallery] = useState<{ photos: GalleryPhoto[]; index: number } | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [backdropFailed, setBackdropFailed] = useState(false);
  const [primaryFailed, setPrimaryFailed] = useState(false);
  const wasCurrent = useRef(false);

  const type = text(item.Type);
  const name = text(item.Name);
  const audio = type === 'Audio';
  const photo = type === 'Photo';
  const video = VIDEO_TYPES.has(type) || text(item.MediaType) === 'Video';
  const primary = imageUrl(serverUrl, id, 'Primary');

  const backdrop = useMemo(() => {
    if (list(item.BackdropImageTags).length > 0) return imageUrl(serverUrl, id, 'Backdrop');
    const parent = text(item.ParentBackdropItemId);
    if (parent !== '' && list(item.ParentBackdropImageTags).length > 0) return imageUrl(serverUrl, parent, 'Backdrop');
    return primary;
  }, [item, serverUrl, id, primary]);
  // For audio a failing backdrop gives way to the cover; elsewhere it is left out.
  const shownBackdrop = backdropFailed ? (audio ? primary : '') : backdrop;

  const source = currentTrack?.source;
  const isCurrent =
    source?.kind === 'server' && source.itemId === id && sameMediaServer(source.serverUrl, serverUrl) && source.userId === userId;

  useEffect(() => {
    if (!audio) return;
    if (isCurrent && isPlaying) wasCurrent.current = true;
    else if (!isCurrent && wasCurrent.current) navigate('/media/now-playing', { replace: true });
  }, [audio, isCurrent, isPlaying, navigate]);

  const toPlayerItem = (entry: ServerItem): PlayerItem => {
    const entryId = text(entry.Id);
    return {
      id: entryId,
      title: text(entry.Name),
      artist: firstArtist(entry) || 'Unknown Artist',
      album: text(entry.Album),
      coverUrl: imageUrl(serverUrl, entryId, 'Primary'),
      durationTicks: count(entry.RunTimeTicks),
      source: { kind: 'server', serverUrl, userId, itemId: entryId },
    };
  };

  const play = async () => {
    setNotice(null);
    const settings = useSettingsStore.getState();
    if (audio) {
      if (settings.audioPlayerType === 'external' && settings.externalAudioPlayerPath) {
        try {
          const url = detailsStreamUrl(serverUrl, id, settings.accessToken, false);
          await invoke('launch_external_player', { path: settings.externalAudioPlayerPath, video: false, url });
          return;
        } catch (error) {
          // The built-in player takes over.
          console.error('external audio player', errorText(error));
        }
      }
      const entries = siblings.some((entry) => text(entry.Id) === id) ? siblings : [item];
      const queue = entries.map(toPlayerItem);
      const player = usePlayerStore.getState();
      player.setQueue(queue);
      player.setTrack(queue[entries.findIndex((entry) => text(entry.Id) === id)] ?? queue[0]);
      return;
    }
    if (photo) {
      const entries = siblings.some((entry) => text(entry.Id) === id) ? siblings : [item];
      const photos = entries.map((entry) => ({ id: text(entry.Id), title: text(entry.Name), poster: '' }));
      setGallery({ photos, index: Math.max(0, photos.findIndex((entry) => entry.id === id)) });
      return;
    }
    try {
      const url = detailsStreamUrl(serverUrl, id, settings.accessToken, true);
      if (settings.videoPlayerType === 'external' && settings.externalVideoPlayerPath) {
        await invoke('launch_external_player', { path: settings.externalVideoPlayerPath, video: true, url });
      } else {
        useVideoOverlayStore.getState().playVideo(url);
      }
    } catch (error) {
      setNotice(errorText(error));
    }
  };

  const onArtwork = () => {
    if (isCurrent) usePlayerStore.getState().setIsPlaying(!isPlaying);
    else void play();
  };

  const flipFavorite = () => {
    const next = !favorite;
    setFavorite(next);
    const { accessToken } = useSettingsStore.getState();
    toggleFavorite(serverUrl, userId, accessToken, id, next).catch((error) => console.error('favourite', errorText(error)));
  };

  const artwork = (
    <button type="button" className={audio ? 'details-artwork square' : 'details-artwork'} aria-label={`${isCurrent && isPlaying ? 'Pause' : 'Play'} ${name}`} onClick={onArtwork}>
      {primary !== '' && !primaryFailed && isAllowedImage(primary, serverUrl) ? (
        <img src={primary} alt="" draggable={false} onError={() => setPrimaryFailed(true)} />
      ) : (
        <Music size={48} aria-hidden />
      )}
      <span className="details-artwork-state">{isCurrent && isPlaying ? <Pause size={22} aria-hidden /> : <Play size={22} aria-hidden />}</span>
    </button>
  );

  const playable = audio || photo || video;
  const actions = (
    <div className="details-actions">
      {playable && (
        <button type="button" className="oxle-button oxle-button-primary" onClick={() => void play()}>
          <Play size={16} aria-hidden /> Play
        </button>
      )}
      <button type="button" className="oxle-button" aria-label="Favorite" title="Favorite" aria-pressed={favorite} onClick={flipFavorite}>
        <Heart size={16} aria-hidden fill={favorite ? 'currentColor' : 'none'} />
      </button>
    </div>
  );

  return (
    <div className={audio ? 'details-page audio' : 'details-page'}>
      {shownBackdrop !== '' && isAllowedImage(shownBackdrop, serverUrl) && (
        <img key={shownBackdrop} className="details-backdrop" src={shownBackdrop} alt="" draggable={false} onError={() => setBackdropFailed(true)} />
      )}
      <div className="details-nav">
        <button type="button" className="media-icon-button" aria-label="Go Back" title="Go Back" onClick={() => navigate(-1)}>
          <ArrowLeft size={18} aria-hidden />
        </button>
        {!audio && (
          <button type="button" className="media-icon-button" aria-label="Go Home" title="Go Home" onClick={() => navigate('/jellyfin')}>
            <House size={18} aria-hidden />
          </button>
        )}
      </div>
      {notice && (
        <div className="media-alert" role="alert">
          <div className="media-alert-text">{notice}</div>
        </div>
      )}
      {audio ? <AudioBody item={item} name={name} artwork={artwork} actions={actions} isCurrent={isCurrent} /> : <ItemBody item={item} name={name} artwork={artwork} actions={actions} />}
      {gallery && <GalleryViewer items={gallery.photos} startIndex={gallery.index} onClose={() => setGallery(null)} />}
    </div>
  );
}

interface BodyProps {
  item: ServerItem;
  name: string;
  artwork: ReactNode;
  actions: ReactNode;
}

function AudioBody({ item, name, artwork, actions, isCurrent }: BodyProps & { isCurrent: boolean }) {
  const artist = record(list(item.ArtistItems)[0]);
  const artistId = text(artist.Id);
  const artistName = text(artist.Name) || firstArtist(item);
  const album = text(item.Album);
  const albumId = text(item.AlbumId);
  return (
    <div className="details-audio">
      {artwork}
      <h2 className="details-title">{name}</h2>
      <div className="details-links">
        {artistName !== '' &&
          (artistId !== '' ? <Link to={`/person/${encodeURIComponent(artistId)}`}>{artistName}</Link> : <span>{artistName}</span>)}
        {album !== '' && (albumId !== '' ? <Link to={browseRoute(album, { id: albumId })}>{album}</Link> : <span>{album}</span>)}
      </div>
      {actions}
      {/* The lyrics area of the item. */}
      <DetailsLyrics
        item={{
          Id: text(item.Id),
          Name: name,
          AlbumArtist: text(item.AlbumArtist),
          Album: album,
          RunTimeTicks: count(item.RunTimeTicks),
        }}
        isCurrentTrack={isCurrent}
      />
    </div>
  );
}

function ItemBody({ item, name, artwork, actions }: BodyProps) {
  const serverUrl = useSettingsStore((s) => s.serverUrl);
  const q = useViewQuery();
  const [expanded, setExpanded] = useState(false);
  const rating = count(item.CommunityRating);
  const imdb = text(record(item.ProviderIds).Imdb);
  const year = count(item.ProductionYear);
  const official = text(item.OfficialRating);
  const ticks = count(item.RunTimeTicks);
  const genres = list(item.Genres).filter((g): g is string => typeof g === 'string');
  const overview = text(item.Overview);
  const people: Person[] = list(item.People)
    .map(record)
    .map((p) => ({ Id: text(p.Id), Name: text(p.Name), Role: text(p.Role), Type: text(p.Type) }))
    .filter((p) => p.Id !== '' && matchSearch(q, p.Name, p.Role, p.Type));

  const onWheel = (event: WheelEvent<HTMLUListElement>) => {
    if (event.deltaY === 0) return;
    event.currentTarget.scrollLeft += event.deltaY;
  };

  return (
    <div className="details-item">
      <div className="details-head">
        {artwork}
        <div className="details-head-text">
          <h2 className="details-title">{name}</h2>
          <div className="details-facts">
            {rating !== null &&
              (IMDB_ID.test(imdb) ? (
                <button
                  type="button"
                  className="details-rating link"
                  title="Open on the film database"
                  onClick={() => void openExternal(`https://www.imdb.com/title/${imdb}/`).catch(() => {})}
                >
                  <Star size={14} aria-hidden /> {rating.toFixed(1)}
                </button>
              ) : (
                <span className="details-rating">
                  <Star size={14} aria-hidden /> {rating.toFixed(1)}
                </span>
              ))}
            {year !== null && <span>{year}</span>}
            {official !== '' && <span className="details-official">{official}</span>}
            {ticks !== null && ticks > 0 && <span>{Math.round(ticks / 600_000_000)} min</span>}
            {genres.length > 0 && <span>{genres.join(', ')}</span>}
          </div>
          {actions}
        </div>
      </div>
      {overview !== '' && (
        <button type="button" className={expanded ? 'details-overview expanded' : 'details-overview'} aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
          {overview}
        </button>
      )}
      {people.length > 0 && (
        <ul className="details-people" aria-label="People" onWheel={onWheel}>
          {people.map((person, index) => (
            <li key={`${person.Id}:${index}`}>
              <Link to={`/person/${encodeURIComponent(person.Id)}`} className="details-person">
                <PersonImage src={imageUrl(serverUrl, person.Id, 'Primary')} serverUrl={serverUrl} />
                <span className="details-person-name">{person.Name}</span>
                <span className="details-person-role">{person.Role || person.Type}</span>
              </Link>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function PersonImage({ src, serverUrl }: { src: string; serverUrl: string }) {
  const [failed, setFailed] = useState(false);
  return (
    <span className="details-person-image">
      {src !== '' && !failed && isAllowedImage(src, serverUrl) ? (
        <img src={src} alt="" loading="lazy" draggable={false} onError={() => setFailed(true)} />
      ) : (
        <User size={26} aria-hidden />
      )}
    </span>
  );
}
