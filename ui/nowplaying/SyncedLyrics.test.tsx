import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { usePlayerStore } from '../player/playerStore';
import { SyncedLyrics } from './SyncedLyrics';

const LINES = [
  { time: 1, text: 'one two three four' },
  { time: 3, text: 'five six' },
  { time: 5, text: 'seven' },
];

beforeEach(() => {
  cleanup();
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
  usePlayerStore.setState({ currentTime: 0, isPlaying: false });
});

afterEach(() => vi.useRealTimers());

const states = () => [...document.querySelectorAll<HTMLElement>('.lyric-row')].map((row) => row.dataset.state);
const sungWords = (row: number) =>
  [...document.querySelectorAll<HTMLElement>('.lyric-row')[row].querySelectorAll<HTMLElement>('.lyric-word')].map((w) => w.dataset.sung === 'true');

function frames(ms: number) {
  act(() => vi.advanceTimersByTime(ms));
}

describe('synced lyrics', () => {
  it('marks the active line and its sung words, running its own clock between player updates', () => {
    usePlayerStore.setState({ currentTime: 1, isPlaying: true });
    render(<SyncedLyrics lines={LINES} follow onSeek={() => {}} />);
    frames(16);
    expect(states()).toEqual(['active', 'upcoming', 'upcoming']);
    expect(sungWords(0)).toEqual([true, false, false, false]);
    const active = document.querySelectorAll<HTMLElement>('.lyric-row')[0];
    expect([active.style.opacity, active.style.transform]).toEqual(['1', 'translateX(10px) scale(1.02)']);
    const word = (i: number) => active.querySelectorAll<HTMLElement>('.lyric-word')[i].style.opacity;
    expect([word(0), word(1)]).toEqual(['1', '0.5']);

    // The player reports 1.9 s (under half of the line's two seconds: two of four words) ...
    usePlayerStore.setState({ currentTime: 1.9 });
    frames(16);
    expect(sungWords(0)).toEqual([true, true, false, false]);
    // ... and a quarter second later, before its next report, the loop's own clock says 2.15 s.
    frames(250);
    expect(sungWords(0)).toEqual([true, true, true, false]);

    usePlayerStore.setState({ currentTime: 3.1 });
    frames(16);
    expect(states()).toEqual(['sung', 'active', 'upcoming']);
    expect(sungWords(0)).toEqual([true, true, true, true]);
    expect(active.style.transform).toBe('');
  });

  it('follows the player after a jump or a pause, and gives the last line 4 s', () => {
    usePlayerStore.setState({ currentTime: 1, isPlaying: true });
    render(<SyncedLyrics lines={LINES} follow onSeek={() => {}} />);
    frames(16);
    // A seek far ahead: the clock takes the player's position.
    usePlayerStore.setState({ currentTime: 7.5 });
    frames(16);
    expect(states()).toEqual(['sung', 'sung', 'active']);
    expect(sungWords(2)).toEqual([true]);

    // Paused behind: set back at once, every line waiting again.
    usePlayerStore.setState({ currentTime: 0.5, isPlaying: false });
    frames(16);
    expect(states()).toEqual(['upcoming', 'upcoming', 'upcoming']);
    const words = document.querySelectorAll<HTMLElement>('.lyric-row')[0].querySelectorAll<HTMLElement>('.lyric-word');
    expect([...words].map((w) => w.style.opacity)).toEqual(['0.7', '0.7', '0.7', '0.7']);
    // While paused the clock does not run on.
    frames(2000);
    expect(states()).toEqual(['upcoming', 'upcoming', 'upcoming']);
  });

  it('stands still when it does not follow the player, and seeks on a click', () => {
    const onSeek = vi.fn();
    usePlayerStore.setState({ currentTime: 4, isPlaying: true });
    render(<SyncedLyrics lines={LINES} follow={false} onSeek={onSeek} />);
    frames(500);
    expect(states()).toEqual(['upcoming', 'upcoming', 'upcoming']);
    fireEvent.click(document.querySelectorAll('.lyric-row')[2]);
    expect(onSeek).toHaveBeenCalledWith(5);
  });
});
