import { Library, PictureInPicture2, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { useVideoOverlayStore } from './videoOverlayStore';
import './VideoOverlay.css';

export const VIDEO_NOT_PLAYABLE =
  'This video could not be played. Its container or codec may not be supported by the GStreamer plug-ins on this system. You can select an external player in Settings → Media.';

// WebKitGTK has no picture-in-picture; the button shows only where the engine offers it.
function pictureInPictureAvailable(): boolean {
  return document.pictureInPictureEnabled === true && typeof HTMLVideoElement.prototype.requestPictureInPicture === 'function';
}

/** The internal video player, shown over the page while it has an address. */
export function VideoOverlayHost() {
  const src = useVideoOverlayStore((s) => (s.isOpen ? s.src : null));
  // A new address starts a new player.
  return src ? <VideoOverlay key={src} src={src} /> : null;
}

function VideoOverlay({ src }: { src: string }) {
  const navigate = useNavigate();
  const videoRef = useRef<HTMLVideoElement>(null);
  const [failed, setFailed] = useState(false);
  const [inPicture, setInPicture] = useState(false);
  const close = () => useVideoOverlayStore.getState().closeVideo();

  useEffect(() => {
    const video = videoRef.current;
    if (!video) return;
    const enter = () => setInPicture(true);
    const leave = () => setInPicture(false);
    video.addEventListener('enterpictureinpicture', enter);
    video.addEventListener('leavepictureinpicture', leave);
    return () => {
      video.removeEventListener('enterpictureinpicture', enter);
      video.removeEventListener('leavepictureinpicture', leave);
      if (document.pictureInPictureElement === video) void document.exitPictureInPicture().catch(() => {});
      // Let go of the stream at once instead of when the element is collected.
      if (!video.paused) video.pause();
      video.removeAttribute('src');
      if (video.networkState !== HTMLMediaElement.NETWORK_EMPTY) video.load();
    };
  }, []);

  const togglePicture = () => {
    const video = videoRef.current;
    if (!video) return;
    const change = document.pictureInPictureElement === video ? document.exitPictureInPicture() : video.requestPictureInPicture();
    void Promise.resolve(change).catch((error) => console.error('picture-in-picture', error));
  };

  return (
    <div className={inPicture ? 'video-overlay compact' : 'video-overlay'} role="dialog" aria-label="Video player">
      <div className="video-overlay-bar">
        <button
          type="button"
          className="oxle-button"
          onClick={() => {
            close();
            navigate('/jellyfin');
          }}
        >
          <Library size={16} aria-hidden /> Media library
        </button>
        <span className="video-overlay-spacer" />
        {pictureInPictureAvailable() && (
          <button type="button" className="oxle-button" aria-pressed={inPicture} onClick={togglePicture}>
            <PictureInPicture2 size={16} aria-hidden /> Picture in Picture
          </button>
        )}
        <button type="button" className="oxle-button" aria-label="Close Player" title="Close Player" onClick={close}>
          <X size={16} aria-hidden />
        </button>
      </div>
      <div className="video-overlay-stage">
        <video ref={videoRef} src={src} controls autoPlay playsInline onError={() => setFailed(true)} />
        {failed && (
          <div className="video-overlay-alert" role="alert">
            {VIDEO_NOT_PLAYABLE}
          </div>
        )}
      </div>
    </div>
  );
}
