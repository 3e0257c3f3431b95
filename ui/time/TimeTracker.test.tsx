import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { onTestFinished, vi } from 'vitest';
import { flushAllSaves } from '../persistence/saveQueue';
import { useSettingsStore } from '../persistence/settingsStore';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { timeEntry as entry } from '../test/records';
import { resetRecentActivityForTests, useRecentActivityStore } from '../worktools/recentActivityStore';
import { guidesDone, openTools } from '../worktools/testTools';
import type { TimeLog } from '../worktools/timeLog';
import { WorkToolsSettings } from '../worktools/WorkToolsSettings';
import { useWorkToolsStore, type LinkRecord } from '../worktools/workToolsStore';
import { DEFAULT_SESSION } from './pomodoro';
import { resetPomodoroForTests, usePomodoroStore } from './pomodoroStore';

let shell: ShellHost;
const MIN = 60_000;
const store = () => useWorkToolsStore.getState();


async function start({ path = '/worktools/time', logs = [] as TimeLog[], activeId = null as string | null, links = [] as LinkRecord[], guideDone = true } = {}) {
  shell = setUpShellHost();
  resetRecentActivityForTests();
  resetPomodoroForTests();
  await useSettingsStore.getState().initialize();
  useWorkToolsStore.setState({
    isInitialized: true,
    timeLogs: logs,
    activeTimeLogId: activeId,
    links,
    uiPreferences: guidesDone(guideDone ? ['Time Tracker'] : []),
  });
  const router = await openTools(path, shell.host);
  await screen.findByRole('group', { name: 'Time Tracker views' });
  return router;
}

beforeEach(() => {
  useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
});

afterEach(() => {
  vi.useRealTimers();
});

// Only the clock is faked (and stands still), so that a test never straddles a midnight.
function atNoon(day = new Date()) {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(day.getFullYear(), day.getMonth(), day.getDate(), 12, 0));
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const running = () => store().timeLogs.find((e) => e.id === store().activeTimeLogId && e.endTime === null);

describe('Day Progress', () => {
  it('starts "Focus Time" from an empty form, adjusts, pauses with the total, resumes without counting the pause and stops', async () => {
    atNoon();
    await start({ guideDone: false, logs: [entry('a', 'Email', Date.now() - 60 * MIN, Date.now() - 30 * MIN)] });
    expect(screen.getByRole('region', { name: 'Time Tracker getting started' })).toBeTruthy();
    fireEvent.submit(screen.getByLabelText('Work log label').closest('form')!);
    expect(running()).toMatchObject({ label: 'Focus Time', tag: 'common', color: '#00C7E6' });
    expect(store().uiPreferences.completedToolGuides).toEqual(['Time Tracker']);

    const started = running()!.startTime;
    fireEvent.click(await screen.findByRole('button', { name: '+10m' }));
    expect(running()!.startTime).toBe(started - 10 * MIN);
    fireEvent.click(button('-10m'));
    fireEvent.click(button('-10m'));
    expect(running()!.startTime).toBeLessThanOrEqual(Date.now());
    fireEvent.click(button('+10m'));
    fireEvent.click(button('Pause'));
    expect(store().activeTimeLogId).toBeNull();
    expect(screen.getByText('(Total: 00:10:00)')).toBeTruthy();
    fireEvent.click(button('-10m'));
    expect(screen.getByLabelText('Elapsed time').textContent).toMatch(/^00:00:00/);

    fireEvent.click(button('Resume'));
    const resumed = running()!;
    expect(resumed.label).toBe('Focus Time');
    expect(resumed.startTime).toBe(Date.now());
    fireEvent.click(button('Stop'));
    expect(store().activeTimeLogId).toBeNull();
    expect(screen.getByLabelText('Work log label')).toBeTruthy();

    await act(async () => {
      await flushAllSaves();
    });
    const saved = JSON.parse(shell.storage.documents.get('time/time.json')!.content);
    expect(saved).toMatchObject({ schemaVersion: 2, activeTimeLogId: null });
  });

  it('keeps a removed Quick Start shortcut hidden in the saved preferences and says when the search matches none', async () => {
    const router = await start({ logs: [entry('a', 'Review', 1, 2)] });
    const list = screen.getByRole('region', { name: 'Quick Start' });
    expect(within(list).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Meeting', 'Email', 'Development', 'Design', 'Review']);
    fireEvent.click(within(list).getByRole('button', { name: 'Remove Email from Quick Start' }));
    await act(async () => {
      await flushAllSaves();
    });
    expect(JSON.parse(shell.storage.stores.get('worktools_config.json')!.text).uiPreferences.timeTrackerHiddenShortcuts).toEqual(['Email']);
    expect(within(list).queryByText('Email')).toBeNull();

    fireEvent.click(within(list).getByRole('button', { name: 'Start Review' }));
    expect(running()).toMatchObject({ label: 'Review', tag: 'common', color: '#0078D4' });
    fireEvent.click(button('Stop'));
    await act(() => router.navigate('/worktools/time?q=zzz'));
    expect(screen.getByText('No matching Quick Start shortcuts')).toBeTruthy();
  });

  it('offers links with their folder as suggestions and starts a chosen one as a Jira entry', async () => {
    await start({
      links: [
        { id: 'f', title: 'Sprint 4', url: '', description: '', isFolder: true },
        { id: 'l', title: 'OX-7', url: 'https://jira/OX-7', description: 'Fix login', isFolder: false, parentId: 'f' },
      ],
    });
    const field = screen.getByLabelText('Work log label');
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: 'login' } });
    const suggestion = within(screen.getByRole('list', { name: 'Suggestions' })).getByRole('button');
    expect(suggestion.textContent).toBe('JIRAOX-7Sprint 4Fix login');
    fireEvent.click(suggestion);
    expect(running()).toMatchObject({ label: 'OX-7: Fix login', tag: 'jira', linkedId: 'OX-7' });
  });

  it('adds holiday hours to a day with time only after asking', async () => {
    atNoon(new Date(2026, 4, 12));
    await start({ logs: [entry('a', 'Email', new Date(2026, 4, 12, 8, 0).getTime(), new Date(2026, 4, 12, 8, 30).getTime())] });
    fireEvent.click(screen.getByRole('button', { name: /Oxle menu/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Set as holiday' }));
    const dialog = screen.getByRole('dialog', { name: 'Add holiday hours' });
    expect(within(dialog).getByText('This day already has time entries. Add holiday hours anyway?')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add Holiday' }));
    const holiday = store().timeLogs[1];
    expect([holiday.label, holiday.color, new Date(holiday.startTime).getHours(), new Date(holiday.endTime!).getHours()]).toEqual(['Holiday', '#FFD700', 9, 17]);
  });
});

describe('Timeline', () => {
  it('opens on the date of the requested entry, marks it, records a press and edits ended entries', async () => {
    atNoon();
    const yesterday = new Date();
    yesterday.setDate(yesterday.getDate() - 1);
    yesterday.setHours(10, 0, 0, 0);
    const t = yesterday.getTime();
    const scrolled = vi.fn();
    // jsdom does not scroll; the page calls it only where it exists.
    Object.defineProperty(Element.prototype, 'scrollIntoView', { value: scrolled, configurable: true, writable: true });
    onTestFinished(() => {
      delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView;
    });
    await start({
      path: '/worktools/time?item=b',
      logs: [entry('a', 'Planning', t, t + 4 * MIN), entry('b', 'OX-1: Login', t + 60 * MIN, t + 90 * MIN, { tag: 'jira', continuedFromPreviousDay: true }), entry('c', 'Today', Date.now(), null)],
      activeId: 'c',
    });
    const timeline = screen.getByRole('list', { name: 'Timeline' });
    const rows = within(timeline).getAllByRole('listitem');
    expect(rows.map((r) => within(r).getByText(/Planning|OX-1/).textContent)).toEqual(['OX-1: LoginJIRA', 'Planning']);
    expect(rows[0].classList.contains('activity-target')).toBe(true);
    expect(scrolled).toHaveBeenCalled();
    expect(within(rows[0]).getByText('Continued from yesterday')).toBeTruthy();
    expect(within(rows[0]).getByText('00:30:00')).toBeTruthy();

    fireEvent.click(within(rows[0]).getByText('OX-1: Login'));
    expect(useRecentActivityStore.getState().entries[0]).toMatchObject({ kind: 'time', id: 'b', title: 'OX-1: Login', action: 'viewed' });

    // "-" on an entry of 4 minutes leaves it at zero length.
    fireEvent.click(within(rows[1]).getByTitle('-10m'));
    expect(store().timeLogs[0]).toMatchObject({ startTime: t + 4 * MIN, endTime: t + 4 * MIN });
    fireEvent.click(within(rows[1]).getByTitle('+10m'));
    expect(store().timeLogs[0].startTime).toBe(t - 6 * MIN);
    fireEvent.click(within(rows[1]).getByRole('button', { name: 'Delete Planning' }));
    expect(store().timeLogs.map((e) => e.id)).toEqual(['b', 'c']);

    // Resuming yesterday's entry runs it for its 30 minutes up to now; today's total includes them.
    fireEvent.click(within(rows[0]).getByRole('button', { name: 'Resume' }));
    expect(store().activeTimeLogId).toBe('b');
    expect(running()!.startTime).toBe(Date.now() - 30 * MIN);
    expect(running()).not.toHaveProperty('continuedFromPreviousDay');
    fireEvent.click(button('Next day'));
    expect(screen.getByText('TODAY')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Day Progress' }));
    await waitFor(() => expect(screen.getByLabelText('Total logged time').textContent).toBe('00:30:00'));
  });

  it.each([
    ['', 'No work logged today.'],
    ['?q=nothing', 'No matching entries on this date'],
  ])('says so when the day has no entries (%s)', async (query, text) => {
    await start({ path: `/worktools/time${query}` });
    fireEvent.click(screen.getByRole('button', { name: 'Timeline' }));
    expect(screen.getByText(text)).toBeTruthy();
    fireEvent.click(button('Previous day'));
    if (query === '') expect(screen.getByText('No work logged on this date.')).toBeTruthy();
  });
});

describe('Pomodoro', () => {
  it('runs a focus phase through pause, completion and the next phase', async () => {
    await start();
    fireEvent.click(screen.getByRole('button', { name: 'Pomodoro' }));
    await screen.findByRole('timer', { name: 'Time remaining' });
    expect(screen.getByRole('timer').textContent).toBe('25:00');
    expect(screen.getByText('Focus sessions stay separate from your work log.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Next day' })).toBeNull();

    fireEvent.click(button('Start'));
    expect(screen.getByText('Focus · Running')).toBeTruthy();
    expect(button('Short break').hasAttribute('disabled')).toBe(true);
    fireEvent.click(button('Pause'));
    expect(screen.getByText('Focus · Paused')).toBeTruthy();
    fireEvent.click(button('Resume'));

    // The phase ends: the frame's tick completes it.
    act(() => usePomodoroStore.getState().tick(Date.now() + 26 * MIN));
    expect(screen.getByText('Focus · Complete')).toBeTruthy();
    expect(screen.getByRole('progressbar', { name: 'Focus elapsed' }).getAttribute('aria-valuenow')).toBe('100');
    fireEvent.click(button('Start short break'));
    expect(usePomodoroStore.getState().session).toMatchObject({ phase: 'short-break', status: 'running', completed: 1 });
    expect(screen.getByText('Short breaks stay separate from your work log.')).toBeTruthy();
    fireEvent.click(button('Reset'));
    expect(screen.getByRole('timer').textContent).toBe('05:00');
  });

  it('shows a failed load with Retry, which restores the stored session', async () => {
    shell = setUpShellHost();
    resetPomodoroForTests();
    shell.host.fail('workspace_read', 'Permission denied (13)');
    const { PomodoroCard } = await import('./PomodoroCard');
    render(<PomodoroCard />);
    expect(await screen.findByText('Focus timer could not be restored. Retry before starting a new session.')).toBeTruthy();
    shell.storage.documents.set('time/pomodoro.json', { content: JSON.stringify({ ...DEFAULT_SESSION, status: 'paused', remainingMs: 61_000 }) });
    fireEvent.click(button('Retry'));
    expect(await screen.findByRole('timer')).toBeTruthy();
    expect(screen.getByRole('timer').textContent).toBe('01:01');
  });
});

describe('settings', () => {
  it('puts an invalid length back on leaving the field and configures valid ones; disabled while running', async () => {
    shell = setUpShellHost();
    resetPomodoroForTests();
    shell.storage.stores.set('worktools_config.json', { text: JSON.stringify({ timeTrackerConfig: { dailyTargetHours: 'x' } }) });
    await useWorkToolsStore.getState().initialize();
    render(<WorkToolsSettings />);
    expect((screen.getByLabelText('Daily Target (Hours)') as HTMLInputElement).value).toBe('8');
    const focus = (await screen.findByLabelText('Focus minutes')) as HTMLInputElement;
    await waitFor(() => expect(focus.closest('fieldset')!.disabled).toBe(false));

    fireEvent.change(focus, { target: { value: '181' } });
    fireEvent.blur(focus);
    expect(focus.value).toBe('25');
    fireEvent.change(screen.getByLabelText('Long break minutes'), { target: { value: '20' } });
    fireEvent.blur(screen.getByLabelText('Long break minutes'));
    expect(usePomodoroStore.getState().session).toMatchObject({ focusMinutes: 25, shortBreakMinutes: 5, longBreakMinutes: 20 });

    act(() => usePomodoroStore.getState().start());
    expect(focus.closest('fieldset')!.disabled).toBe(true);
  });
});
