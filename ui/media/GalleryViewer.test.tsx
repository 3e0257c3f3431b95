import { act, fireEvent, render, screen } from '@testing-library/react';
import { useSettingsStore } from '../persistence/settingsStore';
import { setUpShellHost } from '../shell/testHost';
import { GalleryViewer, type GalleryPhoto } from './GalleryViewer';

const photos = (...titles: string[]): GalleryPhoto[] =>
  titles.map((title) => ({ id: title, title, poster: `asset://localhost/p/${title}` }));

function show(items: GalleryPhoto[], startIndex = 0) {
  const onClose = vi.fn();
  render(<GalleryViewer items={items} startIndex={startIndex} onClose={onClose} />);
  return onClose;
}

const caption = () => screen.getByRole('dialog', { name: 'Gallery' }).querySelector('.gallery-caption')?.textContent ?? null;
const shown = () => screen.getByRole('dialog', { name: 'Gallery' }).querySelector('.gallery-stage img')?.getAttribute('src') ?? null;
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

beforeEach(() => void setUpShellHost());

describe('gallery', () => {
  it('steps both ways with wrap-around and names the position', () => {
    show(photos('a.jpg', 'b.jpg', 'c.jpg'), 2);
    expect(caption()).toBe('c.jpg (3 / 3)');
    press('Next');
    expect(caption()).toBe('a.jpg (1 / 3)');
    press('Previous');
    press('Previous');
    expect(caption()).toBe('b.jpg (2 / 3)');
    expect(shown()).toBe('asset://localhost/p/b.jpg');
  });

  it('ignores next, previous and the slideshow with one photo', () => {
    vi.useFakeTimers();
    try {
      show(photos('only.jpg'));
      press('Next');
      press('Previous');
      press('Play');
      act(() => vi.advanceTimersByTime(6000));
      expect(caption()).toBe('only.jpg (1 / 1)');
    } finally {
      vi.useRealTimers();
    }
  });

  it('advances every 3 seconds while presenting, until stopped', () => {
    vi.useFakeTimers();
    try {
      show(photos('a.jpg', 'b.jpg', 'c.jpg'));
      const play = screen.getByRole('button', { name: 'Play' });
      expect(play.title).toBe('Start Presentation');
      fireEvent.click(play);
      expect(screen.getByRole('button', { name: 'Stop' }).title).toBe('Stop Presentation');
      act(() => vi.advanceTimersByTime(2999));
      expect(caption()).toBe('a.jpg (1 / 3)');
      act(() => vi.advanceTimersByTime(1));
      expect(caption()).toBe('b.jpg (2 / 3)');
      press('Stop');
      act(() => vi.advanceTimersByTime(9000));
      expect(caption()).toBe('b.jpg (2 / 3)');
    } finally {
      vi.useRealTimers();
    }
  });

  it('hides the caption when the setting is off, and shows the server image of a photo without one', () => {
    useSettingsStore.setState({ showGalleryFilename: false, serverUrl: 'https://media.example.com' });
    show([{ id: 'item 1', title: 'x', poster: '' }]);
    expect(caption()).toBeNull();
    expect(shown()).toBe('https://media.example.com/Items/item%201/Images/Primary?maxWidth=800');
  });

  it('shows no image from anywhere else', () => {
    show([{ id: 'x', title: 'x', poster: 'https://elsewhere.example.com/x.png' }]);
    expect(shown()).toBeNull();
  });

  it.each(['Go Back', 'Close'])('closes with %s', (name) => {
    const onClose = show(photos('a.jpg'));
    press(name);
    expect(onClose).toHaveBeenCalledOnce();
  });
});
