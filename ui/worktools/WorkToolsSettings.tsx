// The Tools section of the settings page. The time tracker's configuration and the Jira
// credentials live here; the other tools supply their sections through `toolSettingsSections`.

import { ChevronDown, Eye, EyeOff, Save } from 'lucide-react';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { toolSettingsSections } from './settingsSections';
import { useWorkToolsStore } from './workToolsStore';
import './WorkToolsSettings.css';

// Addresses shown in the Jira section.
export const JIRA_EMAIL_PLACEHOLDER = 'name@company.com';
export const JIRA_TOKEN_PLACEHOLDER = 'ATATT3xFfGF0…';
export const JIRA_TOKEN_PAGE = 'https://id.atlassian.com/manage-profile/security/api-tokens';
const SAVED_NOTICE_MS = 2000;

export interface DropdownOption<V extends string> {
  value: V;
  label: string;
}

export interface DropdownProps<V extends string> {
  value: V;
  options: readonly DropdownOption<V>[];
  onChange(value: V): void;
  label?: string;
  className?: string;
}

/** A button showing the chosen option that opens the list of options. */
export function Dropdown<V extends string>({ value, options, onChange, label, className }: DropdownProps<V>) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const listId = useId();
  const shown = options.find((option) => option.value === value)?.label ?? value;

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress, true);
    return () => document.removeEventListener('mousedown', onPress, true);
  }, [open]);

  return (
    <div ref={rootRef} className={className ? `oxle-dropdown ${className}` : 'oxle-dropdown'}>
      <button
        type="button"
        className="oxle-dropdown-button"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-label={label ? `${label}: ${shown}` : undefined}
        onClick={() => setOpen((was) => !was)}
        onKeyDown={(event) => event.key === 'Escape' && setOpen(false)}
      >
        <span className="oxle-dropdown-value">{shown}</span>
        <ChevronDown size={14} aria-hidden />
      </button>
      {open && (
        <ul className="oxle-dropdown-list" role="listbox" id={listId} aria-label={label}>
          {options.map((option) => (
            <li key={option.value} role="presentation">
              <button
                type="button"
                role="option"
                aria-selected={option.value === value}
                className={option.value === value ? 'selected' : undefined}
                onClick={() => {
                  onChange(option.value);
                  setOpen(false);
                }}
              >
                {option.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function Field({ label, hint, children }: { label: string; hint?: ReactNode; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="wts-field">
      <label htmlFor={id}>{label}</label>
      {children(id)}
      {hint !== undefined && <div className="wts-hint">{hint}</div>}
    </div>
  );
}

function TimeTrackerSection() {
  const config = useWorkToolsStore((s) => s.timeTrackerConfig);
  const setDailyTarget = useWorkToolsStore((s) => s.setDailyTarget);
  const setDefaultTask = useWorkToolsStore((s) => s.setDefaultTaskConfig);
  const setHolidayTask = useWorkToolsStore((s) => s.setHolidayTaskConfig);
  const Pomodoro = toolSettingsSections.pomodoro;
  // The field keeps what is typed; the store takes each value that reads as a number.
  const [target, setTarget] = useState(() => {
    // The stored object is taken whole, so the value may be missing or of another kind.
    const hours: unknown = config.dailyTargetHours;
    return typeof hours === 'number' && Number.isFinite(hours) ? String(hours) : '8';
  });

  return (
    <section className="wts-section" aria-labelledby="wts-time">
      <h3 id="wts-time">Time Tracker</h3>
      {Pomodoro && <Pomodoro />}
      <div className="wts-grid">
        <Field label="Daily Target (Hours)">
          {(id) => (
            <input
              id={id}
              className="wts-input"
              type="number"
              min={0}
              step={0.5}
              value={target}
              onChange={(event) => {
                setTarget(event.target.value);
                const hours = Number(event.target.value);
                if (event.target.value.trim() !== '' && Number.isFinite(hours)) setDailyTarget(hours);
              }}
            />
          )}
        </Field>
        <Field label="Default Task Label/ID" hint="Default label used for generic untracked time handling. Can be a Jira ID.">
          {(id) => (
            <input
              id={id}
              className="wts-input"
              type="text"
              placeholder="Default"
              value={config.defaultTaskId ?? ''}
              onChange={(event) => setDefaultTask(event.target.value)}
            />
          )}
        </Field>
        <Field label="Holiday Task Label/ID" hint="Task used when setting a day as holiday.">
          {(id) => (
            <input
              id={id}
              className="wts-input"
              type="text"
              placeholder="Holiday"
              value={config.holidayTaskId ?? ''}
              onChange={(event) => setHolidayTask(event.target.value)}
            />
          )}
        </Field>
      </div>
    </section>
  );
}

function JiraSection() {
  const setJiraConfig = useWorkToolsStore((s) => s.setJiraConfig);
  const [email, setEmail] = useState(() => useWorkToolsStore.getState().jiraEmail ?? '');
  const [token, setToken] = useState(() => useWorkToolsStore.getState().jiraToken ?? '');
  const [showToken, setShowToken] = useState(false);
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const save = () => {
    setJiraConfig(email, token);
    setSaved(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setSaved(false), SAVED_NOTICE_MS);
  };

  return (
    <section className="wts-section" aria-labelledby="wts-jira">
      <h3 id="wts-jira">Jira Integration</h3>
      <p className="wts-lead">Configure credentials to fetch rich issue data (summary, status, assignee) from private projects.</p>
      <div className="wts-grid">
        <Field label="Atlassian Email">
          {(id) => (
            <input
              id={id}
              className="wts-input"
              // A plain text field: an e-mail field would trim what the user typed.
              type="text"
              inputMode="email"
              spellCheck={false}
              autoComplete="off"
              placeholder={JIRA_EMAIL_PLACEHOLDER}
              value={email}
              onChange={(event) => setEmail(event.target.value)}
            />
          )}
        </Field>
        <Field
          label="API Token"
          hint={
            <>
              Stored in an encrypted local file. Create one at{' '}
              <a href={JIRA_TOKEN_PAGE} target="_blank" rel="noreferrer noopener">
                id.atlassian.com
              </a>
            </>
          }
        >
          {(id) => (
            <div className="wts-secret">
              <input
                id={id}
                className="wts-input"
                type={showToken ? 'text' : 'password'}
                autoComplete="off"
                spellCheck={false}
                placeholder={JIRA_TOKEN_PLACEHOLDER}
                value={token}
                onChange={(event) => setToken(event.target.value)}
              />
              <button
                type="button"
                className="wts-reveal"
                aria-label={showToken ? 'Hide token' : 'Show token'}
                aria-pressed={showToken}
                onClick={() => setShowToken((was) => !was)}
              >
                {showToken ? <EyeOff size={16} aria-hidden /> : <Eye size={16} aria-hidden />}
              </button>
            </div>
          )}
        </Field>
      </div>
      <div className="wts-actions">
        <button type="button" className="oxle-button oxle-button-primary" onClick={save}>
          <Save size={16} aria-hidden /> Save Credentials
        </button>
        {saved && (
          <span className="wts-saved" role="status">
            Saved securely.
          </span>
        )}
      </div>
    </section>
  );
}

export function WorkToolsSettings() {
  const { projectStatuses: ProjectStatuses, notes: NotesSettings, teams: TeamsSettings } = toolSettingsSections;
  return (
    <div className="worktools-settings">
      {ProjectStatuses && <ProjectStatuses />}
      {NotesSettings && <NotesSettings />}
      <TimeTrackerSection />
      <JiraSection />
      {TeamsSettings && (
        <>
          <hr className="wts-separator" />
          <TeamsSettings />
        </>
      )}
    </div>
  );
}
