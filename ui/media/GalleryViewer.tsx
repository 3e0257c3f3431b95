import { ArrowLeft, ChevronLeft, ChevronRight, Maximize, Play, Square, X } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useSettingsStore } from '../persistence/settingsStore';
import { isAllowedImage } from './imageSource';
import { getImageUrl } from './mediaServerApi';
import './GalleryViewer.css';

export interface GalleryPhoto {
  id: string;
  title: string;
  /** The image to show; without one the server's primary image of the item. */
  poster: string;
}

export const SLIDESHOW_INTERVAL_MS = 3000;

function imageOf(photo: GalleryPhoto, serverUrl: string): string {
  if (photo.poster) return photo.poster;
  try {
    return getImageUrl(serverUrl, photo.id);
  } catch {
    return '';
  }
}

/** The full-window photo viewer. */
export function GalleryViewer({ items, startIndex, onClose }: { items: readonly GalleryPhoto[]; startIndex: number; onClose(): void }) {
  const serverUrl = useSettingsStore((s) => s.serverUrl);
  const showFilename = useSettingsStore((s) => s.showGalleryFilename);
  const [index, setIndex] = useState(() => Math.min(Math.max(0, startIndex), Math.max(0, items.length - 1)));
  const [playing, setPlaying] = useState(false);
  const [fullscreen, setFullscreen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const count = items.length;

  const step = (delta: number) => {
    if (count < 2) return;
    setIndex((i) => (i + delta + count) % count);
  };

  useEffect(() => {
    if (!playing) return;
    const timer = setInterval(() => {
      if (count >= 2) setIndex((i) => (i + 1) % count);
    }, SLIDESHOW_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [playing, count]);

  useEffect(() => {
    const onChange = () => setFullscreen(document.fullscreenElement === rootRef.current && rootRef.current !== null);
    document.addEventListener('fullscreenchange', onChange);
    rootRef.current?.focus();
    return () => {
      document.removeEventListener('fullscreenchange', onChange);
      if (document.fullscreenElement && document.fullscreenElement === rootRef.current) void document.exitFullscreen().catch(() => {});
    };
  }, []);

  const toggleFullscreen = () => {
    const root = rootRef.current;
    if (!root) return;
    const change = document.fullscreenElement ? document.exitFullscreen() : root.requestFullscreen?.();
    void Promise.resolve(change).catch((error) => console.error('fullscreen', error));
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'ArrowRight') step(1);
    else if (event.key === 'ArrowLeft') step(-1);
    else if (event.key === 'Escape' && !document.fullscreenElement) onClose();
    else return;
    event.preventDefault();
  };

  const photo = items[index];
  const src = photo ? imageOf(photo, serverUrl) : '';
  return (
    <div ref={rootRef} className="gallery-viewer" role="dialog" aria-label="Gallery" tabIndex={-1} onKeyDown={onKeyDown}>
      <div className="gallery-bar">
        <button type="button" className="gallery-button" aria-label="Go Back" title="Go Back" onClick={onClose}>
          <ArrowLeft size={18} aria-hidden />
        </button>
        {photo && showFilename && (
          <span className="gallery-caption">
            {photo.title} ({index + 1} / {count})
          </span>
        )}
        <span className="gallery-spacer" />
        <button
          type="button"
          className="gallery-button"
          aria-label="Toggle Fullscreen"
          title="Toggle Fullscreen"
          aria-pressed={fullscreen}
          onClick={toggleFullscreen}
        >
          <Maximize size={18} aria-hidden />
        </button>
        <button type="button" className="gallery-button" aria-label="Close" title="Close" onClick={onClose}>
          <X size={18} aria-hidden />
        </button>
      </div>
      <div className="gallery-stage">
        {src !== '' && isAllowedImage(src, serverUrl) && <img key={src} src={src} alt={photo?.title ?? ''} draggable={false} />}
      </div>
      <div className="gallery-controls">
        <button type="button" className="gallery-button" aria-label="Previous" title="Previous" onClick={() => step(-1)}>
          <ChevronLeft size={20} aria-hidden />
        </button>
        <button
          type="button"
          className="gallery-button gallery-play"
          title={playing ? 'Stop Presentation' : 'Start Presentation'}
          aria-pressed={playing}
          onClick={() => setPlaying(!playing)}
        >
          {playing ? <Square size={16} aria-hidden /> : <Play size={16} aria-hidden />}
          <span>{playing ? 'Stop' : 'Play'}</span>
        </button>
        <button type="button" className="gallery-button" aria-label="Next" title="Next" onClick={() => step(1)}>
          <ChevronRight size={20} aria-hidden />
        </button>
      </div>
    </div>
  );
}
