import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { vi } from 'vitest';
import { useSettingsStore } from '../persistence/settingsStore';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { teamMember as member } from '../test/records';
import { resetRecentActivityForTests, useRecentActivityStore } from '../worktools/recentActivityStore';
import { guidesDone, openTools } from '../worktools/testTools';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import { installFakeBamboo, PNG_BYTES, PNG_DATA_URL, type FakeBamboo } from './fakeBamboo';
import type { Interaction, TeamMember } from './teamsModel';
import { useTeamsStore } from './teamsStore';

let shell: ShellHost;
let bamboo: FakeBamboo;
const PHOTO = 'https://images.bamboohr.com/photos/7.jpg';


interface Start {
  members?: TeamMember[];
  interactions?: Interaction[];
  apiKey?: string;
  domain?: string;
  path?: string;
  guides?: string[];
  /** Sets up the BambooHR answers before the page opens. */
  prepare?(bamboo: FakeBamboo): void;
}

async function start({ members = [], interactions = [], apiKey = '', domain = '', path = '/worktools/teams', guides = ['Teams'], prepare }: Start = {}) {
  shell = setUpShellHost();
  bamboo = installFakeBamboo(shell.host);
  prepare?.(bamboo);
  resetRecentActivityForTests();
  await useSettingsStore.getState().initialize();
  useWorkToolsStore.setState({
    isInitialized: true,
    uiPreferences: guidesDone(guides),
  });
  useTeamsStore.setState({
    isInitialized: true,
    members,
    interactions,
    config: { teamName: 'My Team', bambooDomain: domain, bambooApiKey: apiKey },
    timeOffData: [],
  });
  const router = await openTools(path, shell.host);
  return router;
}

beforeEach(() => useTeamsStore.setState(useTeamsStore.getInitialState(), true));
afterEach(() => vi.useRealTimers());

const teams = () => useTeamsStore.getState();
const cardNames = () => Array.from(document.querySelectorAll('.team-card-name')).map((el) => el.textContent);
const view = async (name: string) => fireEvent.click(within(await screen.findByRole('group', { name: 'Team roster views' })).getByRole('button', { name }));

it('shows each roster view, the search and the empty lists', async () => {
  const router = await start({
    members: [member('a', { fullName: 'Ada Park' }), member('w', { fullName: 'Will Ray', tags: ['Watchlist'], department: 'Sales' }), member('o', { fullName: 'Otto', tags: ['Mentor'] })],
  });
  await screen.findByText('Ada Park');
  expect(cardNames()).toEqual(['Ada Park']);
  await view('Watchlist');
  expect(cardNames()).toEqual(['Will Ray']);
  await view('All Members');
  expect(cardNames()).toEqual(['Ada Park', 'Will Ray', 'Otto']);
  await act(() => router.navigate('/worktools/teams?q=sales'));
  expect(cardNames()).toEqual(['Will Ray']);
  await act(() => router.navigate('/worktools/teams?q=nobody'));
  expect(screen.getByText('No matching people in this view')).toBeTruthy();
  expect(screen.getByText('Try another roster view.')).toBeTruthy();

  await act(() => router.navigate('/worktools/teams'));
  act(() => teams().deleteMember('w'));
  await view('Watchlist');
  expect(screen.getByText('Your watchlist is empty')).toBeTruthy();
  act(() => useTeamsStore.setState({ members: [] }));
  await view('My Team');
  expect(screen.getByText('No people in this view')).toBeTruthy();
  expect(screen.getByText('Add someone to start your roster.')).toBeTruthy();
});

it('adds a person from the watch list view at the end of the roster, on the watch list only', async () => {
  await start({ members: [member('a')], guides: [] });
  expect(await screen.findByRole('region', { name: 'Teams getting started' })).toBeTruthy();
  await view('Watchlist');
  fireEvent.click(screen.getByRole('button', { name: 'Add person' }));
  const dialog = await screen.findByRole('dialog', { name: 'New Team Member' });
  const box = within(dialog).getByRole('checkbox', { name: /Include in My Team/ }) as HTMLInputElement;
  expect(box.checked).toBe(false);
  const save = within(dialog).getByRole('button', { name: 'Add Person' }) as HTMLButtonElement;
  expect(save.disabled).toBe(true);
  fireEvent.change(within(dialog).getByLabelText('Full Name'), { target: { value: '   ' } });
  fireEvent.click(save);
  expect(teams().members).toHaveLength(1);
  fireEvent.change(within(dialog).getByLabelText('Full Name'), { target: { value: 'Noor <b>Ali</b>' } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Red' }));
  fireEvent.click(save);
  expect(screen.queryByRole('dialog')).toBeNull();
  const added = teams().members[1];
  expect(added).toMatchObject({ fullName: 'Noor <b>Ali</b>', tags: ['Watchlist'], health: 'red', role: '' });
  expect(added.bambooId).toBeUndefined();
  expect(useWorkToolsStore.getState().uiPreferences.completedToolGuides).toEqual(['Teams']);
  // Names are text, never markup.
  expect(screen.getByText('Noor <b>Ali</b>')).toBeTruthy();
  expect(document.querySelector('.team-card b')).toBeNull();
});

it('edits and removes a member through the card menu', async () => {
  await start({ members: [member('a', { fullName: 'Ada Park', tags: ['Lead', 'My Team'] })] });
  fireEvent.click(await screen.findByRole('button', { name: 'Options for Ada Park' }));
  fireEvent.click(screen.getByRole('menuitem', { name: 'Edit Member' }));
  const dialog = await screen.findByRole('dialog', { name: 'Ada Park' });
  fireEvent.change(within(dialog).getByLabelText('Role / Position'), { target: { value: 'Lead Engineer' } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Save Changes' }));
  expect(teams().members[0]).toMatchObject({ role: 'Lead Engineer', tags: ['My Team', 'Lead'] });

  fireEvent.click(screen.getByRole('button', { name: 'Options for Ada Park' }));
  fireEvent.click(screen.getByRole('menuitem', { name: 'Delete Member' }));
  const confirm = screen.getByRole('dialog', { name: 'Remove Member' });
  expect(confirm.textContent).toContain('Are you sure you want to remove Ada Park from the team? This cannot be undone.');
  fireEvent.click(within(confirm).getByRole('button', { name: 'Remove' }));
  expect(teams().members).toEqual([]);
});

async function searchFor(text: string) {
  fireEvent.click(await screen.findByRole('button', { name: 'Add person' }));
  const dialog = await screen.findByRole('dialog', { name: 'New Team Member' });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Find in Bamboo' }));
  const input = within(dialog).getByPlaceholderText('Search by name...');
  fireEvent.change(input, { target: { value: text } });
  fireEvent.keyDown(input, { key: 'Enter' });
  return dialog;
}

async function searchMessage() {
  const message = await screen.findByRole('dialog', { name: 'BambooHR search' });
  const text = message.querySelector('.confirm-message')?.textContent;
  // The footer's single button (the header's cross is labelled the same).
  fireEvent.click(within(message.querySelector<HTMLElement>('.confirm-footer')!).getByRole('button', { name: 'Close' }));
  return text;
}

it('says what is missing before searching the directory', async () => {
  await start({ domain: 'acme' });
  await searchFor('kim');
  expect(await searchMessage()).toBe('Configure a BambooHR API key in Settings before searching the directory.');
  act(() => teams().setConfig({ bambooApiKey: 'key', bambooDomain: ' ' }));
  fireEvent.click(screen.getByRole('button', { name: 'Search' }));
  expect(await searchMessage()).toBe('Configure your BambooHR domain in Settings before searching the directory.');
  expect(bamboo.requests).toEqual([]);
});

it('Escape closes the search message alone, then the member dialog', async () => {
  await start({ domain: 'acme' });
  const dialog = await searchFor('kim');
  const message = await screen.findByRole('dialog', { name: 'BambooHR search' });
  fireEvent.keyDown(within(message).getAllByRole('button', { name: 'Close' })[1], { key: 'Escape' });
  expect(screen.queryByRole('dialog', { name: 'BambooHR search' })).toBeNull();
  expect(screen.getByRole('dialog', { name: 'New Team Member' })).toBe(dialog);
  fireEvent.keyDown(within(dialog).getByPlaceholderText('Search by name...'), { key: 'Escape' });
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(teams().members).toEqual([]);
});

it('reports a refused directory search in its dialog', async () => {
  await start({ domain: 'acme', apiKey: 'wrong-key' });
  bamboo.status.directory = 401;
  await searchFor('kim');
  expect(await searchMessage()).toBe('Oxle could not search BambooHR. Verify the domain and API key, then try again.');
  const directory = bamboo.requests.filter((r) => r.url.endsWith('/employees/directory'));
  expect(directory.map((r) => r.url)).toEqual(['https://acme.bamboohr.com/api/gateway.php/acme/v1/employees/directory']);
  // A failed search caches nothing.
  expect(shell.storage.documents.has('teams/bamboo_directory_cache.json')).toBe(false);
});

it('fills a new member from the directory with the cached photo', async () => {
  await start({ domain: 'acme.bamboohr.com', apiKey: 'key' });
  bamboo.employees = [
    { id: 7, firstName: 'Kim', lastName: 'Lee', jobTitle: 'Designer', workEmail: 'kim@acme.com', photoUrl: PHOTO },
    { id: 8, firstName: 'Sam', lastName: 'Roe', jobTitle: 'Engineer' },
  ];
  bamboo.photos.set(PHOTO, { type: 'image/png', bytes: PNG_BYTES });
  const dialog = await searchFor('');
  await within(dialog).findByText('Sam Roe');
  fireEvent.change(within(dialog).getByPlaceholderText('Search by name...'), { target: { value: 'DESIGN' } });
  expect(within(dialog).queryByText('Sam Roe')).toBeNull();
  fireEvent.change(within(dialog).getByPlaceholderText('Search by name...'), { target: { value: 'nobody' } });
  expect(within(dialog).getByText('No results found (or press Search)')).toBeTruthy();
  fireEvent.change(within(dialog).getByPlaceholderText('Search by name...'), { target: { value: 'kim' } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'Select' }));
  const name = (await within(dialog).findByLabelText('Full Name')) as HTMLInputElement;
  expect(name.value).toBe('Kim Lee');
  expect((within(dialog).getByLabelText('BambooHR Employee ID (Optional)') as HTMLInputElement).value).toBe('7');
  expect(dialog.querySelector('img.team-avatar')?.getAttribute('src')).toBe(PNG_DATA_URL);
  fireEvent.click(within(dialog).getByRole('button', { name: 'Add Person' }));
  expect(teams().members[0]).toMatchObject({
    fullName: 'Kim Lee',
    firstName: 'Kim',
    lastName: 'Lee',
    role: 'Designer',
    email: 'kim@acme.com',
    bambooId: '7',
    tags: ['My Team'],
    avatarUrl: PNG_DATA_URL,
    avatarRemoteUrl: PHOTO,
    avatarSource: 'bamboo',
  });
  // The directory answer was cached for the next search.
  expect(JSON.parse(shell.storage.documents.get('teams/bamboo_directory_cache.json')!.content).data).toHaveLength(2);
});

it("loads who's out, marks the members' cards and refreshes BambooHR pictures", async () => {
  const today = new Date();
  const day = (offset: number) => {
    const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() + offset);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  };
  const members = [
    member('k', { fullName: 'Kim Lee', bambooId: '7', avatarUrl: PHOTO, avatarSource: 'bamboo' }),
    member('s', { fullName: 'Sam Roe', bambooId: '8' }),
    member('n', { fullName: 'No Id', bambooId: '' }),
  ];
  await start({
    members,
    domain: 'acme',
    apiKey: 'key',
    prepare(fake) {
      fake.whosOut = [
        { id: 1, employeeId: 7, name: 'Kim Lee', start: day(0), end: day(2), type: 'Vacation' },
        { id: 2, employeeId: 8, name: 'Sam Roe', start: day(0), end: day(0), type: 'Sick' },
      ];
      fake.photos.set(PHOTO, { type: 'image/png', bytes: PNG_BYTES });
    },
  });
  await screen.findByText('2 time-off records');
  const card = (name: string) => screen.getByText(name).closest('li')!;
  expect(within(card('Kim Lee')).getByText(/Vacation until/).className).toContain('team-chip-vacation');
  expect(within(card('Sam Roe')).getByText(/Sick until/).className).not.toContain('vacation');
  expect(card('No Id').querySelector('.team-chip')).toBeNull();
  await waitFor(() => expect(teams().members[0].avatarUrl).toBe(PNG_DATA_URL));
  expect(teams().members[0]).toMatchObject({ avatarRemoteUrl: PHOTO, avatarSource: 'bamboo' });
});

describe('the dossier', () => {
  const interaction = (id: string, sentiment: Interaction['sentiment'], over: Partial<Interaction> = {}): Interaction => ({
    id,
    memberId: 'a',
    type: 'note',
    content: `Event ${id}`,
    sentiment,
    timestamp: new Date(2024, 4, 6, 9, 30).getTime() + Number(id),
    ...over,
  });
  const events = [
    interaction('1', 'positive'),
    interaction('2', 'positive', { type: 'feedback', content: 'Great demo', timestamp: new Date(2024, 4, 7, 14, 5).getTime() }),
    interaction('3', 'negative'),
    interaction('4', 'negative'),
    interaction('5', 'negative'),
    interaction('6', 'positive', { memberId: 'b' }),
  ];

  it('shows the profile, the score and the timeline, and records the visit', async () => {
    const router = await start({
      members: [member('a', { fullName: 'Ada Park', role: 'Engineer', email: 'ada@acme.com' }), member('b')],
      interactions: events,
      path: '/worktools/teams/a',
    });
    await screen.findByRole('heading', { name: 'Ada Park' });
    expect(useRecentActivityStore.getState().entries.map((e) => [e.kind, e.id, e.title, e.action])).toEqual([['person', 'a', 'Ada Park', 'viewed']]);
    const profile = document.querySelector('.teams-profile')!;
    expect(profile.textContent).toContain('No Dept');
    expect(profile.textContent).toContain('Remote');
    expect(profile.textContent).toContain('ada@acme.com');
    expect(profile.textContent).not.toContain('Out:');
    act(() => teams().setTimeOffData([{ id: '1', employeeId: '', name: 'ada park', start: '2024-05-01', end: '2024-05-03', type: 'Vacation' }]));
    expect(profile.textContent).toContain('Out: Vacation (until May 3)');

    expect(document.querySelector('.teams-score-value')?.textContent).toBe('-1');
    const fill = document.querySelector<HTMLElement>('.teams-score-fill')!;
    expect([fill.style.width, fill.classList.contains('negative')]).toEqual(['45%', true]);

    const days = Array.from(document.querySelectorAll('.teams-day-label')).map((el) => el.textContent);
    expect(days).toEqual(['Tue, May 7, 2024', 'Mon, May 6, 2024']);
    expect(document.querySelectorAll('.teams-event')).toHaveLength(5);
    expect(screen.getByText('Great demo').closest('li')!.textContent).toContain('Feedback14:05');

    await act(() => router.navigate('/worktools/teams/a?q=demo'));
    expect(document.querySelectorAll('.teams-event')).toHaveLength(1);
    await act(() => router.navigate('/worktools/teams/a?q=nothing'));
    expect(screen.getByText('No matching events')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Back to team' }));
    expect(router.state.location.pathname).toBe('/worktools/teams');
  });

  it('adds events, keeps a birthday as typed and takes only image uploads', async () => {
    await start({ members: [member('a', { fullName: 'Ada Park' })], path: '/worktools/teams/a' });
    await screen.findByText('No events recorded.');
    const text = screen.getByPlaceholderText("What's happening?");
    const add = screen.getByRole('button', { name: 'Add' }) as HTMLButtonElement;
    fireEvent.change(text, { target: { value: '   ' } });
    expect(add.disabled).toBe(true);
    fireEvent.change(text, { target: { value: 'Talked about <i>goals</i>' } });
    fireEvent.click(screen.getByRole('button', { name: '1:1' }));
    fireEvent.click(screen.getByRole('button', { name: 'Positive' }));
    fireEvent.keyDown(text, { key: 'Enter', ctrlKey: true });
    expect(teams().interactions).toMatchObject([{ memberId: 'a', type: '1:1', content: 'Talked about <i>goals</i>', sentiment: 'positive' }]);
    expect((text as HTMLTextAreaElement).value).toBe('');
    expect(screen.getByRole('button', { name: 'Neutral' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByText('Talked about <i>goals</i>')).toBeTruthy();
    expect(document.querySelector('.teams-event i')).toBeNull();
    expect(document.querySelector('.teams-score-value')?.textContent).toBe('+1');

    fireEvent.click(screen.getByRole('button', { name: 'Add Birthday...' }));
    const birthday = screen.getByPlaceholderText('MM-DD');
    fireEvent.change(birthday, { target: { value: 'July 4' } });
    fireEvent.keyDown(birthday, { key: 'Enter' });
    expect(teams().members[0].birthday).toBe('July 4');
    expect(screen.getByRole('button', { name: 'July 4' })).toBeTruthy();

    const file = screen.getByLabelText('Avatar file') as HTMLInputElement;
    fireEvent.change(file, { target: { files: [new File(['<html>'], 'page.html', { type: 'text/html' })] } });
    expect(await screen.findByText('Choose an image file of 5 MB or less.')).toBeTruthy();
    expect(teams().members[0].avatarUrl).toBeUndefined();
    fireEvent.change(file, { target: { files: [new File([PNG_BYTES], 'me.png', { type: 'image/png' })] } });
    await waitFor(() => expect(teams().members[0].avatarUrl).toBe(PNG_DATA_URL));
    expect(teams().members[0]).toMatchObject({ avatarSource: 'manual', avatarRemoteUrl: undefined });
    act(() => teams().setConfig({ bambooApiKey: 'key' }));
    expect(screen.queryByRole('button', { name: 'Upload Avatar' })).toBeNull();
  });

  it('shows nothing for an id that matches no member', async () => {
    await start({ members: [member('a')], path: '/worktools/teams/unknown' });
    await screen.findByRole('button', { name: 'Back to team' });
    expect(document.querySelector('.teams-dossier')).toBeNull();
  });
});
