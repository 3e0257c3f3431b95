// The Time Tracker widget: the running work entry or today's logged time, and the Pomodoro timer.
// At size 1 it is compact: the Pomodoro block shows only while a session is under way.

import { Pause, Play, SkipForward, Square } from 'lucide-react';
import { PHASE_LABELS, remainingAt, type PomodoroSession } from '../time/pomodoro';
import { formatRemaining } from '../time/PomodoroCard';
import { usePomodoroStore } from '../time/pomodoroStore';
import { dayTotals, formatClock } from '../time/timeModel';
import { activeEntry } from '../worktools/timeLog';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import { useNow, WidgetFooter, WidgetHeading } from './widgetParts';

const STATUS_TEXT = { ready: 'Ready', running: 'Running', paused: 'Paused', complete: 'Complete' } as const;

export function TimeWidget({ compact }: { compact: boolean }) {
  const now = useNow(1000);
  const isInitialized = useWorkToolsStore((s) => s.isInitialized);
  const timeLogs = useWorkToolsStore((s) => s.timeLogs);
  const activeTimeLogId = useWorkToolsStore((s) => s.activeTimeLogId);
  const stopTimeEntry = useWorkToolsStore((s) => s.stopTimeEntry);
  const pomodoro = usePomodoroStore();

  const log = { timeLogs, activeTimeLogId };
  const running = activeEntry(log);
  const today = dayTotals(log, now, now).total;
  const underway = pomodoro.ready && pomodoro.session.status !== 'ready';
  const showPomodoro = !compact || underway;
  const loggedToday = `${formatClock(today)} logged today`;

  return (
    <div className={compact ? 'dash-widget dash-time compact' : 'dash-widget dash-time'}>
      <WidgetHeading>Time Tracker</WidgetHeading>
      {running ? (
        <div className="dash-time-work running">
          <div className="dash-time-text">
            <span className="dash-eyebrow">Tracking work</span>
            <span className="dash-time-label" title={running.label}>
              {running.label}
            </span>
            <span className="dash-time-clock">{formatClock(now - running.startTime)}</span>
          </div>
          <button
            type="button"
            className="dash-round-button stop"
            aria-label={`Stop tracking ${running.label}`}
            title="Stop work timer"
            onClick={stopTimeEntry}
          >
            <Square size={14} aria-hidden />
          </button>
        </div>
      ) : compact && underway ? null : (
        <div className="dash-time-work">
          <div className="dash-time-text">
            <span className="dash-time-label">{isInitialized ? 'No work timer running' : 'Loading work timer…'}</span>
            <span className="dash-time-today">{loggedToday}</span>
          </div>
        </div>
      )}
      {showPomodoro && (
        <PomodoroBlock
          session={pomodoro.session}
          ready={pomodoro.ready}
          failed={pomodoro.error !== null}
          now={now}
          oneLine={compact && running !== undefined}
          onStart={pomodoro.start}
          onPause={pomodoro.pause}
          onNext={pomodoro.next}
        />
      )}
      {!compact && (
        <p className="dash-note">
          {running ? `${loggedToday} · ` : ''}Pomodoro is separate from work logs.
          {pomodoro.error !== null && <span className="dash-note-error"> Open Time Tracker to restore Pomodoro.</span>}
        </p>
      )}
      <WidgetFooter to="/worktools/time">{running || underway ? 'Open Time Tracker' : 'Start tracking'}</WidgetFooter>
    </div>
  );
}

interface PomodoroBlockProps {
  session: PomodoroSession;
  ready: boolean;
  failed: boolean;
  now: number;
  oneLine: boolean;
  onStart(): void;
  onPause(): void;
  onNext(): void;
}

function PomodoroBlock({ session, ready, failed, now, oneLine, onStart, onPause, onNext }: PomodoroBlockProps) {
  const status = ready ? session.status : 'ready';
  const disabled = !ready || failed;
  let control;
  if (status === 'complete') {
    control = (
      <button type="button" className="oxle-pill dash-pill-button" aria-label="Next Pomodoro phase" disabled={disabled} onClick={onNext}>
        <SkipForward size={14} aria-hidden /> Next phase
      </button>
    );
  } else if (status === 'running') {
    control = (
      <button type="button" className="dash-round-button" aria-label="Pause Pomodoro" title="Pause Pomodoro" disabled={disabled} onClick={onPause}>
        <Pause size={14} aria-hidden />
      </button>
    );
  } else {
    control = (
      <button
        type="button"
        className="dash-round-button"
        aria-label={status === 'paused' ? 'Resume Pomodoro' : 'Start Pomodoro'}
        title="Start or resume Pomodoro"
        disabled={disabled}
        onClick={onStart}
      >
        <Play size={14} aria-hidden />
      </button>
    );
  }
  return (
    <div className={oneLine ? 'dash-pomodoro one-line' : 'dash-pomodoro'} aria-label="Pomodoro" role="group">
      <span className="dash-pomodoro-state">
        {PHASE_LABELS[session.phase]} · {STATUS_TEXT[status]}
      </span>
      <span className="dash-pomodoro-clock">{formatRemaining(remainingAt(session, now))}</span>
      {control}
    </div>
  );
}
