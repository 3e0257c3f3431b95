import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { vi } from 'vitest';
import { flushAllSaves } from '../persistence/saveQueue';
import { useSettingsStore } from '../persistence/settingsStore';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { DEFAULT_SESSION } from '../time/pomodoro';
import { resetPomodoroForTests, usePomodoroStore } from '../time/pomodoroStore';
import { resetRecentActivityForTests, useRecentActivityStore, type RecentActivityEntry } from '../worktools/recentActivityStore';
import { openTools } from '../worktools/testTools';
import type { TimeLog } from '../worktools/timeLog';
import { useWorkToolsStore, type TodoItem } from '../worktools/workToolsStore';
import { useProjectsStore, type ProjectsState } from '../projects/projectsStore';
import { DEFAULT_STATUS_DEFINITIONS, type Project } from '../projects/statusRules';
import type { TeamMember, TimeOffRecord } from '../teams/teamsModel';
import { useTeamsStore, type TeamsState } from '../teams/teamsStore';
import { DEFAULT_WIDGET_ORDER, useDashboardStore, type DashboardData } from './dashboardStore';

let shell: ShellHost;
const dashboard = () => useDashboardStore.getState();
const storedDashboard = () => JSON.parse(shell.storage.documents.get('dashboard/dashboard.json')!.content);
const frameLabels = () => screen.queryAllByRole('region').map((r) => r.getAttribute('aria-label'));

interface StartOptions {
  path?: string;
  layout?: Partial<DashboardData>;
  activity?: RecentActivityEntry[];
  todos?: TodoItem[];
  logs?: TimeLog[];
  activeId?: string | null;
  team?: Partial<TeamsState>;
  projects?: Partial<ProjectsState>;
}

async function start({ path = '/worktools', layout = {}, activity = [], todos = [], logs = [], activeId = null, team = {}, projects = {} }: StartOptions = {}) {
  shell = setUpShellHost();
  resetRecentActivityForTests();
  resetPomodoroForTests();
  useDashboardStore.setState(useDashboardStore.getInitialState(), true);
  shell.storage.documents.set('dashboard/recent-activity.json', { content: JSON.stringify(activity) });
  await useSettingsStore.getState().initialize();
  useWorkToolsStore.setState({ isInitialized: true, todos, timeLogs: logs, activeTimeLogId: activeId });
  useDashboardStore.setState(layout);
  useTeamsStore.setState(team);
  useProjectsStore.setState(projects);
  const router = await openTools(path, shell.host);
  await screen.findByRole('region', { name: 'World clock' }).catch(() => screen.findByText(/No (matching )?widgets/));
  return router;
}

// jsdom has no DragEvent; as a mouse event it carries the pointer position that the drop uses.
if (!('DragEvent' in window)) Object.assign(window, { DragEvent: class DragEvent extends MouseEvent {} });

beforeEach(() => {
  useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
  useTeamsStore.setState(useTeamsStore.getInitialState(), true);
  useProjectsStore.setState(useProjectsStore.getInitialState(), true);
});
afterEach(() => vi.useRealTimers());

function openMenu() {
  fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
  return screen.getByRole('dialog', { name: 'Oxle menu' });
}

describe('layout', () => {
  it('shows the widgets in order, hides them from the menu and says why none is shown', async () => {
    const router = await start({ layout: { widgetOrder: ['clock', ...DEFAULT_WIDGET_ORDER.filter((id) => id !== 'clock')] } });
    expect(frameLabels()).toEqual(['World clock', 'Continue', 'Time Tracker', 'My team', 'Active projects', "Who's out", 'Birthdays']);

    const menu = openMenu();
    const group = within(menu).getByRole('group', { name: 'Visible widgets' });
    expect(within(group).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'Continue',
      'Time Tracker',
      'My team',
      "Who's out",
      'Birthdays',
      'World clock',
      'Active projects',
    ]);
    fireEvent.click(within(group).getByRole('button', { name: 'Time Tracker', pressed: true }));
    // A toggle keeps the menu open.
    expect(within(group).getByRole('button', { name: 'Time Tracker', pressed: false })).toBeTruthy();
    expect(frameLabels()).not.toContain('Time Tracker');
    await flushAllSaves();
    expect(storedDashboard().visibleWidgets.time).toBe(false);

    for (const label of ['Continue', 'My team', "Who's out", 'Birthdays', 'World clock', 'Active projects']) {
      fireEvent.click(within(group).getByRole('button', { name: label }));
    }
    expect(screen.getByText('No widgets visible')).toBeTruthy();
    expect(screen.getByText('Choose widgets in the Dashboard menu.')).toBeTruthy();

    fireEvent.click(within(group).getByRole('button', { name: 'World clock' }));
    fireEvent.click(within(group).getByRole('button', { name: 'Continue' }));
    await act(() => router.navigate('/worktools?q=world'));
    expect(frameLabels()).toEqual(['World clock']);
    await act(() => router.navigate('/worktools/dashboard?q=nothing'));
    expect(screen.getByText('No matching widgets')).toBeTruthy();
  });

  it('sizes and moves widgets among the shown ones while arranging, and announces each move', async () => {
    await start({ layout: { visibleWidgets: { ...useDashboardStore.getInitialState().visibleWidgets, time: false } } });
    expect(screen.queryByRole('group', { name: 'Continue size' })).toBeNull();
    fireEvent.click(within(openMenu()).getByRole('button', { name: 'Arrange widgets' }));
    // A plain action closes the menu.
    expect(screen.queryByRole('dialog', { name: 'Oxle menu' })).toBeNull();

    const continueFrame = screen.getByRole('region', { name: 'Continue' });
    expect(continueFrame.className).toContain('size-2');
    const sizes = within(continueFrame).getByRole('group', { name: 'Continue size' });
    expect(within(sizes).getByRole('button', { name: 'M', pressed: true }).title).toBe('Medium');
    fireEvent.click(within(sizes).getByRole('button', { name: 'L' }));
    expect(continueFrame.className).toContain('size-3');
    expect(dashboard().widgetSizes).toEqual({ continue: 3 });

    expect((screen.getByRole('button', { name: 'Move Continue earlier' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Move World clock later' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Move Continue later' }));
    // Past the hidden Time Tracker and the next shown widget, My team.
    expect(dashboard().widgetOrder).toEqual(['time', 'composition', 'continue', 'projects', 'out', 'birthdays', 'clock']);
    expect(screen.getByRole('status').textContent).toBe('Continue moved later.');

    const handle = screen.getByRole('button', { name: 'Drag World clock. Arrow keys also change its position.' });
    expect(handle.title).toBe('Drag to move · arrow keys to reorder');
    fireEvent.keyDown(handle, { key: 'ArrowUp' });
    fireEvent.keyDown(handle, { key: 'ArrowLeft' });
    expect(dashboard().widgetOrder.slice(-3)).toEqual(['clock', 'out', 'birthdays']);
    expect(screen.getByRole('status').textContent).toBe('World clock moved earlier.');
    fireEvent.keyDown(handle, { key: 'ArrowDown' });
    expect(dashboard().widgetOrder.slice(-3)).toEqual(['out', 'clock', 'birthdays']);

    await flushAllSaves();
    expect(storedDashboard().widgetOrder).toEqual(dashboard().widgetOrder);
    expect(storedDashboard().widgetSizes).toEqual({ continue: 3 });

    fireEvent.click(within(openMenu()).getByRole('button', { name: 'Finish arranging widgets' }));
    expect(screen.queryByRole('button', { name: 'Move Continue later' })).toBeNull();
  });

  it('drops a dragged widget before or after the one under the pointer', async () => {
    await start();
    fireEvent.click(within(openMenu()).getByRole('button', { name: 'Arrange widgets' }));
    const data = new Map<string, string>();
    const dataTransfer = {
      types: [] as string[],
      setData(type: string, value: string) {
        data.set(type, value);
        this.types.push(type);
      },
      getData: (type: string) => data.get(type) ?? '',
      effectAllowed: 'none',
      dropEffect: 'none',
    };
    const target = screen.getByRole('region', { name: 'Active projects' });
    target.getBoundingClientRect = () => ({ top: 100, height: 200, bottom: 300, left: 0, right: 100, width: 100, x: 0, y: 100, toJSON: () => ({}) });

    fireEvent.dragStart(screen.getByRole('button', { name: /^Drag World clock/ }), { dataTransfer });
    expect(data.get('application/oxle-widget')).toBe('clock');
    expect(dataTransfer.effectAllowed).toBe('move');
    fireEvent.dragOver(target, { dataTransfer, clientY: 150 });
    expect(within(target).getByText('Drop before')).toBeTruthy();
    fireEvent.dragOver(target, { dataTransfer, clientY: 250 });
    expect(within(target).getByText('Drop after')).toBeTruthy();
    fireEvent.drop(target, { dataTransfer, clientY: 250 });
    expect(dashboard().widgetOrder).toEqual(['continue', 'time', 'composition', 'projects', 'clock', 'out', 'birthdays']);
    expect(screen.getByRole('status').textContent).toBe('Widget order updated.');
    expect(within(target).queryByText(/^Drop /)).toBeNull();

    fireEvent.dragStart(screen.getByRole('button', { name: /^Drag Birthdays/ }), { dataTransfer });
    fireEvent.drop(target, { dataTransfer, clientY: 110 });
    expect(dashboard().widgetOrder).toEqual(['continue', 'time', 'composition', 'birthdays', 'projects', 'clock', 'out']);
  });
});

const activity = (kind: RecentActivityEntry['kind'], id: string, at: number, title = `Stored ${id}`): RecentActivityEntry => ({
  kind,
  id,
  title,
  at,
  action: 'viewed',
});
const todo = (id: string, over: Partial<TodoItem> = {}): TodoItem => ({ id, text: `Task ${id}`, completed: false, progress: 0, createdAt: 1, priority: 'medium', ...over });

describe('Continue', () => {
  it('lists existing objects by their current title, four at first, and opens one where it lives', async () => {
    const entries = [
      activity('todo', 't1', 60, 'Old title'),
      activity('todo', 'gone', 50),
      activity('note', 'notes/plan.md', 40, 'plan'),
      activity('todo', 't2', 30),
      activity('todo', 't3', 20),
      activity('todo', 't4', 10),
    ];
    const router = await start({ activity: entries, todos: [todo('t1', { text: 'Renamed', progress: 40 }), todo('t2', { completed: true, progress: 100 }), todo('t3'), todo('t4')] });
    const widget = screen.getByRole('region', { name: 'Continue' });
    const titles = () => within(widget).getAllByRole('listitem').map((li) => li.querySelector('.dash-continue-title')!.textContent);
    await waitFor(() => expect(titles()).toEqual(['Renamed', 'plan', 'Task t2', 'Task t3']));
    const first = within(widget).getAllByRole('listitem')[0];
    expect(first.textContent).toContain('To Do · Viewed');
    expect(first.textContent).toContain('40%');
    expect(within(widget).getAllByRole('listitem')[2].textContent).toContain('Done');

    fireEvent.click(within(widget).getByRole('button', { name: 'View recent activity' }));
    expect(titles()).toEqual(['Renamed', 'plan', 'Task t2', 'Task t3', 'Task t4']);
    fireEvent.click(within(widget).getByRole('button', { name: 'Show less' }));
    expect(titles()).toHaveLength(4);

    fireEvent.click(within(widget).getByText('Task t3'));
    expect(router.state.location.pathname + router.state.location.search).toBe('/worktools/todo?item=t3');
    expect(useRecentActivityStore.getState().entries[0]).toMatchObject({ kind: 'todo', id: 't3', title: 'Task t3', action: 'viewed' });
  });

  it('removes a note that can no longer be read, and opens one that can', async () => {
    const router = await start({ activity: [activity('note', 'notes/gone.md', 20, 'gone'), activity('note', 'notes/kept.md', 10, 'kept')] });
    shell.host.on('notes_read', ({ relativePath }) => {
      if (relativePath === 'notes/gone.md') throw 'NOTE_NOT_FOUND: The note does not exist.';
      return '# Kept';
    });
    const widget = screen.getByRole('region', { name: 'Continue' });
    fireEvent.click(await within(widget).findByText('gone'));
    expect(await within(widget).findByText('This note is no longer available.')).toBeTruthy();
    expect(useRecentActivityStore.getState().entries.map((e) => e.id)).toEqual(['notes/kept.md']);
    expect(router.state.location.pathname).toBe('/worktools');

    fireEvent.click(within(widget).getByText('kept'));
    await waitFor(() => expect(router.state.location.pathname).toBe('/worktools/notes'));
    expect(useWorkToolsStore.getState().requestedNotePath).toBe('notes/kept.md');
  });

  it('clears the history after asking', async () => {
    await start({ activity: [activity('todo', 't1', 1)], todos: [todo('t1')] });
    const widget = screen.getByRole('region', { name: 'Continue' });
    await within(widget).findByText('Task t1');
    fireEvent.click(within(widget).getByRole('button', { name: 'Recent activity options' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Clear recent activity' }));
    const dialog = screen.getByRole('dialog', { name: 'Clear recent activity' });
    expect(within(dialog).getByText('Clear this local history? Your objects and files are kept.')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Clear' }));
    expect(useRecentActivityStore.getState().entries).toEqual([]);
    expect(within(widget).getByText('Open or edit a project, note, person, task or link to pick up here later.')).toBeTruthy();
    expect((within(widget).getByRole('button', { name: 'View recent activity' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('Time Tracker', () => {
  const HOUR = 3_600_000;

  it('shows and stops the running entry, with the time logged today', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const noon = new Date();
    noon.setHours(12, 0, 0, 0);
    vi.setSystemTime(noon);
    const now = noon.getTime();
    const logs: TimeLog[] = [
      { id: 'a', label: 'Review', color: '#0078D4', startTime: now - 3 * HOUR, endTime: now - 2 * HOUR, tag: 'common' },
      { id: 'b', label: 'Write', color: '#0078D4', startTime: now - HOUR - 61_000, endTime: null, tag: 'common' },
    ];
    await start({ logs, activeId: 'b' });
    const widget = screen.getByRole('region', { name: 'Time Tracker' });
    expect(within(widget).getByText('Tracking work')).toBeTruthy();
    expect(within(widget).getByText('01:01:01')).toBeTruthy();
    expect(within(widget).getByText('02:01:01 logged today · Pomodoro is separate from work logs.')).toBeTruthy();
    expect(within(widget).getByRole('button', { name: 'Open Time Tracker' })).toBeTruthy();
    const stop = within(widget).getByRole('button', { name: 'Stop tracking Write' });
    expect(stop.title).toBe('Stop work timer');
    fireEvent.click(stop);
    expect(useWorkToolsStore.getState().activeTimeLogId).toBeNull();
    expect(within(widget).getByText('No work timer running')).toBeTruthy();
    expect(within(widget).getByText('02:01:01 logged today')).toBeTruthy();
    expect(within(widget).getByRole('button', { name: 'Start tracking' })).toBeTruthy();
  });

  it('drives the Pomodoro, and in the compact size shows it only while a session is under way', async () => {
    await start({ layout: { widgetSizes: { time: 1 } } });
    const widget = screen.getByRole('region', { name: 'Time Tracker' });
    expect(within(widget).queryByRole('group', { name: 'Pomodoro' })).toBeNull();
    expect(within(widget).getByText('No work timer running')).toBeTruthy();

    await act(async () => usePomodoroStore.getState().initialize());
    await act(async () => usePomodoroStore.getState().start());
    const block = within(widget).getByRole('group', { name: 'Pomodoro' });
    expect(block.textContent).toContain('Focus · Running');
    expect(within(widget).queryByText('No work timer running')).toBeNull();
    expect(within(widget).queryByText('Pomodoro is separate from work logs.')).toBeNull();
    const pause = within(block).getByRole('button', { name: 'Pause Pomodoro' });
    fireEvent.click(pause);
    expect(usePomodoroStore.getState().session.status).toBe('paused');
    expect(within(block).getByRole('button', { name: 'Resume Pomodoro' }).title).toBe('Start or resume Pomodoro');

    act(() => usePomodoroStore.setState({ session: { ...DEFAULT_SESSION, status: 'complete', remainingMs: 0 } }));
    fireEvent.click(within(widget).getByRole('button', { name: 'Next Pomodoro phase' }));
    expect(usePomodoroStore.getState().session).toMatchObject({ phase: 'short-break', status: 'ready' });
    expect(within(widget).queryByRole('group', { name: 'Pomodoro' })).toBeNull();

    act(() => useDashboardStore.getState().setWidgetSize('time', 2));
    expect(within(widget).getByRole('group', { name: 'Pomodoro' }).textContent).toContain('Short break · Ready05:00');
    act(() => usePomodoroStore.setState({ ready: false, error: 'Focus timer could not be restored. Retry before starting a new session.' }));
    expect((within(widget).getByRole('button', { name: 'Start Pomodoro' }) as HTMLButtonElement).disabled).toBe(true);
    expect(within(widget).getByText('Open Time Tracker to restore Pomodoro.')).toBeTruthy();
  });
});

describe('World clock', () => {
  it('adds a city from the zone list, keeping a typed name, and shows the page where it lands', async () => {
    await start();
    const widget = screen.getByRole('region', { name: 'World clock' });
    expect(within(widget).getByText('New York')).toBeTruthy();
    expect(within(widget).getByText('1 / 2')).toBeTruthy();
    const add = within(widget).getByRole('button', { name: 'Add city' });
    fireEvent.click(add);
    const dialog = screen.getByRole('dialog', { name: 'Add a world clock' });
    const name = within(dialog).getByPlaceholderText('e.g. London');
    expect(document.activeElement).toBe(name);
    const submit = within(dialog).getByRole('button', { name: 'Add city' }) as HTMLButtonElement;
    expect(submit.disabled).toBe(true);

    const zone = within(dialog).getByRole('button', { name: /Choose a representative city/ });
    fireEvent.click(zone);
    let list = screen.getByRole('listbox', { name: 'Representative time zone cities' });
    expect(within(list).getAllByRole('option')).toHaveLength(33);
    expect(within(list).getAllByRole('option')[9].textContent).toMatch(/^UTC-3 · Buenos AiresAmerica\/Argentina\/Buenos Aires$/);
    fireEvent.click(within(list).getByRole('option', { name: /Kathmandu/ }));
    expect((name as HTMLInputElement).value).toBe('Kathmandu');
    expect(zone.textContent).toBe('Kathmandu (UTC+5:45)');

    fireEvent.change(name, { target: { value: '  Home office ' } });
    fireEvent.click(zone);
    list = screen.getByRole('listbox', { name: 'Representative time zone cities' });
    fireEvent.click(within(list).getByRole('option', { name: /Tokyo/ }));
    expect((name as HTMLInputElement).value).toBe('  Home office ');
    // Escape closes the open list first, then the dialog would close.
    fireEvent.click(zone);
    fireEvent.keyDown(name, { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Add a world clock' })).toBeTruthy();

    fireEvent.click(submit);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(dashboard().cities.at(-1)).toMatchObject({ name: 'Home office', timezone: 'Asia/Tokyo' });
    expect(within(widget).getByText('2 / 2')).toBeTruthy();
    expect(within(widget).getByText('Home office')).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(add));

    fireEvent.click(within(widget).getByRole('button', { name: 'Previous clocks' }));
    fireEvent.click(within(widget).getByRole('button', { name: 'Remove New York' }));
    expect(dashboard().cities.map((c) => c.name)).toEqual(['London', 'Tokyo', 'Home office']);
  });

  it('refuses a sixth city, cycles Tab inside the dialog and closes it on Escape', async () => {
    const five = ['A', 'B', 'C', 'D'].map((n) => ({ id: n, name: n, timezone: 'Etc/UTC' }));
    await start({ layout: { cities: five } });
    const widget = screen.getByRole('region', { name: 'World clock' });
    const add = within(widget).getByRole('button', { name: 'Add city' }) as HTMLButtonElement;
    fireEvent.click(add);
    const dialog = screen.getByRole('dialog', { name: 'Add a world clock' });
    const name = within(dialog).getByPlaceholderText('e.g. London');
    const cancel = within(dialog).getByRole('button', { name: 'Cancel' });
    fireEvent.keyDown(name, { key: 'Tab' });
    expect(document.activeElement?.textContent).toContain('Choose a representative city');
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    // "Add city" is disabled, so Tab goes round to the name.
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(cancel, { key: 'Tab' });
    expect(document.activeElement).toBe(name);
    fireEvent.keyDown(name, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(cancel, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(add);
    const again = screen.getByRole('dialog', { name: 'Add a world clock' });
    fireEvent.change(within(again).getByPlaceholderText('e.g. London'), { target: { value: 'Fifth' } });
    fireEvent.click(within(again).getByRole('button', { name: /Choose a representative city/ }));
    fireEvent.click(within(screen.getByRole('listbox')).getByRole('option', { name: /^UTC · UTC/ }));
    fireEvent.click(within(again).getByRole('button', { name: 'Add city' }));
    expect(dashboard().cities).toHaveLength(5);
    expect(add.disabled).toBe(true);
    expect(within(widget).getByText('3 / 3')).toBeTruthy();
  });
});

describe('team widgets', () => {
  const person = (id: string, fullName: string, over: Partial<TeamMember> = {}): TeamMember => ({
    id,
    fullName,
    role: 'Engineer',
    tags: ['My Team'],
    health: 'green',
    ...over,
  });
  const off = (id: string, over: Partial<TimeOffRecord>): TimeOffRecord => ({ id, employeeId: '', name: '', start: '', end: '', type: 'Vacation', ...over });
  const day = (offset: number) => {
    const d = new Date();
    d.setDate(d.getDate() + offset);
    const two = (n: number) => String(n).padStart(2, '0');
    return { iso: `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`, mmdd: `${two(d.getMonth() + 1)}-${two(d.getDate())}` };
  };
  const connected = { teamName: 'My Team', bambooDomain: 'acme', bambooApiKey: 'key' };
  const region = (name: string) => screen.getByRole('region', { name });

  it('counts My Team and who of it is out today, and says when attendance is not connected', async () => {
    const members = [
      person('a', 'Ann Lee', { bambooId: '7' }),
      person('b', 'Bo Chan', { bambooId: '8' }),
      person('c', 'Cy Dow', { bambooId: '' }),
      person('w', 'Wes Watch', { tags: ['Watchlist'], bambooId: '9' }),
    ];
    const timeOffData = [
      off('1', { employeeId: '7', start: day(-1).iso, end: day(0).iso }),
      off('2', { employeeId: '7', start: day(0).iso, end: day(3).iso, type: 'Sick' }),
      off('3', { employeeId: '8', start: day(1).iso, end: day(2).iso }),
      off('4', { employeeId: '', start: day(-1).iso, end: day(1).iso }),
      off('5', { employeeId: '9', start: day(-1).iso, end: day(1).iso }),
    ];
    const router = await start({ team: { members, timeOffData, config: connected } });
    const widget = region('My team');
    expect(within(widget).getByText('3 Members')).toBeTruthy();
    expect(within(widget).getByText('2 Not marked out')).toBeTruthy();
    expect(within(widget).getByText('1 Time off recorded')).toBeTruthy();

    act(() => useTeamsStore.getState().setConfig({ bambooApiKey: '' }));
    expect(within(region('My team')).getByText('People you keep in view. Attendance is not connected.')).toBeTruthy();
    expect(within(region("Who's out")).getByText('Availability is not connected.')).toBeTruthy();
    fireEvent.click(within(widget).getByRole('button', { name: 'View team' }));
    expect(router.state.location.pathname).toBe('/worktools/teams');
  });

  it("turns Who's out every 5 seconds, pausing under the pointer and after the pager until the pointer leaves", async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const members = [person('k', 'Kimberly Lee', { avatarUrl: 'data:image/png;base64,AAAA' }), person('j', 'Jon Smith')];
    const timeOffData = [
      off('1', { name: 'Kim Lee', start: day(0).iso, end: day(2).iso }),
      off('2', { name: 'Jon S.', start: day(1).iso, end: day(4).iso, type: 'Training' }),
      off('3', { name: 'New Year', start: day(-1).iso, end: day(0).iso, type: 'Holiday' }),
    ];
    await start({ team: { members, timeOffData, config: connected } });
    const widget = region("Who's out");
    const card = () => widget.querySelector('.dash-card-row')!;
    const short = (iso: string) => new Date(`${iso}T12:00`).toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
    expect(card().textContent).toBe(`Kimberly LeeVacation (Until ${short(day(2).iso)})`);
    expect(card().querySelector('img')).toBeTruthy();
    act(() => vi.advanceTimersByTime(5000));
    expect(card().textContent).toBe(`JJon SmithTraining (Starts ${short(day(1).iso)})`);
    act(() => vi.advanceTimersByTime(5000));
    expect(card().textContent).toBe(`New YearHoliday (Until ${short(day(0).iso)})`);
    expect(card().querySelector('.dash-avatar-icon')).toBeTruthy();

    const surface = widget.querySelector('.dash-widget')!;
    fireEvent.pointerEnter(surface);
    act(() => vi.advanceTimersByTime(10000));
    expect(card().textContent).toContain('New Year');
    fireEvent.click(within(widget).getByRole('button', { name: 'Next time off' }));
    expect(card().textContent).toContain('Kimberly Lee');
    expect(within(widget).getByText('1 / 3')).toBeTruthy();
    act(() => vi.advanceTimersByTime(10000));
    expect(card().textContent).toContain('Kimberly Lee');
    fireEvent.pointerLeave(surface);
    act(() => vi.advanceTimersByTime(5000));
    expect(card().textContent).toContain('Jon Smith');

    act(() => useTeamsStore.getState().setTimeOffData([]));
    expect(within(widget).getByText('No time off recorded. Attendance is not verified.')).toBeTruthy();
  });

  it('lists up to five coming birthdays, today counting as next year, and skips invalid ones', async () => {
    const members = [
      person('today', 'Tia Today', { birthday: day(0).mmdd }),
      person('soon', 'Sam Soon', { birthday: day(1).mmdd }),
      person('bad', 'Bad Date', { birthday: '02-30' }),
      person('typo', 'Typo', { birthday: 'soon' }),
      person('later', 'Lou Later', { birthday: day(10).mmdd, tags: [] }),
    ];
    await start({ team: { members } });
    const widget = region('Birthdays');
    const long = (offset: number, years = 0) => {
      const d = new Date();
      d.setFullYear(d.getFullYear() + years, d.getMonth(), d.getDate() + offset);
      return d.toLocaleDateString(undefined, { month: 'long', day: 'numeric' });
    };
    expect(within(widget).getByText('1 / 3')).toBeTruthy();
    expect(widget.querySelector('.dash-card-row')!.textContent).toBe(`S ${long(1)}Sam Soon`);
    fireEvent.click(within(widget).getByRole('button', { name: 'Next birthday' }));
    expect(widget.querySelector('.dash-card-row')!.textContent).toBe(`L ${long(10)}Lou Later`);
    fireEvent.click(within(widget).getByRole('button', { name: 'Next birthday' }));
    expect(widget.querySelector('.dash-card-row')!.textContent).toContain('Tia Today');

    act(() => useTeamsStore.setState({ members: [members[2], members[3]] }));
    expect(within(widget).getByText('No birthdays coming up.')).toBeTruthy();
  });
});

describe('Active projects', () => {
  const project = (id: string, statuses: string[], updatedAt: number, over: Partial<Project> = {}): Project => ({
    id,
    title: `Project ${id}`,
    description: '',
    color: '#8b5cf6',
    statuses,
    memberIds: [],
    externalMembers: [],
    progress: 42.4,
    createdAt: 1,
    updatedAt,
    ...over,
  });
  const people = ['Ann Lee', 'Bo Chan', 'Cy Dow', 'Di Fox'].map((fullName, i) => ({ id: `m${i}`, fullName, role: '', tags: ['My Team'], health: 'green' as const }));
  const items = (widget: HTMLElement) => within(widget).getAllByRole('listitem').filter((li) => !li.closest('[aria-hidden="true"]'));

  it('lists the projects no status closes, newest first, and opens one on the projects page', async () => {
    const router = await start({
      projects: {
        projects: [
          project('a', ['in-progress', 'blocked'], 5, { memberIds: ['m0', 'gone', 'm1', 'm2', 'm3'] }),
          project('done', ['active', 'completed'], 9),
          project('b', [], 7),
          project('odd', ['custom-review'], 1),
        ],
        statusDefinitions: [...DEFAULT_STATUS_DEFINITIONS],
      },
      team: { members: people },
    });
    const widget = screen.getByRole('region', { name: 'Active projects' });
    expect(within(widget).getByRole('heading').textContent).toBe('Active projects (3)');
    const rows = items(widget);
    expect(rows.map((li) => li.querySelector('.dash-project-title')!.textContent)).toEqual(['Project b', 'Project a', 'Project odd']);
    expect(rows.map((li) => li.querySelector('.dash-project-status')!.textContent)).toEqual(['No status', 'In progress', 'custom-review']);
    expect(rows[1].textContent).toContain('42%');
    expect(rows[1].querySelectorAll('.team-avatar')).toHaveLength(3);
    // Three active projects scroll: the list runs twice, the copy hidden.
    expect(widget.querySelector('.dash-project-window')!.className).toContain('scrolling');
    expect(widget.querySelectorAll('ul[aria-hidden="true"] button[tabindex="-1"]')).toHaveLength(3);

    act(() => useProjectsStore.getState().toggleStatus('odd', 'released'));
    expect(within(widget).getByRole('heading').textContent).toBe('Active projects (2)');
    expect(widget.querySelector('.dash-project-window')!.className).not.toContain('scrolling');
    expect(widget.querySelector('ul[aria-hidden="true"]')).toBeNull();

    fireEvent.click(within(rows[1]).getByRole('button'));
    expect(useWorkToolsStore.getState().requestedProjectId).toBe('a');
    expect(useRecentActivityStore.getState().entries[0]).toMatchObject({ kind: 'project', id: 'a', title: 'Project a', action: 'viewed' });
    expect(router.state.location.pathname).toBe('/worktools/projects');
  });

  it('says when no project is tracked, and shows projects and people in Continue', async () => {
    const router = await start({
      projects: { projects: [] },
      team: { members: people },
      activity: [activity('person', 'm1', 2, 'Old name'), activity('project', 'p', 1)],
    });
    expect(within(screen.getByRole('region', { name: 'Active projects' })).getByText('No projects tracked yet.')).toBeTruthy();
    const widget = screen.getByRole('region', { name: 'Continue' });
    await within(widget).findByText('Bo Chan');
    expect(within(widget).queryByText('Stored p')).toBeNull();

    act(() => useProjectsStore.setState({ projects: [project('p', [], 1, { progress: 130 })] }));
    const row = within(widget).getByText('Project p').closest('button')!;
    expect(within(row).getByRole('img', { name: '100% complete' })).toBeTruthy();
    // The projects watcher records the change as an edit.
    expect(row.textContent).toContain('Project · Edited');
    fireEvent.click(within(widget).getByText('Bo Chan'));
    expect(router.state.location.pathname).toBe('/worktools/teams/m1');
  });
});
