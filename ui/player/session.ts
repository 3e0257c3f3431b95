// The player's session: one versioned record of what is queued, what is current and what playback
// should be doing, changed only by commands. `applyPlayerCommand` is a pure function: it checks
// the command's envelope, applies its payload and returns the new session with the effects the
// audio engine has to carry out. The only source of non-determinism is the injected random
// number used by shuffle.

export const PLAYER_PROTOCOL_VERSION = 3;
export const PLAYER_QUEUE_LIMIT = 10_000;
export const SHUFFLE_HISTORY_LIMIT = 256;

export type Transport = 'stopped' | 'playing' | 'paused';
export type RepeatMode = 'off' | 'all' | 'one';

/** Where an entry plays from; the session never looks inside. */
export interface PlayerTrackSource {
  kind: string;
  locator: string;
  attributes: Record<string, unknown>;
}

export interface PlayerTrack {
  id: string;
  source: PlayerTrackSource;
  title: string;
  artist: string | null;
  album: string | null;
  durationMs: number | null;
}

export interface PlayerSessionSnapshot {
  protocolVersion: number;
  sessionEpoch: string;
  revision: number;
  queue: readonly PlayerTrack[];
  currentTrackId: string | null;
  transport: Transport;
  repeatMode: RepeatMode;
  shuffleEnabled: boolean;
  shuffleHistory: readonly string[];
  shuffleCursor: number;
  shuffleRemainingTrackIds: readonly string[];
  volume: number;
  muted: boolean;
}

export interface PlayerSession extends PlayerSessionSnapshot {
  /** Highest sequence accepted from each controller. */
  controllerSequences: ReadonlyMap<string, number>;
}

export type PlayerPayload =
  | { type: 'replace-queue'; tracks: readonly PlayerTrack[]; autoplay: boolean }
  | { type: 'append-tracks'; tracks: readonly PlayerTrack[] }
  | { type: 'insert-tracks-next'; tracks: readonly PlayerTrack[] }
  | { type: 'remove-track'; trackId: string }
  | { type: 'select-track'; trackId: string; autoplay: boolean }
  | { type: 'set-transport'; transport: Transport }
  | { type: 'seek'; positionMs: number }
  | { type: 'set-volume'; volume: number }
  | { type: 'set-muted'; muted: boolean }
  | { type: 'advance'; reason: 'user' | 'track-ended' }
  | { type: 'go-previous' }
  | { type: 'set-repeat-mode'; repeatMode: RepeatMode }
  | { type: 'set-shuffle'; enabled: boolean };

export interface PlayerCommand {
  protocolVersion: number;
  sessionEpoch: string;
  controllerId: string;
  sequence: number;
  commandId: string;
  expectedRevision: number;
  payload: PlayerPayload;
}

export type PlayerEffect =
  | { type: 'load-source'; trackId: string; source: PlayerTrackSource }
  | { type: 'clear-source' }
  | { type: 'play' }
  | { type: 'pause' }
  | { type: 'stop' }
  | { type: 'seek'; positionMs: number }
  | { type: 'set-volume'; volume: number }
  | { type: 'set-muted'; muted: boolean }
  | { type: 'restart-track' };

export type PlayerErrorCode =
  | 'protocol-version-mismatch'
  | 'session-epoch-mismatch'
  | 'duplicate-command'
  | 'stale-revision'
  | 'queue-limit-exceeded'
  | 'queue-conflict'
  | 'no-current-track'
  | 'track-not-found'
  | 'playback-failed';

export interface PlayerError {
  code: PlayerErrorCode;
  message: string;
  details: Record<string, unknown>;
}

export type PlayerCommandResult =
  | { status: 'accepted'; state: PlayerSession; snapshot: PlayerSessionSnapshot; effects: PlayerEffect[] }
  | { status: 'rejected'; state: PlayerSession; error: PlayerError; effects: [] };

export function createPlayerSession(sessionEpoch: string): PlayerSession {
  if (typeof sessionEpoch !== 'string' || sessionEpoch.length === 0) {
    throw new TypeError('Player session epoch must not be empty.');
  }
  return {
    protocolVersion: PLAYER_PROTOCOL_VERSION,
    sessionEpoch,
    revision: 0,
    queue: [],
    currentTrackId: null,
    transport: 'stopped',
    repeatMode: 'off',
    shuffleEnabled: false,
    shuffleHistory: [],
    shuffleCursor: -1,
    shuffleRemainingTrackIds: [],
    volume: 1,
    muted: false,
    controllerSequences: new Map(),
  };
}

export function snapshotPlayerSession(session: PlayerSession): PlayerSessionSnapshot {
  return {
    protocolVersion: session.protocolVersion,
    sessionEpoch: session.sessionEpoch,
    revision: session.revision,
    queue: session.queue,
    currentTrackId: session.currentTrackId,
    transport: session.transport,
    repeatMode: session.repeatMode,
    shuffleEnabled: session.shuffleEnabled,
    shuffleHistory: [...session.shuffleHistory],
    shuffleCursor: session.shuffleCursor,
    shuffleRemainingTrackIds: [...session.shuffleRemainingTrackIds],
    volume: session.volume,
    muted: session.muted,
  };
}

// What a payload rule gives back: the fields it changes and its effects, or a rejection.
type Change = { patch: Partial<PlayerSessionSnapshot>; effects: PlayerEffect[] };
type Outcome = Change | { error: PlayerError };

class Rejection {
  constructor(readonly error: PlayerError) {}
}

function reject(code: PlayerErrorCode, message: string, details: Record<string, unknown> = {}): never {
  throw new Rejection({ code, message, details });
}

const NO_CHANGE: Change = { patch: {}, effects: [] };

const SHUFFLE_RESET = { shuffleHistory: [], shuffleCursor: -1, shuffleRemainingTrackIds: [] } as const;

/**
 * Applies one command. Never changes `session`; a rejected command returns it as it was.
 * `random` gives a number in [0, 1) for the shuffle pick.
 */
export function applyPlayerCommand(
  session: PlayerSession,
  command: PlayerCommand,
  random: () => number = Math.random,
): PlayerCommandResult {
  const outcome = checkEnvelope(session, command) ?? applyPayload(session, command.payload, random);
  if ('error' in outcome) return { status: 'rejected', state: session, error: outcome.error, effects: [] };
  const sequences = new Map(session.controllerSequences);
  sequences.set(command.controllerId, command.sequence);
  const state: PlayerSession = {
    ...session,
    ...outcome.patch,
    revision: session.revision + 1,
    controllerSequences: sequences,
  };
  return { status: 'accepted', state, snapshot: snapshotPlayerSession(state), effects: outcome.effects };
}

function checkEnvelope(session: PlayerSession, command: PlayerCommand): { error: PlayerError } | null {
  const fail = (code: PlayerErrorCode, message: string, details: Record<string, unknown>) => ({
    error: { code, message, details },
  });
  if (command.protocolVersion !== PLAYER_PROTOCOL_VERSION) {
    return fail('protocol-version-mismatch', 'The command uses an unsupported player protocol version.', {
      expected: PLAYER_PROTOCOL_VERSION,
      received: command.protocolVersion,
    });
  }
  if (command.sessionEpoch !== session.sessionEpoch) {
    return fail('session-epoch-mismatch', 'The command targets a different player session.', {
      expected: session.sessionEpoch,
      received: command.sessionEpoch,
    });
  }
  const highWater = session.controllerSequences.get(command.controllerId) ?? 0;
  if (!(command.sequence > highWater)) {
    return fail('duplicate-command', 'The controller sequence has already been applied.', {
      controllerId: command.controllerId,
      received: command.sequence,
      highWater,
    });
  }
  if (command.expectedRevision !== session.revision) {
    return fail('stale-revision', 'The command was based on a different player revision.', {
      expected: session.revision,
      received: command.expectedRevision,
    });
  }
  return null;
}

function applyPayload(session: PlayerSession, payload: PlayerPayload, random: () => number): Outcome {
  try {
    return new Rules(session, random).apply(payload);
  } catch (error) {
    if (error instanceof Rejection) return { error: error.error };
    throw error;
  }
}

function checkLimit(currentCount: number, incoming: readonly PlayerTrack[]): void {
  if (currentCount + incoming.length > PLAYER_QUEUE_LIMIT) {
    reject('queue-limit-exceeded', 'The player queue limit would be exceeded.', {
      limit: PLAYER_QUEUE_LIMIT,
      currentCount,
      incomingCount: incoming.length,
    });
  }
}

function checkUnique(incoming: readonly PlayerTrack[], queued?: ReadonlySet<string>): void {
  const seen = new Set<string>();
  for (const track of incoming) {
    if (seen.has(track.id)) reject('queue-conflict', 'Track IDs must be unique.', { trackId: track.id });
    seen.add(track.id);
  }
  if (!queued) return;
  for (const track of incoming) {
    if (queued.has(track.id)) reject('queue-conflict', 'Track IDs must be unique.', { trackId: track.id });
  }
}

function lastEntries(ids: string[]): string[] {
  return ids.length > SHUFFLE_HISTORY_LIMIT ? ids.slice(ids.length - SHUFFLE_HISTORY_LIMIT) : ids;
}

/** Position of the current track in the shuffle history `history` (already filtered). */
function locateCursor(history: readonly string[], cursor: number, currentId: string | null): number {
  if (history.length === 0 || currentId === null) return -1;
  if (cursor >= 0 && cursor < history.length && history[cursor] === currentId) return cursor;
  return history.lastIndexOf(currentId);
}

function clampRandom(value: number): number {
  if (!Number.isFinite(value)) return 0;
  return Math.min(Math.max(value, 0), 1 - Number.EPSILON);
}

// The payload rules over one session. Membership and positions come from hash maps built once.
class Rules {
  private readonly s: PlayerSession;
  private readonly random: () => number;
  private positionsOf: Map<string, number> | null = null;

  constructor(session: PlayerSession, random: () => number) {
    this.s = session;
    this.random = random;
  }

  private get positions(): Map<string, number> {
    if (!this.positionsOf) this.positionsOf = new Map(this.s.queue.map((track, i) => [track.id, i]));
    return this.positionsOf;
  }

  private queuedIds(queue: readonly PlayerTrack[]): Set<string> {
    return queue === this.s.queue ? new Set(this.positions.keys()) : new Set(queue.map((t) => t.id));
  }

  apply(payload: PlayerPayload): Change {
    switch (payload.type) {
      case 'replace-queue':
        return this.replaceQueue(payload.tracks, payload.autoplay);
      case 'append-tracks':
        return this.appendTracks(payload.tracks);
      case 'insert-tracks-next':
        return this.insertTracksNext(payload.tracks);
      case 'remove-track':
        return this.removeTrack(payload.trackId);
      case 'select-track':
        return this.selectTrack(payload.trackId, payload.autoplay);
      case 'set-transport':
        return this.setTransport(payload.transport);
      case 'seek':
        if (this.s.currentTrackId === null) reject('no-current-track', 'Seeking requires a current track.');
        return { patch: {}, effects: [{ type: 'seek', positionMs: payload.positionMs }] };
      case 'set-volume':
        return { patch: { volume: payload.volume }, effects: [{ type: 'set-volume', volume: payload.volume }] };
      case 'set-muted':
        return { patch: { muted: payload.muted }, effects: [{ type: 'set-muted', muted: payload.muted }] };
      case 'set-repeat-mode':
        return { patch: { repeatMode: payload.repeatMode }, effects: [] };
      case 'set-shuffle':
        return this.setShuffle(payload.enabled);
      case 'advance':
        return this.advance(payload.reason);
      case 'go-previous':
        return this.goPrevious();
    }
  }

  /** Makes the entry at `index` of `queue` current with `transport`. */
  private select(queue: readonly PlayerTrack[], index: number | null, transport: Transport): Change {
    if (index === null || queue.length === 0) {
      reject('no-current-track', 'Selecting a track requires a non-empty queue.');
    }
    const track = queue[index];
    if (!track) reject('track-not-found', 'The requested queue position does not exist.', { index });
    const effects: PlayerEffect[] = [{ type: 'load-source', trackId: track.id, source: track.source }];
    if (transport === 'playing') effects.push({ type: 'play' });
    if (transport === 'paused') effects.push({ type: 'pause' });
    return { patch: { currentTrackId: track.id, transport }, effects };
  }

  private selectId(id: string, transport: Transport): Change {
    return this.select(this.s.queue, this.positions.get(id) ?? -1, transport);
  }

  private currentPosition(): number | null {
    const id = this.s.currentTrackId;
    if (id === null) return null;
    return this.positions.get(id) ?? null;
  }

  /** The shuffle history without ids that left the queue. */
  private filteredHistory(queued: ReadonlySet<string>): string[] {
    return this.s.shuffleHistory.filter((id) => queued.has(id));
  }

  private filteredRemaining(queued: ReadonlySet<string>, except: string | null): string[] {
    return this.s.shuffleRemainingTrackIds.filter((id) => queued.has(id) && id !== except);
  }

  private replaceQueue(tracks: readonly PlayerTrack[], autoplay: boolean): Change {
    checkLimit(0, tracks);
    checkUnique(tracks);
    const queue = [...tracks];
    const first = queue[0];
    if (!first) {
      return {
        patch: { queue, currentTrackId: null, transport: 'stopped', ...SHUFFLE_RESET },
        effects: [{ type: 'clear-source' }],
      };
    }
    const effects: PlayerEffect[] = [{ type: 'load-source', trackId: first.id, source: first.source }];
    if (autoplay) effects.push({ type: 'play' });
    const shuffle = this.s.shuffleEnabled
      ? { shuffleHistory: [first.id], shuffleCursor: 0, shuffleRemainingTrackIds: queue.slice(1).map((t) => t.id) }
      : SHUFFLE_RESET;
    return {
      patch: { queue, currentTrackId: first.id, transport: autoplay ? 'playing' : 'stopped', ...shuffle },
      effects,
    };
  }

  private checkAdded(tracks: readonly PlayerTrack[]): void {
    checkLimit(this.s.queue.length, tracks);
    checkUnique(tracks, this.queuedIds(this.s.queue));
  }

  /** Remaining after adding `tracks`: the old list, then the new ids other than `current`, once each. */
  private remainingWithAdded(tracks: readonly PlayerTrack[], current: string | null): Partial<PlayerSessionSnapshot> {
    if (!this.s.shuffleEnabled) return {};
    const out: string[] = [];
    const seen = new Set<string>();
    for (const id of [...this.s.shuffleRemainingTrackIds, ...tracks.map((t) => t.id)]) {
      if (id === current || seen.has(id)) continue;
      seen.add(id);
      out.push(id);
    }
    return { shuffleRemainingTrackIds: out };
  }

  private appendTracks(tracks: readonly PlayerTrack[]): Change {
    this.checkAdded(tracks);
    const queue = [...this.s.queue, ...tracks];
    if (this.s.currentTrackId === null && queue.length > 0) {
      const first = queue[0];
      return {
        patch: { queue, currentTrackId: first.id, ...this.remainingWithAdded(tracks, first.id) },
        effects: [{ type: 'load-source', trackId: first.id, source: first.source }],
      };
    }
    return { patch: { queue, ...this.remainingWithAdded(tracks, this.s.currentTrackId) }, effects: [] };
  }

  private insertTracksNext(tracks: readonly PlayerTrack[]): Change {
    this.checkAdded(tracks);
    if (tracks.length === 0) return NO_CHANGE;
    if (this.s.queue.length === 0 || this.s.currentTrackId === null) {
      const queue = [...this.s.queue, ...tracks];
      const first = queue[0];
      return {
        patch: { queue, currentTrackId: first.id, transport: 'stopped', ...this.remainingWithAdded(tracks, first.id) },
        effects: [{ type: 'load-source', trackId: first.id, source: first.source }],
      };
    }
    const p = this.currentPosition();
    if (p === null) reject('no-current-track', 'Inserting next requires a valid current track.');
    const queue = [...this.s.queue.slice(0, p + 1), ...tracks, ...this.s.queue.slice(p + 1)];
    return { patch: { queue, ...this.remainingWithAdded(tracks, this.s.currentTrackId) }, effects: [] };
  }

  private removeTrack(trackId: string): Change {
    const index = this.positions.get(trackId);
    if (index === undefined) {
      reject('track-not-found', 'The requested track is not in the queue.', { trackId });
    }
    const queue = [...this.s.queue.slice(0, index), ...this.s.queue.slice(index + 1)];
    const queued = this.queuedIds(queue);
    if (trackId !== this.s.currentTrackId) {
      if (!this.s.shuffleEnabled) return { patch: { queue }, effects: [] };
      const history = this.filteredHistory(queued);
      return {
        patch: {
          queue,
          shuffleHistory: history,
          shuffleCursor: locateCursor(history, this.s.shuffleCursor, this.s.currentTrackId),
          shuffleRemainingTrackIds: this.filteredRemaining(queued, this.s.currentTrackId),
        },
        effects: [],
      };
    }
    if (queue.length === 0) {
      return {
        patch: { queue, currentTrackId: null, transport: 'stopped', ...SHUFFLE_RESET },
        effects: [{ type: 'clear-source' }],
      };
    }
    const next = this.select(queue, Math.min(index, queue.length - 1), this.s.transport);
    const nextId = next.patch.currentTrackId as string;
    const shuffle = this.s.shuffleEnabled
      ? { shuffleHistory: [nextId], shuffleCursor: 0, shuffleRemainingTrackIds: this.filteredRemaining(queued, nextId) }
      : {};
    return { patch: { queue, ...next.patch, ...shuffle }, effects: next.effects };
  }

  private selectTrack(trackId: string, autoplay: boolean): Change {
    if (!this.positions.has(trackId)) {
      reject('track-not-found', 'The requested track is not in the queue.', { trackId });
    }
    const chosen = this.selectId(trackId, autoplay ? 'playing' : 'paused');
    if (!this.s.shuffleEnabled) return chosen;
    const queued = this.queuedIds(this.s.queue);
    const history = this.filteredHistory(queued);
    const cursor = locateCursor(history, this.s.shuffleCursor, this.s.currentTrackId);
    const walked = lastEntries([...history.slice(0, cursor + 1), trackId]);
    return {
      patch: {
        ...chosen.patch,
        shuffleHistory: walked,
        shuffleCursor: walked.length - 1,
        shuffleRemainingTrackIds: this.filteredRemaining(queued, trackId),
      },
      effects: chosen.effects,
    };
  }

  private setTransport(transport: Transport): Change {
    if (transport === 'playing' && this.s.currentTrackId === null) {
      reject('no-current-track', 'Playback requires a current track.');
    }
    const effect: PlayerEffect =
      transport === 'playing' ? { type: 'play' } : transport === 'paused' ? { type: 'pause' } : { type: 'stop' };
    return { patch: { transport }, effects: [effect] };
  }

  private setShuffle(enabled: boolean): Change {
    if (enabled === this.s.shuffleEnabled) return NO_CHANGE;
    if (!enabled) return { patch: { shuffleEnabled: false, ...SHUFFLE_RESET }, effects: [] };
    const current = this.s.currentTrackId;
    return {
      patch: {
        shuffleEnabled: true,
        shuffleHistory: current === null ? [] : [current],
        shuffleCursor: current === null ? -1 : 0,
        shuffleRemainingTrackIds: this.s.queue.map((t) => t.id).filter((id) => id !== current),
      },
      effects: [],
    };
  }

  private stopAtEnd(): Change {
    return { patch: { transport: 'stopped' }, effects: [{ type: 'stop' }] };
  }

  private advance(reason: 'user' | 'track-ended'): Change {
    const p = this.currentPosition();
    if (this.s.queue.length === 0 || this.s.currentTrackId === null) {
      reject('no-current-track', 'Advancing requires a current track.');
    }
    if (reason === 'track-ended' && this.s.repeatMode === 'one') {
      return { patch: {}, effects: [{ type: 'restart-track' }, { type: 'play' }] };
    }
    if (this.s.shuffleEnabled) return this.shuffleStep(reason);
    if (p === null) reject('no-current-track', 'Advancing requires a current track.');
    if (p < this.s.queue.length - 1) return this.select(this.s.queue, p + 1, this.s.transport);
    if (this.s.repeatMode === 'all') return this.select(this.s.queue, 0, this.s.transport);
    return reason === 'track-ended' ? this.stopAtEnd() : NO_CHANGE;
  }

  private shuffleStep(reason: 'user' | 'track-ended'): Change {
    const current = this.s.currentTrackId as string;
    if (this.s.queue.length <= 1) {
      if (reason === 'user') return NO_CHANGE;
      if (this.s.repeatMode === 'all') return { patch: {}, effects: [{ type: 'restart-track' }, { type: 'play' }] };
      return this.stopAtEnd();
    }
    const queued = this.queuedIds(this.s.queue);
    const history = this.filteredHistory(queued);
    const cursor = locateCursor(history, this.s.shuffleCursor, current);
    if (cursor >= 0 && cursor < history.length - 1) {
      // Forward again along a path the user walked back on.
      const nextId = history[cursor + 1];
      const chosen = this.selectId(nextId, this.s.transport);
      return {
        patch: {
          ...chosen.patch,
          shuffleHistory: history,
          shuffleCursor: cursor + 1,
          shuffleRemainingTrackIds: this.filteredRemaining(queued, nextId),
        },
        effects: chosen.effects,
      };
    }
    const seen = new Set<string>();
    let candidates: string[] = [];
    for (const id of this.s.shuffleRemainingTrackIds) {
      if (seen.has(id) || !queued.has(id) || id === current) continue;
      seen.add(id);
      candidates.push(id);
    }
    if (candidates.length === 0 && this.s.repeatMode === 'all') {
      candidates = this.s.queue.map((t) => t.id).filter((id) => id !== current);
    }
    if (candidates.length === 0) return reason === 'track-ended' ? this.stopAtEnd() : NO_CHANGE;
    const pick = Math.min(Math.floor(clampRandom(this.random()) * candidates.length), candidates.length - 1);
    const pickedId = candidates[pick];
    const chosen = this.selectId(pickedId, this.s.transport);
    const walked = lastEntries([...(cursor >= 0 ? history.slice(0, cursor + 1) : [current]), pickedId]);
    return {
      patch: {
        ...chosen.patch,
        shuffleHistory: walked,
        shuffleCursor: walked.length - 1,
        shuffleRemainingTrackIds: candidates.filter((id) => id !== pickedId),
      },
      effects: chosen.effects,
    };
  }

  private goPrevious(): Change {
    if (!this.s.shuffleEnabled) {
      const p = this.currentPosition();
      if (p === null) reject('no-current-track', 'Selecting a track requires a non-empty queue.');
      if (p > 0) return this.select(this.s.queue, p - 1, this.s.transport);
      const target = this.s.repeatMode === 'all' ? this.s.queue.length - 1 : 0;
      return this.select(this.s.queue, target, this.s.transport);
    }
    if (this.s.currentTrackId === null || this.s.shuffleCursor <= 0) return NO_CHANGE;
    const history = this.filteredHistory(this.queuedIds(this.s.queue));
    const cursor = locateCursor(history, this.s.shuffleCursor, this.s.currentTrackId);
    if (cursor <= 0) return NO_CHANGE;
    const chosen = this.selectId(history[cursor - 1], this.s.transport);
    return { patch: { ...chosen.patch, shuffleHistory: history, shuffleCursor: cursor - 1 }, effects: chosen.effects };
  }
}
