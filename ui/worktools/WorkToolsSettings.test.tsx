import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { vi } from 'vitest';
import { flushAllSaves } from '../persistence/saveQueue';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { toolSettingsSections } from './settingsSections';
import { Dropdown } from '../shell/SettingsFields';
import { WorkToolsSettings } from './WorkToolsSettings';
import { useWorkToolsStore } from './workToolsStore';

let shell: ShellHost;

beforeEach(async () => {
  shell = setUpShellHost();
  useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
  shell.storage.stores.set('worktools_secrets.json', {
    text: shell.storage.protect(JSON.stringify({ jiraEmail: 'me@example.com', jiraToken: 'tok' })),
  });
  await useWorkToolsStore.getState().initialize();
});

afterEach(() => vi.useRealTimers());

it('starts from the stored credentials, saves both fields exactly as typed and says so for 2 seconds', async () => {
  render(<WorkToolsSettings />);
  const email = screen.getByLabelText('Atlassian Email') as HTMLInputElement;
  const token = screen.getByLabelText('API Token') as HTMLInputElement;
  expect([email.value, token.value, token.type]).toEqual(['me@example.com', 'tok', 'password']);
  fireEvent.click(screen.getByRole('button', { name: 'Show token' }));
  expect(token.type).toBe('text');

  vi.useFakeTimers();
  fireEvent.change(email, { target: { value: ' me@example.com ' } });
  fireEvent.change(token, { target: { value: ' ATATT x ' } });
  fireEvent.click(screen.getByRole('button', { name: 'Save Credentials' }));
  expect(screen.getByText('Saved securely.')).toBeTruthy();
  await act(async () => {
    await flushAllSaves();
  });
  expect(JSON.parse(shell.storage.unprotected('worktools_secrets.json'))).toEqual({ jiraEmail: ' me@example.com ', jiraToken: ' ATATT x ' });
  act(() => vi.advanceTimersByTime(2000));
  expect(screen.queryByText('Saved securely.')).toBeNull();
});

it('edits the time tracker configuration, showing 8 hours by default', async () => {
  render(<WorkToolsSettings />);
  const target = screen.getByLabelText('Daily Target (Hours)') as HTMLInputElement;
  expect(target.value).toBe('8');
  fireEvent.change(target, { target: { value: '7.5' } });
  fireEvent.change(screen.getByLabelText('Holiday Task Label/ID'), { target: { value: 'HR-1' } });
  await flushAllSaves();
  expect(JSON.parse(shell.storage.stores.get('worktools_config.json')!.text).timeTrackerConfig).toEqual({
    dailyTargetHours: 7.5,
    holidayTaskId: 'HR-1',
  });
});

it('drop-down shows the chosen label or the raw value, reports a choice and closes on a press outside', () => {
  const onChange = vi.fn();
  function Harness() {
    const [value, setValue] = useState('x');
    return (
      <Dropdown
        label="Status"
        value={value}
        options={[{ value: 'a', label: 'Alpha' }, { value: 'b', label: 'Beta' }]}
        onChange={(v) => {
          onChange(v);
          setValue(v);
        }}
      />
    );
  }
  render(<Harness />);
  expect(screen.getByRole('button', { name: 'Status: x' })).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Status: x' }));
  fireEvent.click(screen.getByRole('option', { name: 'Beta' }));
  expect(onChange).toHaveBeenCalledWith('b');
  expect(screen.queryByRole('listbox')).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Status: Beta' }));
  fireEvent.mouseDown(document.body);
  expect(screen.queryByRole('listbox')).toBeNull();
});

it('shows the sections other tools supply, in the panel order, and only those', () => {
  const projectStatuses = toolSettingsSections.projectStatuses;
  toolSettingsSections.projectStatuses = () => <p>Project statuses section</p>;
  toolSettingsSections.notes = () => <p>Notes section</p>;
  toolSettingsSections.teams = () => <p>Teams section</p>;
  try {
    const { container } = render(<WorkToolsSettings />);
    const order = Array.from(container.querySelectorAll('p, h3, hr')).map((el) => (el.tagName === 'HR' ? '---' : el.textContent));
    expect(order.filter((t) => !t?.startsWith('Configure'))).toEqual([
      'Project statuses section',
      'Notes section',
      'Time Tracker',
      'Jira Integration',
      '---',
      'Teams section',
    ]);
  } finally {
    toolSettingsSections.projectStatuses = projectStatuses;
    delete toolSettingsSections.notes;
    delete toolSettingsSections.teams;
  }
});
