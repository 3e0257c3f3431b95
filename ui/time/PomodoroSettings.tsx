// The Pomodoro lengths in the Tools settings. A field is checked when it is left: anything but a
// whole number of minutes from 1 to 180 goes back to the stored length.

import { useEffect, useId, useState } from 'react';
import { isValidMinutes, MAX_MINUTES, MIN_MINUTES, type PomodoroSession } from './pomodoro';
import { usePomodoroStore } from './pomodoroStore';
import './PomodoroSettings.css';

type LengthKey = 'focusMinutes' | 'shortBreakMinutes' | 'longBreakMinutes';

const FIELDS: readonly (readonly [LengthKey, string])[] = [
  ['focusMinutes', 'Focus'],
  ['shortBreakMinutes', 'Short break'],
  ['longBreakMinutes', 'Long break'],
];

const storedTexts = (session: PomodoroSession) =>
  Object.fromEntries(FIELDS.map(([key]) => [key, String(session[key])])) as Record<LengthKey, string>;

export function PomodoroSettings() {
  const session = usePomodoroStore((s) => s.session);
  const ready = usePomodoroStore((s) => s.ready);
  const initialize = usePomodoroStore((s) => s.initialize);
  const configure = usePomodoroStore((s) => s.configure);
  const [texts, setTexts] = useState(() => storedTexts(session));
  const id = useId();
  const disabled = !ready || session.status === 'running';

  useEffect(() => {
    void initialize();
  }, [initialize]);

  // The stored lengths change when the timer loads or is configured elsewhere.
  useEffect(() => setTexts(storedTexts(session)), [session.focusMinutes, session.shortBreakMinutes, session.longBreakMinutes]); // eslint-disable-line react-hooks/exhaustive-deps

  const commit = (key: LengthKey) => {
    const value = Number(texts[key]);
    if (texts[key].trim() === '' || !isValidMinutes(value)) {
      setTexts((t) => ({ ...t, [key]: String(session[key]) }));
      return;
    }
    if (value === session[key]) return;
    const next = { focusMinutes: session.focusMinutes, shortBreakMinutes: session.shortBreakMinutes, longBreakMinutes: session.longBreakMinutes, [key]: value };
    configure(next.focusMinutes, next.shortBreakMinutes, next.longBreakMinutes);
  };

  return (
    <fieldset className="pomodoro-settings" disabled={disabled}>
      <legend>Pomodoro timer lengths</legend>
      <div className="pomodoro-settings-fields">
        {FIELDS.map(([key, label]) => (
          <div className="settings-field" key={key}>
            <label htmlFor={`${id}-${key}`}>{label}</label>
            <div className="pomodoro-settings-unit">
              <input
                id={`${id}-${key}`}
                className="oxle-control settings-input"
                type="number"
                min={MIN_MINUTES}
                max={MAX_MINUTES}
                step={1}
                aria-label={`${label} minutes`}
                value={texts[key]}
                onChange={(event) => {
                  const text = event.target.value;
                  setTexts((t) => ({ ...t, [key]: text }));
                }}
                onBlur={() => commit(key)}
              />
              <span aria-hidden> min</span>
            </div>
          </div>
        ))}
      </div>
    </fieldset>
  );
}
