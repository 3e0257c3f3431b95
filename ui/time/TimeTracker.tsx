// The time tracker page: the day's progress against the daily target with the running, paused or
// start card and the Quick Start shortcuts; the timeline of one day; and the Pomodoro card.

import { CalendarHeart, ChevronLeft, ChevronRight, Clock, History, Link2, Play, Star, Trash2, X, Zap } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { useSearchParams } from 'react-router-dom';
import { ConfirmDialog } from '../shell/ConfirmDialog';
import { useRecentActivityStore } from '../worktools/recentActivityStore';
import { readDailyTargetHours, readHiddenShortcuts, startOfDay, nextMidnight, type TimeLog } from '../worktools/timeLog';
import { ToolEmptyState, ToolGuide, ToolMenuPortal, ToolQuickEntry, ToolViewSwitch } from '../worktools/toolShell';
import { useViewQuery } from '../worktools/viewQuery';
import { useWorkToolsStore, type LinkRecord } from '../worktools/workToolsStore';
import { PomodoroCard } from './PomodoroCard';
import {
  clockTime,
  colorForLabel,
  dayLabel,
  dayTotals,
  DEFAULT_ENTRY_LABEL,
  effectiveEnd,
  formatClock,
  holidayEntry,
  linkEntry,
  progressSegments,
  quickStartShortcuts,
  shortDate,
  suggestionsFor,
  TEN_MINUTES_MS,
  timelineEntries,
  type EntryStart,
  type Shortcut,
  type Suggestion,
} from './timeModel';
import '../shell/controls.css';
import './TimeTracker.css';

type View = 'overview' | 'timeline' | 'pomodoro';

const VIEWS: readonly (readonly [View, string])[] = [
  ['overview', 'Day Progress'],
  ['timeline', 'Timeline'],
  ['pomodoro', 'Pomodoro'],
];

const TOOL = 'Time Tracker';
const SUGGESTIONS_CLOSE_MS = 200;

interface PausedCard {
  id: string;
  label: string;
  tag: string;
  color: string;
  elapsed: number;
}

/** The current time, renewed every second while `ticking`. */
function useNow(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    setNow(Date.now());
    if (!ticking) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [ticking]);
  return now;
}

/** The start of today, renewed at each local midnight. */
function useToday(): number {
  const [today, setToday] = useState(() => startOfDay(Date.now()));
  useEffect(() => {
    const timer = setTimeout(() => setToday(startOfDay(Date.now())), Math.max(0, nextMidnight(Date.now()) - Date.now()) + 50);
    return () => clearTimeout(timer);
  }, [today]);
  return today;
}

const addDays = (day: number, days: number) => {
  const d = new Date(day);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + days).getTime();
};

export function TimeTracker() {
  const [params] = useSearchParams();
  const item = params.get('item');
  const query = useViewQuery();
  const timeLogs = useWorkToolsStore((s) => s.timeLogs);
  const activeTimeLogId = useWorkToolsStore((s) => s.activeTimeLogId);
  const config = useWorkToolsStore((s) => s.timeTrackerConfig);
  const preferences = useWorkToolsStore((s) => s.uiPreferences);
  const links = useWorkToolsStore((s) => s.links);
  const actions = useWorkToolsStore.getState();

  const running = timeLogs.find((e) => e.id === activeTimeLogId && e.endTime === null);
  const now = useNow(running !== undefined);
  const today = useToday();
  const itemEntry = item ? timeLogs.find((e) => e.id === item) : undefined;
  const [view, setView] = useState<View>(item ? 'timeline' : 'overview');
  // null follows today across midnight; a chosen day stays.
  const [chosenDay, setChosenDay] = useState<number | null>(itemEntry ? startOfDay(itemEntry.startTime) : null);
  const [paused, setPaused] = useState<PausedCard | null>(null);
  const [askHoliday, setAskHoliday] = useState(false);

  // A new `item` (for example from the global search) opens the timeline on its date.
  const shownItem = useRef(item);
  useEffect(() => {
    if (item === shownItem.current) return;
    shownItem.current = item;
    if (!item) return;
    setView('timeline');
    const entry = useWorkToolsStore.getState().timeLogs.find((e) => e.id === item);
    if (entry) setChosenDay(startOfDay(entry.startTime));
  }, [item]);

  const day = chosenDay !== null && chosenDay < today ? chosenDay : today;
  const state = { timeLogs, activeTimeLogId };
  const totals = dayTotals(state, day, now);
  const targetHours = readDailyTargetHours(config);

  useEffect(() => {
    if (running && paused) setPaused(null);
  }, [running, paused]);

  const start = (entry: EntryStart) => {
    actions.startTimeEntry(entry.label, entry.tag, colorForLabel(entry.label, totals.byLabel), entry.linkedId);
    setPaused(null);
  };

  const pause = () => {
    if (!running) return;
    setPaused({ id: running.id, label: running.label, tag: running.tag, color: running.color, elapsed: Math.max(0, Date.now() - running.startTime) });
    actions.stopTimeEntry();
  };

  const adjustEnded = (id: string, ms: number) => {
    const entry = useWorkToolsStore.getState().timeLogs.find((e) => e.id === id);
    if (!entry || entry.endTime === null) return;
    // "-10m" moves the start later (never past the end); "+10m" earlier.
    const startTime = Math.min(entry.endTime, entry.startTime - ms);
    actions.updateTimeLog(id, { startTime });
    return entry.startTime - startTime;
  };

  const addHoliday = () => {
    actions.addManualTimeLog(holidayEntry(day, config.holidayTaskId, targetHours));
    setAskHoliday(false);
  };

  return (
    <div className="time-page">
      <div className="time-header">
        <ToolViewSwitch<View>
          label="Time Tracker views"
          options={VIEWS}
          value={view}
          onChange={setView}
          trailing={
            view !== 'pomodoro' && (
              <div className="time-date-nav">
                <button type="button" className="oxle-icon-button time-icon-button" aria-label="Previous day" onClick={() => setChosenDay(addDays(day, -1))}>
                  <ChevronLeft size={16} aria-hidden />
                </button>
                <span className="time-date-label">{dayLabel(day, today)}</span>
                <button
                  type="button"
                  className="oxle-icon-button time-icon-button"
                  aria-label="Next day"
                  disabled={day >= today}
                  onClick={() => {
                    const next = addDays(day, 1);
                    setChosenDay(next >= today ? null : next);
                  }}
                >
                  <ChevronRight size={16} aria-hidden />
                </button>
              </div>
            )
          }
        />
      </div>

      <ToolMenuPortal>
        <button type="button" className="tool-menu-row" onClick={() => (totals.total > 0 ? setAskHoliday(true) : addHoliday())}>
          <CalendarHeart size={16} aria-hidden /> Set as holiday
        </button>
      </ToolMenuPortal>

      <ToolGuide tool={TOOL} title="What are you working on?" description="Name a work session to log time. Use Pomodoro for focus and breaks." />

      {view === 'overview' && (
        <DayProgress
          day={day}
          today={today}
          totals={totals}
          targetHours={targetHours}
          running={running}
          paused={paused}
          now={now}
          query={query}
          links={links}
          timeLogs={timeLogs}
          hidden={readHiddenShortcuts(preferences)}
          onStart={start}
          onFormStart={(entry) => {
            start(entry);
            actions.completeToolGuide(TOOL);
          }}
          onPause={pause}
          onResume={() => {
            if (paused) actions.resumeTimeLog(paused.id);
            setPaused(null);
          }}
          onClearPaused={() => setPaused(null)}
          onAdjustPaused={(ms) => {
            if (!paused) return;
            const moved = adjustEnded(paused.id, ms);
            if (moved !== undefined) setPaused({ ...paused, elapsed: Math.max(0, paused.elapsed + moved) });
          }}
          onHide={(label) => actions.setTimeTrackerHiddenShortcuts([...readHiddenShortcuts(preferences), label])}
        />
      )}
      {view === 'timeline' && (
        <Timeline
          entries={timelineEntries(timeLogs, day, query)}
          activeId={activeTimeLogId}
          now={now}
          target={item}
          query={query}
          isToday={day === today}
          onAdjust={adjustEnded}
        />
      )}
      {view === 'pomodoro' && <PomodoroCard />}

      <ConfirmDialog
        isOpen={askHoliday}
        title="Add holiday hours"
        message="This day already has time entries. Add holiday hours anyway?"
        confirmText="Add Holiday"
        cancelText="Cancel"
        type="warning"
        onConfirm={addHoliday}
        onCancel={() => setAskHoliday(false)}
      />
    </div>
  );
}

interface DayProgressProps {
  day: number;
  today: number;
  totals: ReturnType<typeof dayTotals>;
  targetHours: number;
  running: TimeLog | undefined;
  paused: PausedCard | null;
  now: number;
  query: string;
  links: LinkRecord[];
  timeLogs: TimeLog[];
  hidden: string[];
  onStart(entry: EntryStart): void;
  onFormStart(entry: EntryStart): void;
  onPause(): void;
  onResume(): void;
  onClearPaused(): void;
  onAdjustPaused(ms: number): void;
  onHide(label: string): void;
}

function DayProgress(props: DayProgressProps) {
  const { day, today, totals, targetHours, running, paused, now } = props;
  const adjustActive = useWorkToolsStore((s) => s.adjustActiveLogTime);
  const stop = useWorkToolsStore((s) => s.stopTimeEntry);
  const segments = progressSegments(totals.byLabel, targetHours);
  const pausedTotal = paused ? (totals.byLabel.find((t) => t.label === paused.label)?.ms ?? 0) : 0;

  return (
    <section className="time-progress" aria-label="Day Progress">
      <div className="time-card">
        <div className="time-progress-head">
          <span className="time-progress-title">{day === today ? 'Work logged today' : `Work logged · ${shortDate(day)}`}</span>
          <span className="time-target" title="Configured in Settings → Tools → Time Tracker">
            Daily target {targetHours} h
          </span>
        </div>
        <div className="time-total" aria-label="Total logged time">
          {formatClock(totals.total)}
        </div>
        <div className="time-bar" role="img" aria-label="Logged time by label">
          {segments.map((s) => (
            <span
              key={s.label}
              className="time-bar-segment"
              title={`${s.label}: ${formatClock(s.ms)}`}
              style={{ width: `${s.width}%`, background: s.color }}
            />
          ))}
        </div>
        <p className="time-hint">From your work logs. Pomodoro does not add logged time.</p>
      </div>

      {running ? (
        <div className="time-card time-running" style={{ '--entry-color': running.color } as CSSProperties}>
          <div className="time-running-label">{running.label}</div>
          <div className="time-running-clock" aria-label="Elapsed time">
            {formatClock(Math.max(now, running.startTime) - running.startTime)}
          </div>
          <div className="time-card-actions">
            <button type="button" className="oxle-button" onClick={() => adjustActive(-TEN_MINUTES_MS)}>
              -10m
            </button>
            <button type="button" className="oxle-button" onClick={() => adjustActive(TEN_MINUTES_MS)}>
              +10m
            </button>
            <button type="button" className="oxle-button" onClick={props.onPause}>
              Pause
            </button>
            <button type="button" className="oxle-button oxle-button-primary" onClick={stop}>
              Stop
            </button>
          </div>
        </div>
      ) : paused ? (
        <div className="time-card time-paused" style={{ '--entry-color': paused.color } as CSSProperties}>
          <div className="time-running-label">{paused.label}</div>
          <div className="time-running-clock" aria-label="Elapsed time">
            {formatClock(paused.elapsed)} <span className="time-paused-total">(Total: {formatClock(pausedTotal)})</span>
          </div>
          <div className="time-card-actions">
            <button type="button" className="oxle-button" onClick={() => props.onAdjustPaused(-TEN_MINUTES_MS)}>
              -10m
            </button>
            <button type="button" className="oxle-button" onClick={() => props.onAdjustPaused(TEN_MINUTES_MS)}>
              +10m
            </button>
            <button type="button" className="oxle-button oxle-button-primary" onClick={props.onResume}>
              Resume
            </button>
            <button type="button" className="oxle-button" onClick={props.onClearPaused}>
              Stop / Clear
            </button>
          </div>
        </div>
      ) : (
        <>
          <StartForm links={props.links} timeLogs={props.timeLogs} onStart={props.onStart} onFormStart={props.onFormStart} />
          <QuickStart
            shortcuts={quickStartShortcuts(props.timeLogs, props.hidden, props.query)}
            searching={props.query !== ''}
            onStart={(label) => props.onStart({ label, tag: 'common' })}
            onHide={props.onHide}
          />
        </>
      )}
    </section>
  );
}

interface StartFormProps {
  links: LinkRecord[];
  timeLogs: TimeLog[];
  onStart(entry: EntryStart): void;
  onFormStart(entry: EntryStart): void;
}

function StartForm({ links, timeLogs, onStart, onFormStart }: StartFormProps) {
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const suggestions = useMemo(() => (open ? suggestionsFor(text, links, timeLogs) : []), [open, text, links, timeLogs]);

  useEffect(() => () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
  }, []);

  const show = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    setOpen(true);
  };
  const finish = (entry: EntryStart, fromForm: boolean) => {
    (fromForm ? onFormStart : onStart)(entry);
    setText('');
    setOpen(false);
  };
  const choose = (s: Suggestion) =>
    finish(s.kind === 'link' ? linkEntry(s.link) : { label: s.label, tag: 'common' }, false);

  return (
    <div className="time-start">
      <ToolQuickEntry
        icon={Play}
        action="Start tracking"
        onSubmit={() => finish({ label: text.trim() || DEFAULT_ENTRY_LABEL, tag: 'common' }, true)}
      >
        <input
          name="label"
          aria-label="Work log label"
          placeholder="What are you working on?"
          autoComplete="off"
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            show();
          }}
          onFocus={show}
          onClick={show}
          onBlur={() => {
            closeTimer.current = setTimeout(() => setOpen(false), SUGGESTIONS_CLOSE_MS);
          }}
        />
      </ToolQuickEntry>
      {open && suggestions.length > 0 && (
        <ul className="time-suggestions" aria-label="Suggestions">
          {suggestions.map((s) =>
            s.kind === 'link' ? (
              <li key={`link:${s.link.id}`}>
                <button type="button" className="time-suggestion" onClick={() => choose(s)}>
                  <span className="time-marker time-marker-jira">JIRA</span>
                  <span className="time-suggestion-title">{s.link.title}</span>
                  {s.folder && <span className="time-suggestion-folder">{s.folder}</span>}
                  {s.link.description && <span className="time-suggestion-description">{s.link.description}</span>}
                </button>
              </li>
            ) : (
              <li key={`label:${s.label}`}>
                <button type="button" className="time-suggestion" onClick={() => choose(s)}>
                  <span className="time-marker">RECENT</span>
                  <span className="time-suggestion-title">{s.label}</span>
                </button>
              </li>
            ),
          )}
        </ul>
      )}
    </div>
  );
}

const SHORTCUT_ICONS = { preset: Star, linked: Link2, recent: History } as const;

function QuickStart({ shortcuts, searching, onStart, onHide }: { shortcuts: Shortcut[]; searching: boolean; onStart(label: string): void; onHide(label: string): void }) {
  return (
    <section className="time-quick-start" aria-label="Quick Start">
      <h3 className="time-section-title">
        <Zap size={14} aria-hidden /> Quick Start
      </h3>
      {shortcuts.length === 0 && searching ? (
        <p className="time-empty-line">No matching Quick Start shortcuts</p>
      ) : (
        <ul className="time-shortcuts">
          {shortcuts.map(({ label, kind }) => {
            const Icon = SHORTCUT_ICONS[kind];
            return (
              <li key={label} className={`time-shortcut time-shortcut-${kind}`}>
                <Icon size={14} aria-hidden className="time-shortcut-kind" />
                <span className="time-shortcut-label">{label}</span>
                <button type="button" className="oxle-icon-button time-icon-button" aria-label={`Start ${label}`} onClick={() => onStart(label)}>
                  <Play size={14} aria-hidden />
                </button>
                <button
                  type="button"
                  className="oxle-icon-button time-icon-button"
                  aria-label={`Remove ${label} from Quick Start`}
                  title="Remove from Quick Start"
                  onClick={() => onHide(label)}
                >
                  <X size={14} aria-hidden />
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

interface TimelineProps {
  entries: TimeLog[];
  activeId: string | null;
  now: number;
  target: string | null;
  query: string;
  isToday: boolean;
  onAdjust(id: string, ms: number): void;
}

function Timeline({ entries, activeId, now, target, query, isToday, onAdjust }: TimelineProps) {
  const deleteTimeLog = useWorkToolsStore((s) => s.deleteTimeLog);
  const resumeTimeLog = useWorkToolsStore((s) => s.resumeTimeLog);
  const record = useRecentActivityStore((s) => s.record);
  const targetRef = useRef<HTMLLIElement>(null);
  const targetShown = entries.some((e) => e.id === target);

  useEffect(() => {
    if (targetShown) targetRef.current?.scrollIntoView?.({ block: 'nearest' });
  }, [target, targetShown]);

  if (entries.length === 0) {
    return (
      <ToolEmptyState
        icon={Clock}
        title={query !== '' ? 'No matching entries on this date' : isToday ? 'No work logged today.' : 'No work logged on this date.'}
      />
    );
  }

  return (
    <ol className="time-timeline" aria-label="Timeline">
      {entries.map((entry) => {
        const isRunning = entry.id === activeId && entry.endTime === null;
        const duration = effectiveEnd(entry, activeId, now) - entry.startTime;
        return (
          <li
            key={entry.id}
            ref={entry.id === target ? targetRef : undefined}
            className={entry.id === target ? 'time-entry activity-target' : 'time-entry'}
          >
            <button type="button" className="time-entry-main" onClick={() => record('time', entry.id, entry.label)}>
              <span className="time-entry-color" style={{ background: entry.color }} aria-hidden />
              <span className="time-entry-start">{clockTime(entry.startTime)}</span>
              <span className="time-entry-text">
                <span className="time-entry-label">
                  {entry.label}
                  {entry.tag === 'jira' && <span className="time-marker time-marker-jira">JIRA</span>}
                </span>
                {entry.continuedFromPreviousDay && <span className="time-entry-continued">Continued from yesterday</span>}
              </span>
              <span className="time-entry-duration">{formatClock(duration)}</span>
            </button>
            <span className="time-entry-actions">
              {!isRunning && (
                <>
                  <button type="button" className="oxle-icon-button time-icon-button" title="-10m" onClick={() => onAdjust(entry.id, -TEN_MINUTES_MS)}>
                    -
                  </button>
                  <button type="button" className="oxle-icon-button time-icon-button" title="+10m" onClick={() => onAdjust(entry.id, TEN_MINUTES_MS)}>
                    +
                  </button>
                  <button type="button" className="oxle-button time-resume" onClick={() => resumeTimeLog(entry.id)}>
                    Resume
                  </button>
                </>
              )}
              <button type="button" className="oxle-icon-button time-icon-button" aria-label={`Delete ${entry.label}`} title="Delete" onClick={() => deleteTimeLog(entry.id)}>
                <Trash2 size={14} aria-hidden />
              </button>
            </span>
          </li>
        );
      })}
    </ol>
  );
}
