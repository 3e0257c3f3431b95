import { createMediaElementEngine, type AudioEngineEvent } from './audioEngine';

// jsdom has media elements without playback: give the element what the engine reads and does.
function fakeElement() {
  const element = document.createElement('audio');
  const state = { duration: Number.NaN, ended: false, error: null as { code: number; message: string } | null };
  Object.defineProperty(element, 'duration', { get: () => state.duration });
  Object.defineProperty(element, 'ended', { get: () => state.ended });
  Object.defineProperty(element, 'error', { get: () => state.error });
  element.play = vi.fn(async () => {});
  element.pause = vi.fn();
  element.load = vi.fn();
  return { element, state };
}

function setUp() {
  const { element, state } = fakeElement();
  const engine = createMediaElementEngine(element);
  const events: AudioEngineEvent[] = [];
  engine.subscribe((event) => events.push(event));
  return { element, state, engine, events };
}

describe('audio engine over a media element', () => {
  it('tags element events with the generation of the load they belong to', async () => {
    const { element, state, engine, events } = setUp();
    await engine.load({ locator: 'http://127.0.0.1:9/t/a.mp3', mediaType: null, attributes: {} }, 7);
    expect(element.getAttribute('src')).toBe('http://127.0.0.1:9/t/a.mp3');
    expect(element.load).toHaveBeenCalled();

    element.dispatchEvent(new Event('loadedmetadata'));
    state.duration = 2.5;
    element.dispatchEvent(new Event('durationchange'));
    element.currentTime = 1.25;
    element.dispatchEvent(new Event('timeupdate'));
    element.dispatchEvent(new Event('playing'));
    element.dispatchEvent(new Event('pause'));
    state.ended = true;
    element.dispatchEvent(new Event('pause'));
    element.dispatchEvent(new Event('ended'));
    state.error = { code: 4, message: '' };
    element.dispatchEvent(new Event('error'));

    expect(events).toEqual([
      { type: 'ready', sourceGeneration: 7, durationMs: null },
      { type: 'ready', sourceGeneration: 7, durationMs: 2500 },
      { type: 'position', sourceGeneration: 7, positionMs: 1250 },
      { type: 'transport', sourceGeneration: 7, transport: 'playing' },
      { type: 'transport', sourceGeneration: 7, transport: 'paused' },
      { type: 'ended', sourceGeneration: 7 },
      {
        type: 'failed',
        sourceGeneration: 7,
        error: { code: 'playback-failed', message: 'Audio playback failed.', details: { mediaCode: 4, cause: 'Unknown media error.' } },
      },
    ]);
  });

  it('seeks, stops and detaches the element', async () => {
    const { element, state, engine, events } = setUp();
    await engine.load({ locator: 'http://127.0.0.1:9/t/a.mp3', mediaType: null, attributes: {} }, 1);
    await engine.seek(3000);
    expect(element.currentTime).toBe(3);
    expect(events.at(-1)).toEqual({ type: 'position', sourceGeneration: 1, positionMs: 3000 });

    await engine.stop(); // no known duration: the position stays
    expect(element.currentTime).toBe(3);
    state.duration = 10;
    await engine.stop();
    expect(element.currentTime).toBe(0);

    await engine.setVolume(0.3);
    await engine.setMuted(true);
    expect([element.volume, element.muted]).toEqual([0.3, true]);

    await engine.detach();
    expect(element.hasAttribute('src')).toBe(false);
  });

  it('refuses work once disposed, but stop and detach stay harmless', async () => {
    const { element, engine, events } = setUp();
    engine.dispose();
    await expect(engine.play()).rejects.toThrow('Audio engine is disposed.');
    await expect(engine.load({ locator: 'x', mediaType: null, attributes: {} }, 1)).rejects.toThrow('Audio engine is disposed.');
    await expect(engine.stop()).resolves.toBeUndefined();
    await expect(engine.detach()).resolves.toBeUndefined();
    element.dispatchEvent(new Event('ended'));
    expect(events).toEqual([]);
  });
});
