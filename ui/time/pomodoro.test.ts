import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeStorage, type FakeStorage } from '../persistence/fakeStorage';
import { flushAllSaves, resetSaveQueueForTests } from '../persistence/saveQueue';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import {
  badgeFor,
  configureSession,
  DEFAULT_SESSION,
  makeSession,
  nextPhase,
  pauseSession,
  restoreSession,
  startSession,
  type PomodoroSession,
} from './pomodoro';
import { POMODORO_LOAD_FAILED, resetPomodoroForTests, usePomodoroStore } from './pomodoroStore';

const MIN = 60_000;
const NOW = 1_800_000_000_000;
const session = (fields: Partial<PomodoroSession>) => makeSession({ ...DEFAULT_SESSION, ...fields });

describe('restoring a stored session', () => {
  it.each<[string, unknown, Partial<PomodoroSession>]>([
    ['nothing stored', null, {}],
    ['a focus phase that ended while the program was closed is complete and counted', { ...DEFAULT_SESSION, status: 'running', endsAt: NOW - 35 * MIN, remainingMs: 25 * MIN }, { status: 'complete', remainingMs: 0, endsAt: null, completed: 1 }],
    ['a running phase ending three hours ahead ends one phase length from now', { ...DEFAULT_SESSION, status: 'running', endsAt: NOW + 180 * MIN }, { status: 'running', endsAt: NOW + 25 * MIN }],
    ['an ended break is complete but not counted', { ...DEFAULT_SESSION, phase: 'short-break', status: 'running', endsAt: NOW - 1, completed: 3 }, { phase: 'short-break', status: 'complete', remainingMs: 0, completed: 3 }],
    ['bad lengths take their defaults field by field', { ...DEFAULT_SESSION, focusMinutes: 0, shortBreakMinutes: 7, longBreakMinutes: 12.5 }, { shortBreakMinutes: 7 }],
    ['remaining time is clamped to the phase length', { ...DEFAULT_SESSION, status: 'paused', remainingMs: 99 * MIN }, { status: 'paused', remainingMs: 25 * MIN }],
    ['negative or missing remaining time', { ...DEFAULT_SESSION, status: 'paused', remainingMs: -5, phase: 'long-break', longBreakMinutes: 20 }, { status: 'paused', remainingMs: 0, phase: 'long-break', longBreakMinutes: 20 }],
    ['an unknown phase and status, a running status without an end, a bad count', { phase: 'nap', status: 'running', endsAt: null, completed: -1, remainingMs: 'x' }, {}],
    ['a paused session drops its end', { ...DEFAULT_SESSION, status: 'paused', endsAt: NOW, remainingMs: MIN, completed: 9 }, { status: 'paused', remainingMs: MIN, completed: 9 }],
  ])('%s', (_, stored, expected) => {
    const restored = restoreSession(stored, NOW);
    expect(restored).toEqual(session(expected));
    // Stored with the keys in their fixed order.
    expect(Object.keys(restored)).toEqual(Object.keys(DEFAULT_SESSION));
  });
});

describe('cadence and transitions', () => {
  it.each([
    ['focus', 4, 'long-break'],
    ['focus', 5, 'short-break'],
    ['focus', 0, 'short-break'],
    ['short-break', 4, 'focus'],
    ['long-break', 8, 'focus'],
  ] as const)('after %s with %i completed comes %s', (phase, completed, next) => {
    expect(nextPhase(session({ phase, completed }))).toBe(next);
  });

  it('starts, pauses with the time left and completes a due phase instead of pausing it', () => {
    const running = startSession(DEFAULT_SESSION, NOW);
    expect(running).toMatchObject({ status: 'running', endsAt: NOW + 25 * MIN });
    expect(pauseSession(running, NOW + 10 * MIN)).toMatchObject({ status: 'paused', remainingMs: 15 * MIN, endsAt: null });
    expect(pauseSession(running, NOW + 26 * MIN)).toMatchObject({ status: 'complete', completed: 1 });
    expect(startSession(session({ status: 'complete', remainingMs: 0 }), NOW)).toMatchObject({ status: 'running', remainingMs: 25 * MIN });
  });

  it('configures only while not running, resetting the current phase with its new length', () => {
    const paused = session({ phase: 'short-break', status: 'paused', remainingMs: MIN });
    expect(configureSession(paused, 30, 10, 200)).toEqual(session({ phase: 'short-break', focusMinutes: 30, shortBreakMinutes: 10, longBreakMinutes: 15, remainingMs: 10 * MIN }));
    const running = startSession(DEFAULT_SESSION, NOW);
    expect(configureSession(running, 30, 10, 20)).toBe(running);
  });
});

describe('badge request', () => {
  const runningWith = (left: number, phase: PomodoroSession['phase'] = 'focus') =>
    session({ phase, status: 'running', focusMinutes: 180, shortBreakMinutes: 180, remainingMs: left, endsAt: NOW + left });
  it.each<[string, boolean, PomodoroSession, unknown]>([
    ['not loaded', false, runningWith(5 * MIN), null],
    ['ready', true, DEFAULT_SESSION, null],
    ['90 seconds left', true, runningWith(90_000), { state: 'focus', minutes: 2 }],
    ['10 seconds left', true, runningWith(10_000), { state: 'focus', minutes: 1 }],
    ['more than 180 minutes left', true, session({ status: 'running', focusMinutes: 180, endsAt: NOW + 500 * MIN }), { state: 'focus', minutes: 180 }],
    ['a running break', true, runningWith(5 * MIN, 'short-break'), { state: 'break', minutes: 5 }],
    ['a paused break', true, session({ phase: 'long-break', status: 'paused', remainingMs: 61_000 }), { state: 'paused', minutes: 2 }],
    ['a running phase with no time left', true, runningWith(0), { state: 'complete', minutes: 0 }],
    ['complete', true, session({ status: 'complete', remainingMs: 0 }), { state: 'complete', minutes: 0 }],
  ])('%s', (_, ready, s, badge) => {
    expect(badgeFor(ready, s, NOW)).toEqual(badge);
  });
});

describe('the store', () => {
  let host: FakeHost;
  let storage: FakeStorage;
  const store = () => usePomodoroStore.getState();
  const saves = () => host.callsOf('workspace_write').filter((c) => c.args.filename === 'pomodoro.json');
  const stored = () => JSON.parse(storage.documents.get('time/pomodoro.json')!.content);

  beforeEach(() => {
    resetSaveQueueForTests();
    resetPomodoroForTests();
    host = installFakeHost();
    storage = installFakeStorage(host);
  });
  afterEach(() => host.uninstall());

  it('loads once, writes nothing for the load itself and saves every change whole', async () => {
    storage.documents.set('time/pomodoro.json', { content: JSON.stringify({ ...DEFAULT_SESSION, completed: 2 }) });
    await Promise.all([store().initialize(), store().initialize()]);
    await store().initialize();
    expect(host.callsOf('workspace_read')).toHaveLength(1);
    expect(store()).toMatchObject({ ready: true, error: null });
    store().tick(Date.now());
    await flushAllSaves();
    expect(saves()).toHaveLength(0);

    store().start();
    store().pause();
    await flushAllSaves();
    expect(saves()).toHaveLength(2);
    expect(stored()).toMatchObject({ status: 'paused', completed: 2, endsAt: null });
    expect(Object.keys(stored())).toEqual(Object.keys(DEFAULT_SESSION));
  });

  it('starts afresh from a document that cannot be recovered', async () => {
    host.fail('workspace_read', 'Cannot recover /c/data/time/pomodoro.json. Original files were preserved.');
    await store().initialize();
    expect(store()).toMatchObject({ ready: true, error: null, session: DEFAULT_SESSION });
    store().start();
    await flushAllSaves();
    expect(stored()).toMatchObject({ status: 'running' });
  });

  it('after any other read failure blocks starting and saving until a retry succeeds, and never blocks exit', async () => {
    host.fail('workspace_read', 'Permission denied (13)');
    await store().initialize();
    expect(store()).toMatchObject({ ready: false, error: POMODORO_LOAD_FAILED });
    store().start();
    store().startNext();
    store().select('long-break');
    store().configure(30, 5, 15);
    expect(store().session.status).not.toBe('running');
    // Nothing was queued, so the exit's flush goes through.
    await expect(flushAllSaves()).resolves.toBeUndefined();
    expect(saves()).toHaveLength(0);

    storage.documents.set('time/pomodoro.json', { content: JSON.stringify({ ...DEFAULT_SESSION, completed: 4 }) });
    await store().initialize();
    expect(store()).toMatchObject({ ready: true, error: null });
    expect(store().session).toEqual(session({ completed: 4 }));
    store().startNext();
    store().start();
    await flushAllSaves();
    expect(stored()).toMatchObject({ status: 'running', phase: 'focus' });
  });
});
