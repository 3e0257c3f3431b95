// An audio engine for tests: records every operation as a short word and lets the test send the
// element's events. Like the element, it reports playing and paused after play and pause.
import type { AudioEngine, AudioEngineEvent, ResolvedSource } from './audioEngine';

type EventOf<T extends AudioEngineEvent['type']> = Omit<Extract<AudioEngineEvent, { type: T }>, 'type' | 'sourceGeneration'>;

export class FakeEngine implements AudioEngine {
  readonly log: string[] = [];
  generation = 0;
  disposed = false;
  /** Makes the next `play` fail with this text. */
  failNextPlay: string | null = null;
  private listeners = new Set<(event: AudioEngineEvent) => void>();

  getCapabilities() {
    return { seek: true, volume: true };
  }

  async load(source: ResolvedSource, generation: number) {
    this.generation = generation;
    this.log.push(`load:${source.locator.slice(source.locator.lastIndexOf('/') + 1)}`);
  }

  async play() {
    this.log.push('play');
    if (this.failNextPlay) {
      const message = this.failNextPlay;
      this.failNextPlay = null;
      throw new Error(message);
    }
    queueMicrotask(() => this.emit('transport', { transport: 'playing' }));
  }

  async pause() {
    this.log.push('pause');
    queueMicrotask(() => this.emit('transport', { transport: 'paused' }));
  }

  async stop() {
    this.log.push('stop');
  }

  async seek(positionMs: number) {
    this.log.push(`seek:${positionMs}`);
    this.emit('position', { positionMs });
  }

  async setVolume(volume: number) {
    this.log.push(`volume:${volume}`);
  }

  async setMuted(muted: boolean) {
    this.log.push(`muted:${muted}`);
  }

  async detach() {
    this.log.push('detach');
  }

  subscribe(listener: (event: AudioEngineEvent) => void) {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  dispose() {
    this.disposed = true;
    this.listeners.clear();
  }

  /** Sends an event of the current load (or of `generation`). */
  emit<T extends AudioEngineEvent['type']>(type: T, fields: EventOf<T> = {} as EventOf<T>, generation = this.generation) {
    const event = { type, sourceGeneration: generation, ...fields } as AudioEngineEvent;
    for (const listener of [...this.listeners]) listener(event);
  }

  /** The operations other than stop and detach, which every load starts with. */
  get work(): string[] {
    return this.log.filter((word) => word !== 'stop' && word !== 'detach');
  }
}
