// Helpers for tests of the session and its controller: tracks by id, a sender that keeps the
// envelope right, and effects written as short words so that tables stay readable.
import {
  applyPlayerCommand,
  createPlayerSession,
  PLAYER_PROTOCOL_VERSION,
  type PlayerCommand,
  type PlayerCommandResult,
  type PlayerEffect,
  type PlayerPayload,
  type PlayerSession,
  type PlayerTrack,
} from './session';

export function track(id: string): PlayerTrack {
  return {
    id,
    source: { kind: 'oxle-media', locator: id, attributes: {} },
    title: id.toUpperCase(),
    artist: null,
    album: null,
    durationMs: null,
  };
}

export const tracks = (...ids: string[]) => ids.map(track);

export function effectWord(effect: PlayerEffect): string {
  switch (effect.type) {
    case 'load-source':
      return `load:${effect.trackId}`;
    case 'seek':
      return `seek:${effect.positionMs}`;
    case 'set-volume':
      return `volume:${effect.volume}`;
    case 'set-muted':
      return `muted:${effect.muted}`;
    case 'clear-source':
      return 'clear';
    case 'restart-track':
      return 'restart';
    default:
      return effect.type;
  }
}

export function command(session: PlayerSession, payload: PlayerPayload, sequence: number, controllerId = 'oxle'): PlayerCommand {
  return {
    protocolVersion: PLAYER_PROTOCOL_VERSION,
    sessionEpoch: session.sessionEpoch,
    controllerId,
    sequence,
    commandId: `c${sequence}`,
    expectedRevision: session.revision,
    payload,
  };
}

/** Sends payloads to one session as controller "oxle", keeping the accepted state. */
export class SessionDriver {
  session: PlayerSession;
  private sequence = 0;

  constructor(epoch = 'epoch-1') {
    this.session = createPlayerSession(epoch);
  }

  send(payload: PlayerPayload, random: () => number = () => 0): PlayerCommandResult {
    this.sequence += 1;
    const result = applyPlayerCommand(this.session, command(this.session, payload, this.sequence), random);
    if (result.status === 'accepted') this.session = result.state;
    return result;
  }

  /** Sends a payload that must be accepted; gives its effects as words. */
  ok(payload: PlayerPayload, random?: () => number): string[] {
    const result = this.send(payload, random);
    if (result.status !== 'accepted') throw new Error(`rejected: ${result.error.code} ${result.error.message}`);
    return result.effects.map(effectWord);
  }

  get queueIds(): string[] {
    return this.session.queue.map((t) => t.id);
  }
}
