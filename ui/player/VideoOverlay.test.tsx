import { act, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { AppLayout } from '../shell/AppLayout';
import { setUpShellHost } from '../shell/testHost';
import { useVideoOverlayStore } from './videoOverlayStore';

const FIRST = 'http://127.0.0.1:5000/tok/home/u/Videos/a.mp4';

function renderFrame(path = '/browse/Videos?root=videos') {
  const router = createMemoryRouter([{ element: <AppLayout />, children: [{ path: '*', element: <div>page</div> }] }], {
    initialEntries: [path],
  });
  render(<RouterProvider router={router} />);
  return router;
}

const video = () => document.querySelector('.video-overlay video') as HTMLVideoElement | null;

beforeEach(() => {
  setUpShellHost();
  useVideoOverlayStore.setState(useVideoOverlayStore.getInitialState(), true);
  vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('video overlay', () => {
  it('plays an opened address at once with native controls, and a new address remounts it', () => {
    renderFrame('/worktools');
    expect(video()).toBeNull();
    act(() => useVideoOverlayStore.getState().playVideo(FIRST));
    const first = video()!;
    expect(first.getAttribute('src')).toBe(FIRST);
    expect(first.autoplay && first.controls).toBe(true);

    act(() => useVideoOverlayStore.getState().playVideo(FIRST.replace('a.mp4', 'b.mp4')));
    expect(video()).not.toBe(first);
    expect(first.hasAttribute('src')).toBe(false);
  });

  it('closes, or closes and goes to the library', () => {
    const router = renderFrame('/worktools/todo');
    act(() => useVideoOverlayStore.getState().playVideo(FIRST));
    fireEvent.click(screen.getByRole('button', { name: 'Close Player' }));
    expect(useVideoOverlayStore.getState()).toMatchObject({ isOpen: false, src: null });
    expect(video()).toBeNull();
    expect(router.state.location.pathname).toBe('/worktools/todo');

    act(() => useVideoOverlayStore.getState().playVideo(FIRST));
    fireEvent.click(screen.getByRole('button', { name: 'Media library' }));
    expect(useVideoOverlayStore.getState().isOpen).toBe(false);
    expect(router.state.location.pathname).toBe('/jellyfin');
  });

  it('says what to do when the video cannot be played', () => {
    renderFrame();
    act(() => useVideoOverlayStore.getState().playVideo(FIRST));
    fireEvent.error(video()!);
    expect(screen.getByRole('alert').textContent).toBe(
      'This video could not be played. Its container or codec may not be supported by the GStreamer plug-ins on this system. You can select an external player in Settings → Media.',
    );
  });

  it('offers picture-in-picture only where the web engine has it', () => {
    renderFrame();
    act(() => useVideoOverlayStore.getState().playVideo(FIRST));
    expect(screen.queryByRole('button', { name: 'Picture in Picture' })).toBeNull();
    act(() => useVideoOverlayStore.getState().closeVideo());

    Object.defineProperty(document, 'pictureInPictureEnabled', { value: true, configurable: true });
    const request = vi.fn(async () => ({}) as PictureInPictureWindow);
    Object.defineProperty(HTMLVideoElement.prototype, 'requestPictureInPicture', { value: request, configurable: true });
    try {
      act(() => useVideoOverlayStore.getState().playVideo(FIRST));
      fireEvent.click(screen.getByRole('button', { name: 'Picture in Picture' }));
      expect(request).toHaveBeenCalledOnce();
      fireEvent(video()!, new Event('enterpictureinpicture'));
      expect(document.querySelector('.video-overlay.compact')).not.toBeNull();
    } finally {
      delete (document as { pictureInPictureEnabled?: boolean }).pictureInPictureEnabled;
      delete (HTMLVideoElement.prototype as { requestPictureInPicture?: unknown }).requestPictureInPicture;
    }
  });
});
