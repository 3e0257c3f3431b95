// The player controller: holds the session, applies commands and carries out their effects on the
// audio engine. Three counters keep late work harmless: the source intent (only the newest source
// command's effects run), the seek request (only the newest seek runs) and the engine generation
// (events of an older load are ignored).
import type { AudioEngine, AudioEngineEvent, ResolvedSource } from './audioEngine';
import { PLAYBACK_FAILED } from './audioEngine';
import { CancellationToken } from './cancellation';
import {
  applyPlayerCommand,
  createPlayerSession,
  PLAYER_PROTOCOL_VERSION,
  snapshotPlayerSession,
  type PlayerCommand,
  type PlayerCommandResult,
  type PlayerEffect,
  type PlayerError,
  type PlayerSession,
  type PlayerSessionSnapshot,
  type PlayerTrackSource,
} from './session';

export type PlaybackPhase = 'idle' | 'loading' | 'ready' | 'playing' | 'paused' | 'error';

/** What the engine is doing, as the controller last saw it. */
export interface PlaybackState {
  sessionEpoch: string;
  sourceGeneration: number;
  playbackRevision: number;
  trackId: string | null;
  phase: PlaybackPhase;
  positionMs: number;
  durationMs: number | null;
  volume: number;
  muted: boolean;
  error: PlayerError | null;
}

export interface ResolvedLease {
  source: ResolvedSource;
  /** Gives the resource back. */
  release(): void | Promise<void>;
}

export interface SourceResolver {
  resolve(source: PlayerTrackSource, token: CancellationToken): Promise<ResolvedLease>;
}

export interface PlayerControllerSnapshot {
  session: PlayerSessionSnapshot;
  playback: PlaybackState;
}

export type PlayerControllerListener = (snapshot: PlayerControllerSnapshot) => void;

export interface PlayerControllerOptions {
  sessionEpoch: string;
  engine: AudioEngine;
  resolver: SourceResolver;
  random?: () => number;
}

export const OWNER_GONE = 'The player owner is no longer available.';

function causeOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function quietly(work: () => unknown): Promise<void> {
  try {
    await work();
  } catch {
    // Ignored: the caller is tearing down or giving the resource back.
  }
}

export class PlayerController {
  private session: PlayerSession;
  private playback: PlaybackState;
  private readonly engine: AudioEngine;
  private readonly resolver: SourceResolver;
  private readonly random: () => number;
  private readonly listeners = new Set<PlayerControllerListener>();

  private started = false;
  private disposed = false;
  private disposal: Promise<void> | null = null;
  private unsubscribeEngine: (() => void) | null = null;

  private intent = 0;
  private seekRequests = 0;
  private tail: Promise<void> = Promise.resolve();
  private mutations: Promise<void> = Promise.resolve();
  private resolution: CancellationToken | null = null;
  private lease: ResolvedLease | null = null;
  private endedGeneration: number | null = null;
  private ownerSequence = 0;

  constructor(options: PlayerControllerOptions) {
    this.session = createPlayerSession(options.sessionEpoch);
    this.engine = options.engine;
    this.resolver = options.resolver;
    this.random = options.random ?? Math.random;
    this.playback = {
      sessionEpoch: options.sessionEpoch,
      sourceGeneration: 0,
      playbackRevision: 0,
      trackId: null,
      phase: 'idle',
      positionMs: 0,
      durationMs: null,
      volume: this.session.volume,
      muted: this.session.muted,
      error: null,
    };
  }

  start(): void {
    if (this.started || this.disposed) return;
    this.started = true;
    this.unsubscribeEngine = this.engine.subscribe((event) => this.onEngineEvent(event));
  }

  subscribe(listener: PlayerControllerListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  getSnapshot(): PlayerControllerSnapshot {
    return { session: snapshotPlayerSession(this.session), playback: { ...this.playback } };
  }

  getControllerSequenceHighWater(controllerId: string): number {
    return this.session.controllerSequences.get(controllerId) ?? 0;
  }

  /** Applies `command` at once; the promise does not wait for its effects. */
  dispatch(command: PlayerCommand): Promise<PlayerCommandResult> {
    if (this.disposed) {
      return Promise.resolve({
        status: 'rejected',
        state: this.session,
        error: { code: 'playback-failed', message: OWNER_GONE, details: { commandId: command.commandId } },
        effects: [],
      });
    }
    const result = applyPlayerCommand(this.session, command, this.random);
    if (result.status === 'rejected') return Promise.resolve(result);
    this.session = result.state;
    this.notify();
    const effects = result.effects;
    const seekNumber = effects.some((e) => e.type === 'seek') ? ++this.seekRequests : 0;
    if (effects.some((e) => e.type === 'load-source' || e.type === 'clear-source')) {
      this.intent += 1;
      this.resolution?.cancel();
      this.tail = this.run(effects, this.intent, seekNumber);
    } else if (effects.length > 0) {
      const intent = this.intent;
      this.tail = this.tail.then(() => this.run(effects, intent, seekNumber));
    }
    return Promise.resolve(result);
  }

  dispose(): Promise<void> {
    if (this.disposal) return this.disposal;
    this.disposed = true;
    this.intent += 1;
    this.resolution?.cancel();
    this.unsubscribeEngine?.();
    this.unsubscribeEngine = null;
    this.listeners.clear();
    const lease = this.lease;
    this.lease = null;
    this.disposal = (async () => {
      await quietly(() => this.engine.stop());
      await quietly(() => this.engine.detach());
      if (lease) await quietly(() => lease.release());
      this.engine.dispose();
    })();
    return this.disposal;
  }

  private isCurrent(intent: number): boolean {
    return !this.disposed && this.intent === intent;
  }

  private notify(): void {
    if (this.listeners.size === 0) return;
    const snapshot = this.getSnapshot();
    for (const listener of [...this.listeners]) {
      try {
        listener(snapshot);
      } catch (error) {
        console.error(error);
      }
    }
  }

  private setPlayback(change: Partial<PlaybackState>): void {
    this.playback = { ...this.playback, ...change, playbackRevision: this.playback.playbackRevision + 1 };
    this.notify();
  }

  private failPlayback(cause: unknown): void {
    this.setPlayback({
      phase: 'error',
      error: { code: 'playback-failed', message: PLAYBACK_FAILED, details: { cause: causeOf(cause) } },
    });
  }

  /** Runs engine mutations one at a time, each after the one before has settled. */
  private mutate<T>(work: () => Promise<T>): Promise<T> {
    const run = this.mutations.then(work);
    this.mutations = run.then(
      () => undefined,
      () => undefined,
    );
    return run;
  }

  private async releaseLease(): Promise<void> {
    const lease = this.lease;
    this.lease = null;
    if (lease) await lease.release();
  }

  private async run(effects: PlayerEffect[], intent: number, seekNumber: number): Promise<void> {
    for (const effect of effects) {
      if (!this.isCurrent(intent)) return;
      try {
        switch (effect.type) {
          case 'load-source':
            if (!(await this.load(effect.trackId, effect.source, intent))) return;
            break;
          case 'clear-source':
            await this.clear(intent);
            break;
          case 'play':
            await this.engine.play();
            break;
          case 'pause':
            await this.engine.pause();
            break;
          case 'stop':
            await this.engine.stop();
            break;
          case 'seek':
            if (seekNumber === this.seekRequests) await this.engine.seek(effect.positionMs);
            break;
          case 'set-volume':
            await this.engine.setVolume(effect.volume);
            this.setPlayback({ volume: effect.volume });
            break;
          case 'set-muted':
            await this.engine.setMuted(effect.muted);
            this.setPlayback({ muted: effect.muted });
            break;
          case 'restart-track':
            await this.engine.seek(0);
            break;
        }
      } catch (error) {
        // A play cut short by a newer load is not a failure of anything the user still wants.
        if (this.isCurrent(intent)) this.failPlayback(error);
        return;
      }
    }
  }

  private async clear(intent: number): Promise<void> {
    this.setPlayback({
      sourceGeneration: intent,
      trackId: null,
      phase: 'idle',
      positionMs: 0,
      durationMs: null,
      error: null,
    });
    await this.mutate(async () => {
      if (!this.isCurrent(intent)) return;
      await this.engine.stop();
      await this.engine.detach();
      await this.releaseLease();
    });
  }

  /** Loads one entry's source under `intent`; false when it gave up. */
  private async load(trackId: string, source: PlayerTrackSource, intent: number): Promise<boolean> {
    const token = new CancellationToken();
    this.resolution = token;
    this.endedGeneration = null;
    this.setPlayback({
      sourceGeneration: intent,
      trackId,
      phase: 'loading',
      positionMs: 0,
      durationMs: null,
      error: null,
    });
    try {
      const unloaded = await this.mutate(async () => {
        if (!this.isCurrent(intent)) return false;
        await this.engine.stop();
        if (!this.isCurrent(intent)) return false;
        await this.engine.detach();
        await this.releaseLease();
        return this.isCurrent(intent);
      });
      if (!unloaded) return false;

      let resolved: ResolvedLease | null = null;
      let leased = false;
      try {
        resolved = await this.resolver.resolve(source, token);
        const lease: ResolvedLease = resolved;
        if (token.cancelled || !this.isCurrent(intent)) {
          await quietly(() => lease.release());
          return false;
        }
        const loaded = await this.mutate(async () => {
          await this.engine.load(lease.source, intent);
          if (!this.isCurrent(intent)) return false;
          await this.engine.setVolume(this.session.volume);
          if (!this.isCurrent(intent)) return false;
          await this.engine.setMuted(this.session.muted);
          if (!this.isCurrent(intent)) return false;
          this.lease = lease;
          leased = true;
          return true;
        });
        if (!loaded) {
          await quietly(() => lease.release());
          return false;
        }
        this.setPlayback({ volume: this.session.volume, muted: this.session.muted });
        return true;
      } catch (error) {
        const lease = resolved;
        if (lease && !leased) await quietly(() => lease.release());
        if (!token.cancelled && this.isCurrent(intent)) this.failPlayback(error);
        return false;
      }
    } finally {
      if (this.resolution === token) this.resolution = null;
    }
  }

  private onEngineEvent(event: AudioEngineEvent): void {
    if (this.disposed || event.sourceGeneration !== this.playback.sourceGeneration) return;
    const { phase } = this.playback;
    switch (event.type) {
      case 'ready':
        this.setPlayback({
          phase: phase === 'loading' ? 'ready' : phase,
          durationMs: event.durationMs,
          error: phase === 'error' ? this.playback.error : null,
        });
        break;
      case 'position':
        this.setPlayback({ positionMs: event.positionMs });
        break;
      case 'transport':
        if (event.transport === 'playing') this.endedGeneration = null;
        this.setPlayback({ phase: event.transport, error: null });
        break;
      case 'failed':
        this.setPlayback({ phase: 'error', error: event.error });
        break;
      case 'ended': {
        const trackId = this.playback.trackId;
        if (this.endedGeneration === event.sourceGeneration || trackId === null) return;
        this.endedGeneration = event.sourceGeneration;
        this.setPlayback({ phase: 'paused', positionMs: this.playback.durationMs ?? this.playback.positionMs });
        const generation = event.sourceGeneration;
        queueMicrotask(() => this.trackEnded(generation, trackId));
        break;
      }
    }
  }

  private trackEnded(generation: number, trackId: string): void {
    if (this.disposed || this.intent !== generation || this.playback.sourceGeneration !== generation) return;
    if (this.session.currentTrackId !== trackId || this.session.transport !== 'playing') return;
    this.ownerSequence += 1;
    void this.dispatch({
      protocolVersion: PLAYER_PROTOCOL_VERSION,
      sessionEpoch: this.session.sessionEpoch,
      controllerId: 'owner',
      sequence: this.ownerSequence,
      commandId: `owner-ended-${this.ownerSequence}`,
      expectedRevision: this.session.revision,
      payload: { type: 'advance', reason: 'track-ended' },
    });
  }
}
