import {
  Clapperboard,
  Disc3,
  Film,
  Folder,
  Gamepad2,
  Image,
  Library,
  ListMusic,
  Music,
  Tv,
  User,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useRef, useState, type SyntheticEvent } from 'react';
import { invoke } from '../bridge';
import { useSettingsStore } from '../persistence/settingsStore';
import { resolvePlaybackUrl } from '../player/mediaSource';
import { isAllowedImage } from './imageSource';
import type { LibraryItem } from './library';

const ICONS: Record<string, LucideIcon> = {
  Folder,
  CollectionFolder: Library,
  BoxSet: Library,
  Playlist: ListMusic,
  Games: Gamepad2,
  Audio: Music,
  MusicAlbum: Disc3,
  MusicArtist: User,
  Person: User,
  Photo: Image,
  Video: Film,
  Movie: Clapperboard,
  Series: Tv,
  Season: Tv,
  Episode: Tv,
};

const SQUARE_TYPES = new Set(['Folder', 'Games', 'Audio', 'Photo', 'Playlist', 'MusicAlbum', 'MusicArtist']);

export const isSquare = (type: string) => SQUARE_TYPES.has(type);

export function TypeIcon({ type, size }: { type: string; size: number }) {
  const Icon = ICONS[type] ?? Folder;
  return <Icon size={size} strokeWidth={1.5} aria-hidden />;
}

/** Calls `onVisible` once, the first time the element enters the view. */
function useFirstVisible(onVisible: () => void, enabled: boolean) {
  const ref = useRef<HTMLDivElement>(null);
  const callback = useRef(onVisible);
  callback.current = onVisible;
  useEffect(() => {
    const element = ref.current;
    if (!enabled || !element) return;
    if (typeof IntersectionObserver === 'undefined') {
      callback.current();
      return;
    }
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) {
        observer.disconnect();
        callback.current();
      }
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [enabled]);
  return ref;
}

interface CoverReply {
  coverUrl?: unknown;
}

/** A row's picture: a loaded cover or a video frame for local files, else the poster, else the type's icon. */
export function LibraryThumbnail({ item, iconSize }: { item: LibraryItem; iconSize: number }) {
  const serverUrl = useSettingsStore((s) => s.serverUrl);
  const local = item.source?.kind === 'local' ? item.source : null;
  const audio = local !== null && item.type === 'Audio';
  const video = local !== null && item.type === 'Video';
  const [cover, setCover] = useState<string | null>(null);
  const [videoSrc, setVideoSrc] = useState<string | null>(null);
  const [imageFailed, setImageFailed] = useState(false);
  const [videoFailed, setVideoFailed] = useState(false);
  const [frameReady, setFrameReady] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const ref = useFirstVisible(() => {
    if (!local) return;
    if (audio) {
      invoke<CoverReply>('media_metadata', { rootId: local.rootId, relativePath: local.path, includeFolderArtwork: false })
        .then((meta) => {
          if (mounted.current && typeof meta?.coverUrl === 'string' && meta.coverUrl !== '') setCover(meta.coverUrl);
        })
        .catch(() => {});
    } else if (video) {
      resolvePlaybackUrl(local, true)
        .then((src) => {
          if (mounted.current) setVideoSrc(src);
        })
        .catch(() => {});
    }
  }, audio || video);

  // A local video never shows a poster; everything else falls back to it.
  const image = cover ?? (video ? '' : item.poster);
  const showImage = image !== '' && !imageFailed && isAllowedImage(image, serverUrl);
  const showVideo = !showImage && videoSrc !== null && !videoFailed;

  return (
    <div ref={ref} className={isSquare(item.type) ? 'library-thumb square' : 'library-thumb'}>
      {showImage ? (
        <img src={image} alt="" draggable={false} loading="lazy" onError={() => setImageFailed(true)} />
      ) : (
        (!showVideo || !frameReady) && (
          <span className="library-thumb-icon">
            <TypeIcon type={item.type} size={iconSize} />
          </span>
        )
      )}
      {showVideo && (
        <VideoFrame
          src={videoSrc}
          ready={frameReady}
          onReady={() => setFrameReady(true)}
          onFail={() => setVideoFailed(true)}
        />
      )}
    </div>
  );
}

/** A still from a little way into the video: muted, metadata only, hidden until a frame is there. */
function VideoFrame({ src, ready, onReady, onFail }: { src: string; ready: boolean; onReady(): void; onFail(): void }) {
  const onLoadedMetadata = (event: SyntheticEvent<HTMLVideoElement>) => {
    const element = event.currentTarget;
    const { duration } = element;
    if (Number.isFinite(duration) && duration > 0) element.currentTime = Math.min(5, duration / 4);
  };
  const onLoadedData = (event: SyntheticEvent<HTMLVideoElement>) => {
    if (!event.currentTarget.seeking) onReady();
  };
  return (
    <video
      className={ready ? 'library-thumb-video ready' : 'library-thumb-video'}
      src={src}
      muted
      playsInline
      preload="metadata"
      aria-hidden
      tabIndex={-1}
      onLoadedMetadata={onLoadedMetadata}
      onLoadedData={onLoadedData}
      onSeeked={onReady}
      onError={onFail}
    />
  );
}
