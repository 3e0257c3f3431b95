// The audio engine: the operations the player controller needs, carried out on one media element,
// and the element's events mapped to the controller's, each tagged with the load it belongs to.
import type { PlayerError } from './session';

/** A playable address produced by a source resolver. */
export interface ResolvedSource {
  locator: string;
  mediaType: string | null;
  attributes: Record<string, unknown>;
}

export type AudioEngineEvent =
  | { type: 'ready'; sourceGeneration: number; durationMs: number | null }
  | { type: 'position'; sourceGeneration: number; positionMs: number }
  | { type: 'transport'; sourceGeneration: number; transport: 'playing' | 'paused' }
  | { type: 'failed'; sourceGeneration: number; error: PlayerError }
  | { type: 'ended'; sourceGeneration: number };

export interface AudioEngine {
  getCapabilities(): { seek: boolean; volume: boolean };
  load(source: ResolvedSource, generation: number): Promise<void>;
  play(): Promise<void>;
  pause(): Promise<void>;
  stop(): Promise<void>;
  seek(positionMs: number): Promise<void>;
  setVolume(volume: number): Promise<void>;
  setMuted(muted: boolean): Promise<void>;
  detach(): Promise<void>;
  subscribe(listener: (event: AudioEngineEvent) => void): () => void;
  dispose(): void;
}

export const ENGINE_DISPOSED = 'Audio engine is disposed.';
export const PLAYBACK_FAILED = 'Audio playback failed.';

/** An engine over `element` (the player's own audio element). */
export function createMediaElementEngine(element: HTMLMediaElement): AudioEngine {
  const listeners = new Set<(event: AudioEngineEvent) => void>();
  let generation = 0;
  let disposed = false;

  const emit = (event: AudioEngineEvent) => {
    for (const listener of [...listeners]) listener(event);
  };
  const live = () => {
    if (disposed) throw new Error(ENGINE_DISPOSED);
  };
  const durationMs = () => (Number.isFinite(element.duration) ? element.duration * 1000 : null);

  const handlers: Record<string, () => void> = {
    loadedmetadata: () => emit({ type: 'ready', sourceGeneration: generation, durationMs: durationMs() }),
    durationchange: () => emit({ type: 'ready', sourceGeneration: generation, durationMs: durationMs() }),
    timeupdate: () =>
      emit({ type: 'position', sourceGeneration: generation, positionMs: Math.max(0, element.currentTime * 1000) }),
    playing: () => emit({ type: 'transport', sourceGeneration: generation, transport: 'playing' }),
    pause: () => {
      if (!element.ended) emit({ type: 'transport', sourceGeneration: generation, transport: 'paused' });
    },
    ended: () => emit({ type: 'ended', sourceGeneration: generation }),
    error: () =>
      emit({
        type: 'failed',
        sourceGeneration: generation,
        error: {
          code: 'playback-failed',
          message: PLAYBACK_FAILED,
          details: { mediaCode: element.error?.code ?? 0, cause: element.error?.message || 'Unknown media error.' },
        },
      }),
  };
  for (const [name, handler] of Object.entries(handlers)) element.addEventListener(name, handler);

  return {
    getCapabilities: () => ({ seek: true, volume: true }),
    async load(source, nextGeneration) {
      live();
      generation = nextGeneration;
      element.src = source.locator;
      element.load();
    },
    async play() {
      live();
      await element.play();
    },
    async pause() {
      live();
      element.pause();
    },
    async stop() {
      if (disposed) return;
      if (!element.paused) element.pause();
      if (Number.isFinite(element.duration)) element.currentTime = 0;
    },
    async seek(positionMs) {
      live();
      element.currentTime = positionMs / 1000;
      emit({ type: 'position', sourceGeneration: generation, positionMs });
    },
    async setVolume(volume) {
      live();
      element.volume = volume;
    },
    async setMuted(muted) {
      live();
      element.muted = muted;
    },
    async detach() {
      if (disposed) return;
      if (!element.paused) element.pause();
      // Without a source the element lets go of the file or stream it held.
      if (!element.hasAttribute('src')) return;
      element.removeAttribute('src');
      element.load();
    },
    subscribe(listener) {
      live();
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      for (const [name, handler] of Object.entries(handlers)) element.removeEventListener(name, handler);
      listeners.clear();
    },
  };
}
