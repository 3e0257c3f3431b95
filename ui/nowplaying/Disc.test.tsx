import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Disc } from './Disc';
import { classifyGesture, seekTarget, wrapAngle } from './discGesture';

const centre = { x: 100, y: 100 };

describe('disc gesture', () => {
  it.each([
    ['a small wobble stays pending', { x: 195, y: 100 }, { x: 195, y: 105 }, 'pending'],
    ['a turn along the rim seeks', { x: 195, y: 100 }, { x: 194, y: 112 }, 'seek'],
    ['a move from the rim towards the centre drags', { x: 195, y: 100 }, { x: 180, y: 101 }, 'drag'],
    ['a diagonal without a dominant turn drags', { x: 195, y: 100 }, { x: 185, y: 110 }, 'drag'],
    ['a start at the centre drags', { x: 102, y: 100 }, { x: 102, y: 115 }, 'drag'],
  ] as const)('%s', (_name, start, point, kind) => {
    expect(classifyGesture(centre, start, point)).toBe(kind);
  });

  it.each([
    [0, Math.PI / 2, 200_000, 50_000],
    [150_000, Math.PI, 200_000, 200_000],
    [20_000, -Math.PI, 200_000, 0],
  ])('from %i ms, turning %f rad over %i ms lands at %i ms', (start, turned, duration, target) => {
    expect(seekTarget(start, turned, duration)).toBe(target);
  });

  it('wraps angle steps into -π..π', () => {
    expect(wrapAngle(1.5 * Math.PI)).toBeCloseTo(-0.5 * Math.PI);
    expect(wrapAngle(-1.5 * Math.PI)).toBeCloseTo(0.5 * Math.PI);
  });
});

describe('disc', () => {
  function renderDisc(props: Partial<Parameters<typeof Disc>[0]> = {}) {
    cleanup();
    const onToggle = vi.fn();
    const onSeek = vi.fn();
    const view = render(
      <Disc title="Blue Song" trackKey="a" isPlaying currentTime={50} duration={200} sleeve={false} onToggle={onToggle} onSeek={onSeek} {...props} />,
    );
    const disc = screen.getByRole('slider');
    disc.getBoundingClientRect = () => ({ left: 0, top: 0, width: 200, height: 200, right: 200, bottom: 200, x: 0, y: 0, toJSON: () => ({}) });
    return { disc, onToggle, onSeek, view };
  }

  const press = (disc: HTMLElement, x: number, y: number) => fireEvent.pointerDown(disc, { pointerId: 1, button: 0, clientX: x, clientY: y });
  const move = (disc: HTMLElement, x: number, y: number) => fireEvent.pointerMove(disc, { pointerId: 1, clientX: x, clientY: y });
  const release = (disc: HTMLElement) => fireEvent.pointerUp(disc, { pointerId: 1 });

  it('toggles playback on a tap', () => {
    const { disc, onToggle, onSeek } = renderDisc();
    press(disc, 190, 100);
    move(disc, 192, 102);
    release(disc);
    expect(onToggle).toHaveBeenCalledOnce();
    expect(onSeek).not.toHaveBeenCalled();
  });

  it('seeks by a quarter of the track for a quarter turn clockwise along the rim', () => {
    const { disc, onSeek, onToggle } = renderDisc();
    press(disc, 190, 100);
    // Around the rim, from three o'clock to six o'clock in small steps.
    for (let step = 1; step <= 9; step++) {
      const angle = (step / 9) * (Math.PI / 2);
      move(disc, 100 + 90 * Math.cos(angle), 100 + 90 * Math.sin(angle));
    }
    release(disc);
    expect(onToggle).not.toHaveBeenCalled();
    expect(onSeek).toHaveBeenCalledOnce();
    expect(onSeek.mock.calls[0][0]).toBeCloseTo(100);
  });

  it('does nothing for a drag across the disc, nor for a seek that ends on another track', () => {
    const { disc, onSeek, onToggle, view } = renderDisc();
    press(disc, 190, 100);
    move(disc, 150, 100);
    move(disc, 100, 190);
    release(disc);

    press(disc, 190, 100);
    move(disc, 189, 115);
    view.rerender(
      <Disc title="Next" trackKey="b" isPlaying currentTime={0} duration={100} sleeve={false} onToggle={onToggle} onSeek={onSeek} />,
    );
    release(disc);
    expect(onSeek).not.toHaveBeenCalled();
    expect(onToggle).not.toHaveBeenCalled();
  });

  it.each([
    [' ', 'toggle', null],
    ['Enter', 'toggle', null],
    ['ArrowRight', 'seek', 55],
    ['ArrowLeft', 'seek', 45],
  ] as const)('key %j: %s', (key, action, to) => {
    const { disc, onSeek, onToggle } = renderDisc();
    fireEvent.keyDown(disc, { key });
    if (action === 'toggle') expect(onToggle).toHaveBeenCalledOnce();
    else expect(onSeek).toHaveBeenCalledWith(to);
  });

  it('keeps arrow seeks inside the track', () => {
    const { disc, onSeek } = renderDisc({ currentTime: 198 });
    fireEvent.keyDown(disc, { key: 'ArrowRight' });
    expect(onSeek).toHaveBeenCalledWith(200);
  });
});
