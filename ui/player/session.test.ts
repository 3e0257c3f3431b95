import {
  applyPlayerCommand,
  createPlayerSession,
  snapshotPlayerSession,
  type PlayerPayload,
  type PlayerSession,
  type RepeatMode,
} from './session';
import { command, SessionDriver, track, tracks } from './testSession';

const replace = (ids: string[], autoplay = true): PlayerPayload => ({ type: 'replace-queue', tracks: tracks(...ids), autoplay });
const select = (trackId: string, autoplay = true): PlayerPayload => ({ type: 'select-track', trackId, autoplay });
const next: PlayerPayload = { type: 'advance', reason: 'user' };
const ended: PlayerPayload = { type: 'advance', reason: 'track-ended' };
const previous: PlayerPayload = { type: 'go-previous' };
const repeat = (repeatMode: RepeatMode): PlayerPayload => ({ type: 'set-repeat-mode', repeatMode });
const shuffle = (enabled: boolean): PlayerPayload => ({ type: 'set-shuffle', enabled });

describe('session creation and snapshots', () => {
  it('starts empty and refuses an empty epoch', () => {
    const s = createPlayerSession('e');
    expect(snapshotPlayerSession(s)).toEqual({
      protocolVersion: 3,
      sessionEpoch: 'e',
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
    });
    expect(() => createPlayerSession('')).toThrow(new TypeError('Player session epoch must not be empty.'));
  });

  it('never changes the session it is given', () => {
    const d = new SessionDriver();
    d.ok(shuffle(true));
    d.ok(replace(['a', 'b', 'c']));
    const before = d.session;
    const frozen = JSON.stringify(snapshotPlayerSession(before));
    const result = applyPlayerCommand(before, command(before, next, 99), () => 0.5);
    expect(result.status).toBe('accepted');
    expect(JSON.stringify(snapshotPlayerSession(before))).toBe(frozen);
    expect(before.controllerSequences.get('oxle')).toBe(2);
  });
});

describe('envelope checks', () => {
  function base(): PlayerSession {
    const d = new SessionDriver('e');
    d.ok(replace(['a'])); // oxle at sequence 1, revision 1
    return d.session;
  }
  const payload: PlayerPayload = { type: 'set-muted', muted: true };

  it.each([
    ['protocol-version-mismatch', { protocolVersion: 2, sessionEpoch: 'x' }, { expected: 3, received: 2 }],
    ['session-epoch-mismatch', { sessionEpoch: 'other', sequence: 0 }, { expected: 'e', received: 'other' }],
    ['duplicate-command', { sequence: 1, expectedRevision: 0 }, { controllerId: 'oxle', received: 1, highWater: 1 }],
    ['stale-revision', { expectedRevision: 0 }, { expected: 1, received: 0 }],
  ])('rejects %s first and changes nothing', (code, override, details) => {
    const s = base();
    const result = applyPlayerCommand(s, { ...command(s, payload, 2), ...override });
    expect(result.status).toBe('rejected');
    if (result.status !== 'rejected') return;
    expect(result.error.code).toBe(code);
    expect(result.error.details).toEqual(details);
    expect(result.state).toBe(s);
    expect(result.effects).toEqual([]);
  });

  it('takes sequences per controller, with gaps, and counts a no-op', () => {
    const s = base();
    const owner = applyPlayerCommand(s, command(s, shuffle(false), 1, 'owner'));
    expect(owner.status).toBe('accepted');
    const after = owner.state;
    expect(after.revision).toBe(2);
    expect(after.controllerSequences.get('owner')).toBe(1);
    const gap = applyPlayerCommand(after, command(after, shuffle(false), 40));
    expect(gap.status).toBe('accepted');
    expect(gap.state.controllerSequences.get('oxle')).toBe(40);
    const resent = applyPlayerCommand(gap.state, command(gap.state, repeat('all'), 40));
    expect(resent.status === 'rejected' && resent.error.code).toBe('duplicate-command');
    // Only recorded controllers have a high water, whatever their names.
    expect(applyPlayerCommand(s, command(s, shuffle(false), 1, 'constructor')).status).toBe('accepted');
  });

  it('leaves revision and sequences alone when a payload rule fails', () => {
    const s = base();
    const result = applyPlayerCommand(s, command(s, select('missing'), 2));
    expect(result).toMatchObject({ status: 'rejected', error: { code: 'track-not-found', details: { trackId: 'missing' } } });
    expect(result.state.revision).toBe(1);
    expect(result.state.controllerSequences.get('oxle')).toBe(1);
  });
});

describe('queue limit and uniqueness', () => {
  const many = (n: number, prefix = 't') => Array.from({ length: n }, (_, i) => track(`${prefix}${i}`));

  it('allows exactly 10,000 and refuses one more, on replace and append', () => {
    const d = new SessionDriver();
    const over = d.send({ type: 'replace-queue', tracks: many(10_001), autoplay: false });
    expect(over).toMatchObject({
      status: 'rejected',
      error: { code: 'queue-limit-exceeded', message: 'The player queue limit would be exceeded.', details: { limit: 10_000, currentCount: 0, incomingCount: 10_001 } },
    });
    d.ok({ type: 'replace-queue', tracks: many(10_000), autoplay: false });
    expect(d.send({ type: 'append-tracks', tracks: [track('x')] })).toMatchObject({
      error: { details: { currentCount: 10_000, incomingCount: 1 } },
    });
    expect(d.send({ type: 'insert-tracks-next', tracks: [track('x')] })).toMatchObject({ error: { code: 'queue-limit-exceeded' } });
  });

  it.each([
    ['a list with an id twice reports it', { type: 'replace-queue', tracks: tracks('x', 'y', 'x', 'y'), autoplay: false }, 'x'],
    ['appending a queued id reports it', { type: 'append-tracks', tracks: tracks('n', 'b', 'a') }, 'b'],
    ['incoming repeats come before queued ids', { type: 'append-tracks', tracks: tracks('a', 'n', 'n') }, 'n'],
    ['inserting a queued id reports it', { type: 'insert-tracks-next', tracks: tracks('c') }, 'c'],
  ] as [string, PlayerPayload, string][])('%s', (_name, payload, trackId) => {
    const d = new SessionDriver();
    d.ok(replace(['a', 'b', 'c']));
    expect(d.send(payload)).toMatchObject({
      status: 'rejected',
      error: { code: 'queue-conflict', message: 'Track IDs must be unique.', details: { trackId } },
    });
  });
});

// Each row: commands to set up, then one command, its effects and the resulting queue state.
interface RuleCase {
  name: string;
  setup: PlayerPayload[];
  payload: PlayerPayload;
  effects: string[];
  current: string | null;
  transport: string;
  queue?: string[];
}

const ABC = replace(['a', 'b', 'c']);

const ruleCases: RuleCase[] = [
  { name: 'replace with autoplay plays the first entry', setup: [], payload: ABC, effects: ['load:a', 'play'], current: 'a', transport: 'playing', queue: ['a', 'b', 'c'] },
  { name: 'replace without autoplay loads, stopped', setup: [], payload: replace(['a', 'b'], false), effects: ['load:a'], current: 'a', transport: 'stopped' },
  { name: 'replace with nothing clears and stops', setup: [ABC], payload: replace([]), effects: ['clear'], current: null, transport: 'stopped', queue: [] },
  { name: 'append to an empty queue loads without playing', setup: [], payload: { type: 'append-tracks', tracks: tracks('a', 'b') }, effects: ['load:a'], current: 'a', transport: 'stopped', queue: ['a', 'b'] },
  { name: 'append behind a current track has no effects', setup: [ABC], payload: { type: 'append-tracks', tracks: tracks('d') }, effects: [], current: 'a', transport: 'playing', queue: ['a', 'b', 'c', 'd'] },
  { name: 'insert next goes right after the current track', setup: [ABC, select('b')], payload: { type: 'insert-tracks-next', tracks: tracks('x', 'y') }, effects: [], current: 'b', transport: 'playing', queue: ['a', 'b', 'x', 'y', 'c'] },
  { name: 'insert next into an empty queue loads stopped', setup: [], payload: { type: 'insert-tracks-next', tracks: tracks('x') }, effects: ['load:x'], current: 'x', transport: 'stopped', queue: ['x'] },
  { name: 'insert of nothing is a no-op', setup: [], payload: { type: 'insert-tracks-next', tracks: [] }, effects: [], current: null, transport: 'stopped', queue: [] },
  { name: 'remove another entry keeps playing', setup: [ABC], payload: { type: 'remove-track', trackId: 'b' }, effects: [], current: 'a', transport: 'playing', queue: ['a', 'c'] },
  { name: 'remove the current middle entry takes its successor', setup: [ABC, select('b', false)], payload: { type: 'remove-track', trackId: 'b' }, effects: ['load:c', 'pause'], current: 'c', transport: 'paused', queue: ['a', 'c'] },
  { name: 'remove the current last entry takes the new last', setup: [ABC, select('c')], payload: { type: 'remove-track', trackId: 'c' }, effects: ['load:b', 'play'], current: 'b', transport: 'playing', queue: ['a', 'b'] },
  { name: 'remove the only entry stops and clears', setup: [replace(['a'])], payload: { type: 'remove-track', trackId: 'a' }, effects: ['clear'], current: null, transport: 'stopped', queue: [] },
  { name: 'select without autoplay pauses', setup: [ABC], payload: select('c', false), effects: ['load:c', 'pause'], current: 'c', transport: 'paused' },
  { name: 'pause with no track is accepted', setup: [], payload: { type: 'set-transport', transport: 'paused' }, effects: ['pause'], current: null, transport: 'paused' },
  { name: 'stop', setup: [ABC], payload: { type: 'set-transport', transport: 'stopped' }, effects: ['stop'], current: 'a', transport: 'stopped' },
  { name: 'seek is passed on unclamped', setup: [ABC], payload: { type: 'seek', positionMs: -5 }, effects: ['seek:-5'], current: 'a', transport: 'playing' },
  { name: 'volume', setup: [], payload: { type: 'set-volume', volume: 0.25 }, effects: ['volume:0.25'], current: null, transport: 'stopped' },
  { name: 'mute', setup: [], payload: { type: 'set-muted', muted: true }, effects: ['muted:true'], current: null, transport: 'stopped' },
  { name: 'next moves on with the present transport', setup: [replace(['a', 'b'], false)], payload: next, effects: ['load:b'], current: 'b', transport: 'stopped' },
  { name: 'end of the last track stops without repeat', setup: [ABC, select('c')], payload: ended, effects: ['stop'], current: 'c', transport: 'stopped' },
  { name: 'a user next at the end is a no-op', setup: [ABC, select('c')], payload: next, effects: [], current: 'c', transport: 'playing' },
  { name: 'repeat all wraps to the first entry', setup: [ABC, repeat('all'), select('c')], payload: ended, effects: ['load:a', 'play'], current: 'a', transport: 'playing' },
  { name: 'repeat all on one entry reloads it', setup: [replace(['a']), repeat('all')], payload: ended, effects: ['load:a', 'play'], current: 'a', transport: 'playing' },
  { name: 'repeat one restarts an ended track', setup: [ABC, repeat('one'), select('c')], payload: ended, effects: ['restart', 'play'], current: 'c', transport: 'playing' },
  { name: 'repeat one does not hold a user next', setup: [ABC, repeat('one')], payload: next, effects: ['load:b', 'play'], current: 'b', transport: 'playing' },
  { name: 'previous steps back', setup: [ABC, select('c', false)], payload: previous, effects: ['load:b', 'pause'], current: 'b', transport: 'paused' },
  { name: 'previous at the start reloads it', setup: [ABC, repeat('one')], payload: previous, effects: ['load:a', 'play'], current: 'a', transport: 'playing' },
  { name: 'previous at the start wraps under repeat all', setup: [ABC, repeat('all')], payload: previous, effects: ['load:c', 'play'], current: 'c', transport: 'playing' },
];

describe('payload rules', () => {
  it.each(ruleCases)('$name', ({ setup, payload, effects, current, transport, queue }) => {
    const d = new SessionDriver();
    for (const step of setup) d.ok(step);
    const revision = d.session.revision;
    expect(d.ok(payload)).toEqual(effects);
    expect(d.session.revision).toBe(revision + 1);
    expect(d.session.currentTrackId).toBe(current);
    expect(d.session.transport).toBe(transport);
    if (queue) expect(d.queueIds).toEqual(queue);
  });

  it.each([
    ['playing without a track', { type: 'set-transport', transport: 'playing' }, 'Playback requires a current track.'],
    ['seek without a track', { type: 'seek', positionMs: 0 }, 'Seeking requires a current track.'],
    ['advance without a track', next, 'Advancing requires a current track.'],
    ['previous without a track', previous, 'Selecting a track requires a non-empty queue.'],
  ] as [string, PlayerPayload, string][])('refuses %s', (_name, payload, message) => {
    const d = new SessionDriver();
    expect(d.send(payload)).toMatchObject({ status: 'rejected', error: { code: 'no-current-track', message, details: {} } });
  });

  it('keeps repeat, shuffle, volume and mute across a queue replacement', () => {
    const d = new SessionDriver();
    d.ok(repeat('one'));
    d.ok({ type: 'set-volume', volume: 0.3 });
    d.ok({ type: 'set-muted', muted: true });
    d.ok(ABC);
    expect(d.session).toMatchObject({ repeatMode: 'one', volume: 0.3, muted: true, shuffleEnabled: false });
  });
});

describe('shuffle', () => {
  function shuffled(ids = ['a', 'b', 'c', 'd']): SessionDriver {
    const d = new SessionDriver();
    d.ok(shuffle(true));
    d.ok(replace(ids));
    return d;
  }
  const state = (d: SessionDriver) => ({
    current: d.session.currentTrackId,
    history: d.session.shuffleHistory,
    cursor: d.session.shuffleCursor,
    remaining: d.session.shuffleRemainingTrackIds,
  });

  it('starts a replaced queue at its first entry with the rest remaining', () => {
    expect(state(shuffled())).toEqual({ current: 'a', history: ['a'], cursor: 0, remaining: ['b', 'c', 'd'] });
  });

  it.each([
    [0, 'b'],
    [Number.NaN, 'b'],
    [Number.POSITIVE_INFINITY, 'b'],
    [0.5, 'c'],
    [1 - Number.EPSILON / 2, 'd'],
    [1, 'd'],
  ])('random %s picks %s among the remaining', (r, picked) => {
    const d = shuffled();
    expect(d.ok(next, () => r)).toEqual([`load:${picked}`, 'play']);
    expect(state(d)).toEqual({
      current: picked,
      history: ['a', picked],
      cursor: 1,
      remaining: ['b', 'c', 'd'].filter((id) => id !== picked),
    });
  });

  it('walks back and forward along the history without drawing', () => {
    const d = shuffled();
    d.ok(next, () => 0); // b
    d.ok(next, () => 0); // c
    expect(d.ok(previous)).toEqual(['load:b', 'play']);
    expect(d.session.shuffleCursor).toBe(1);
    const draw = vi.fn(() => 0);
    expect(d.ok(next, draw)).toEqual(['load:c', 'play']);
    expect(draw).not.toHaveBeenCalled();
    expect(state(d)).toEqual({ current: 'c', history: ['a', 'b', 'c'], cursor: 2, remaining: ['d'] });
  });

  it('never wraps or restarts on previous', () => {
    const d = shuffled();
    d.ok(repeat('all'));
    const revision = d.session.revision;
    expect(d.ok(previous)).toEqual([]);
    expect(d.session.revision).toBe(revision + 1);
    expect(d.session.currentTrackId).toBe('a');
  });

  it('ends a round: stops at the end, or under repeat all starts again without the current track', () => {
    const d = shuffled(['a', 'b', 'c']);
    d.ok(next, () => 0); // b
    d.ok(next, () => 0); // c
    expect(d.ok(next, () => 0)).toEqual([]);
    expect(d.ok(ended, () => 0)).toEqual(['stop']);
    expect(d.session.transport).toBe('stopped');

    d.ok(repeat('all'));
    expect(d.ok(ended, () => 0.99)).toEqual(['load:b']);
    expect(state(d)).toEqual({ current: 'b', history: ['a', 'b', 'c', 'b'], cursor: 3, remaining: ['a'] });
  });

  it.each([
    ['off', ended, ['stop'], 'stopped'],
    ['all', ended, ['restart', 'play'], 'playing'],
    ['one', ended, ['restart', 'play'], 'playing'],
    ['all', next, [], 'playing'],
  ] as [RepeatMode, PlayerPayload, string[], string][])('on one entry with repeat %s', (mode, payload, effects, transport) => {
    const d = shuffled(['a']);
    d.ok(repeat(mode));
    expect(d.ok(payload)).toEqual(effects);
    expect(d.session.transport).toBe(transport);
    expect(d.session.currentTrackId).toBe('a');
  });

  it('keeps the last 256 entries of a long walk', () => {
    const d = shuffled(['a', 'b', 'c']);
    d.ok(repeat('all'));
    const visits = ['a'];
    for (let i = 0; i < 300; i += 1) {
      d.ok(next, () => 0.5);
      visits.push(d.session.currentTrackId!);
    }
    expect(d.session.shuffleHistory).toEqual(visits.slice(45));
    expect(d.session.shuffleCursor).toBe(255);
  });

  it('cuts forward history on select and drops removed ids', () => {
    const d = shuffled();
    d.ok(next, () => 0); // b
    d.ok(next, () => 0); // c
    d.ok(previous); // back on b, cursor 1
    d.ok(select('d'));
    expect(state(d)).toEqual({ current: 'd', history: ['a', 'b', 'd'], cursor: 2, remaining: [] });

    d.ok({ type: 'remove-track', trackId: 'b' });
    expect(state(d)).toEqual({ current: 'd', history: ['a', 'd'], cursor: 1, remaining: [] });

    d.ok({ type: 'remove-track', trackId: 'd' });
    expect(state(d)).toEqual({ current: 'c', history: ['c'], cursor: 0, remaining: [] });
  });

  it('adds appended and inserted ids to the remaining ones, once and without the current', () => {
    const d = shuffled(['a', 'b']);
    d.ok({ type: 'append-tracks', tracks: tracks('c') });
    d.ok({ type: 'insert-tracks-next', tracks: tracks('d') });
    expect(d.queueIds).toEqual(['a', 'd', 'b', 'c']);
    expect(state(d)).toEqual({ current: 'a', history: ['a'], cursor: 0, remaining: ['b', 'c', 'd'] });
  });

  it('rebuilds remaining from the whole queue when turned off and on', () => {
    const d = shuffled();
    d.ok(next, () => 0);
    d.ok(next, () => 0);
    d.ok(shuffle(false));
    expect(state(d)).toEqual({ current: 'c', history: [], cursor: -1, remaining: [] });
    d.ok(shuffle(true));
    expect(state(d)).toEqual({ current: 'c', history: ['c'], cursor: 0, remaining: ['a', 'b', 'd'] });
    expect(d.queueIds).toEqual(['a', 'b', 'c', 'd']);
  });
});
