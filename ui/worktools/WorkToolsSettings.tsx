// The Tools section of the settings page. The time tracker's configuration and the Jira
// credentials live here; the other tools supply their sections through `toolSettingsSections`.

import { useState } from 'react';
import { Field, SaveRow, SecretInput, SettingsSection, TextField, useSavedNotice } from '../shell/SettingsFields';
import { toolSettingsSections } from './settingsSections';
import { useWorkToolsStore } from './workToolsStore';

// Addresses shown in the Jira section.
export const JIRA_EMAIL_PLACEHOLDER = 'name@company.com';
export const JIRA_TOKEN_PLACEHOLDER = 'ATATT3xFfGF0…';
export const JIRA_TOKEN_PAGE = 'https://id.atlassian.com/manage-profile/security/api-tokens';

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
    <SettingsSection title="Time Tracker">
      {Pomodoro && <Pomodoro />}
      <div className="settings-grid">
        <TextField
          label="Daily Target (Hours)"
          type="number"
          min={0}
          step={0.5}
          value={target}
          onChange={(text) => {
            setTarget(text);
            const hours = Number(text);
            if (text.trim() !== '' && Number.isFinite(hours)) setDailyTarget(hours);
          }}
        />
        <TextField
          label="Default Task Label/ID"
          hint="Default label used for generic untracked time handling. Can be a Jira ID."
          placeholder="Default"
          value={config.defaultTaskId ?? ''}
          onChange={setDefaultTask}
        />
        <TextField
          label="Holiday Task Label/ID"
          hint="Task used when setting a day as holiday."
          placeholder="Holiday"
          value={config.holidayTaskId ?? ''}
          onChange={setHolidayTask}
        />
      </div>
    </SettingsSection>
  );
}

function JiraSection() {
  const setJiraConfig = useWorkToolsStore((s) => s.setJiraConfig);
  const [email, setEmail] = useState(() => useWorkToolsStore.getState().jiraEmail ?? '');
  const [token, setToken] = useState(() => useWorkToolsStore.getState().jiraToken ?? '');
  const { saved, showSaved } = useSavedNotice();

  const save = () => {
    setJiraConfig(email, token);
    showSaved();
  };

  return (
    <SettingsSection
      title="Jira Integration"
      lead="Configure credentials to fetch rich issue data (summary, status, assignee) from private projects."
    >
      <div className="settings-grid">
        <TextField
          label="Atlassian Email"
          // A plain text field: an e-mail field would trim what the user typed.
          inputMode="email"
          spellCheck={false}
          autoComplete="off"
          placeholder={JIRA_EMAIL_PLACEHOLDER}
          value={email}
          onChange={setEmail}
        />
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
          {(id) => <SecretInput id={id} secretName="token" placeholder={JIRA_TOKEN_PLACEHOLDER} value={token} onChange={setToken} />}
        </Field>
      </div>
      <SaveRow label="Save Credentials" saved={saved} onSave={save} />
    </SettingsSection>
  );
}

export function WorkToolsSettings() {
  const { projectStatuses: ProjectStatuses, notes: NotesSettings, teams: TeamsSettings } = toolSettingsSections;
  return (
    <div className="settings-stack worktools-settings">
      {ProjectStatuses && <ProjectStatuses />}
      {NotesSettings && <NotesSettings />}
      <TimeTrackerSection />
      <JiraSection />
      {TeamsSettings && (
        <>
          <hr className="settings-separator" />
          <TeamsSettings />
        </>
      )}
    </div>
  );
}
