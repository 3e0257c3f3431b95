// The focus timer card: remaining time, phase, progress and the controls of the Pomodoro store.

import { Pause, Play, RotateCcw, SkipForward } from 'lucide-react';
import { useEffect, useState } from 'react';
import { nextPhase, PHASE_LABELS, PHASE_PLURALS, PHASES, phaseLengthMs, remainingAt, type PomodoroSession } from './pomodoro';
import { usePomodoroStore } from './pomodoroStore';
import '../shell/controls.css';
import './PomodoroCard.css';

const STATUS_TEXT = { running: 'Running', paused: 'Paused', complete: 'Complete' } as const;
const CLOCK_MS = 250;

/** Minutes (at least two digits) and seconds, from the time left rounded up to whole seconds. */
export function formatRemaining(ms: number): string {
  const seconds = Math.ceil(Math.max(0, ms) / 1000);
  return `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;
}

// While a phase runs the clock is renewed four times a second, never earlier than its start.
function useClock(session: PomodoroSession): number {
  const [now, setNow] = useState(() => Date.now());
  const running = session.status === 'running' && session.endsAt !== null;
  const startedAt = running ? session.endsAt! - phaseLengthMs(session) : -Infinity;
  useEffect(() => {
    setNow(Date.now());
    if (!running) return;
    const timer = setInterval(() => setNow(Date.now()), CLOCK_MS);
    return () => clearInterval(timer);
  }, [running, session]);
  return Math.max(now, startedAt);
}

export function PomodoroCard() {
  const { session, ready, error, initialize, start, pause, reset, select, startNext } = usePomodoroStore();
  const now = useClock(session);

  useEffect(() => {
    void initialize();
  }, [initialize]);

  if (error && !ready) {
    return (
      <section className="pomodoro-card" aria-label="Pomodoro">
        <p role="alert" className="pomodoro-error">
          {error}
        </p>
        <button type="button" className="oxle-button oxle-button-primary" onClick={() => void initialize()}>
          Retry
        </button>
      </section>
    );
  }
  if (!ready) {
    return (
      <section className="pomodoro-card" aria-label="Pomodoro">
        <p className="pomodoro-loading">Loading timer…</p>
      </section>
    );
  }

  const remaining = remainingAt(session, now);
  const length = phaseLengthMs(session);
  const progress = Math.min(100, Math.max(0, (1 - remaining / length) * 100));
  const isRunning = session.status === 'running';
  const isBreak = session.phase !== 'focus';
  const classes = ['pomodoro-card', isBreak ? 'pomodoro-break' : 'pomodoro-focus'];
  if (isRunning || session.status === 'complete') classes.push('pomodoro-tinted');

  const main =
    session.status === 'complete'
      ? { text: `Start ${PHASE_LABELS[nextPhase(session)].toLowerCase()}`, icon: SkipForward, run: startNext }
      : isRunning
        ? { text: 'Pause', icon: Pause, run: pause }
        : { text: session.status === 'paused' ? 'Resume' : 'Start', icon: Play, run: start };
  const MainIcon = main.icon;

  return (
    <section className={classes.join(' ')} aria-label="Pomodoro">
      <div className="pomodoro-phases" role="group" aria-label="Phase">
        {PHASES.map((phase) => (
          <button
            key={phase}
            type="button"
            className="oxle-pill pomodoro-phase"
            aria-pressed={session.phase === phase}
            disabled={isRunning}
            onClick={() => select(phase)}
          >
            {PHASE_LABELS[phase]}
          </button>
        ))}
      </div>
      <div className="pomodoro-clock" aria-label="Time remaining" role="timer">
        {formatRemaining(remaining)}
      </div>
      {session.status !== 'ready' && (
        <>
          <div className="pomodoro-status">
            {PHASE_LABELS[session.phase]} · {STATUS_TEXT[session.status]}
          </div>
          <div
            className="pomodoro-progress"
            role="progressbar"
            aria-label={`${PHASE_LABELS[session.phase]} elapsed`}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(progress)}
          >
            <span style={{ width: `${progress}%` }} />
          </div>
        </>
      )}
      <div className="pomodoro-actions">
        <button type="button" className="oxle-button oxle-button-primary pomodoro-main" onClick={main.run}>
          <MainIcon size={16} aria-hidden /> {main.text}
        </button>
        {session.status !== 'ready' && (
          <button type="button" className="oxle-button" onClick={reset}>
            <RotateCcw size={16} aria-hidden /> Reset
          </button>
        )}
      </div>
      <p className="pomodoro-hint">{PHASE_PLURALS[session.phase]} stay separate from your work log.</p>
    </section>
  );
}
