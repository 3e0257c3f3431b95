import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { startFakeMediaServer, type FakeItem, type FakeMediaServer } from '../../tests/e2e/fakes/mediaServer.mjs';
import { useSettingsStore } from '../persistence/settingsStore';
import { setUpShellHost } from '../shell/testHost';
import { inTimeZone } from '../test/timeZone';
import { calendarDate, getPersonMedia, PersonDetails, personFacts, wholeYears } from './PersonDetails';

const cast = [{ Id: 'p1', Name: 'Grace Hopper', Role: 'Herself', Type: 'Actor' }];
const ITEMS: FakeItem[] = [
  {
    Id: 'p1',
    Name: 'Grace Hopper',
    Type: 'Person',
    PremiereDate: '1970-03-01T00:00:00.0000000Z',
    ProductionLocations: ['New York City, New York, USA'],
    Overview: 'Wrote the <b>first</b> compiler.',
    ImageTags: { Primary: 't1' },
  },
  { Id: 'm1', Name: 'Debugging', Type: 'Movie', ProductionYear: 1999, People: cast, ImageTags: { Primary: 't2' } },
  { Id: 'm2', Name: 'The Compiler', Type: 'Movie', ProductionYear: 2005, People: cast },
  { Id: 's1', Name: 'Navy Days', Type: 'Series', ProductionYear: 2010, People: cast },
  { Id: 'a1', Name: 'Interview', Type: 'Audio', ProductionYear: 2020, People: cast },
  { Id: 'm3', Name: 'Someone Else', Type: 'Movie', ProductionYear: 2001 },
];

let server: FakeMediaServer;

afterEach(() => server?.close());

async function open(path: string, connected = true) {
  setUpShellHost();
  server = await startFakeMediaServer({ keys: { 'user-key': 'u-ada' }, items: ITEMS });
  if (connected) useSettingsStore.setState({ serverUrl: server.url, userId: 'u-ada', accessToken: 'user-key' });
  const router = createMemoryRouter(
    [
      { path: '/person/:id', element: <PersonDetails /> },
      { path: '*', element: <div>elsewhere</div> },
    ],
    { initialEntries: ['/jellyfin', path], initialIndex: 1 },
  );
  render(<RouterProvider router={router} />);
  return router;
}

const films = () => [...document.querySelectorAll('.person-film-name')].map((el) => el.textContent);

describe('person page', () => {
  inTimeZone('America/Los_Angeles', () => new Date(Date.UTC(1970, 2, 1)).getDate() === 28);

  it('shows the person and the filmography, newest first, asked with its parameters', async () => {
    const router = await open('/person/p1');
    expect(await screen.findByRole('heading', { name: 'Grace Hopper' })).toBeTruthy();
    await waitFor(() => expect(films()).toEqual(['Navy Days', 'The Compiler', 'Debugging']));
    // The birthday as stored, not the day before in a zone west of Greenwich.
    expect(screen.getByText('March 1, 1970')).toBeTruthy();
    const origin = screen.getByText('USA');
    expect(origin.title).toBe('New York City, New York, USA');
    // Server text stays text.
    const overview = screen.getByRole('button', { name: 'Wrote the <b>first</b> compiler.' });
    expect(overview.querySelector('b')).toBeNull();
    expect(overview.title).toBe('Click to expand');
    fireEvent.click(overview);
    expect(overview.title).toBe('Click to collapse');

    const media = server.calls().find((r) => r.path === '/Users/u-ada/Items')!;
    expect(media.query).toEqual({
      PersonIds: 'p1',
      Recursive: 'true',
      SortBy: 'ProductionYear',
      SortOrder: 'Descending',
      Limit: '50',
      Fields: 'PrimaryImageAspectRatio,ProductionYear',
      IncludeItemTypes: 'Movie,Series,Episode',
    });
    expect(media.authForm).toBe('Authorization');
    const poster = document.querySelector<HTMLImageElement>('.person-poster-image')!;
    expect(poster.src).toBe(`${server.url}/Items/p1/Images/Primary?maxWidth=800`);
    // No backdrop tags: the backdrop shows the primary image.
    expect(document.querySelector<HTMLImageElement>('.person-backdrop-image')!.src).toBe(poster.src);

    fireEvent.click(screen.getByRole('button', { name: /Debugging/ }));
    expect(router.state.location.pathname).toBe('/details/m1');
  });

  it('filters the filmography by the view query over name and year', async () => {
    await open('/person/p1?q=2005');
    await waitFor(() => expect(films()).toEqual(['The Compiler']));
  });

  it('says when the person cannot be loaded, with ways back', async () => {
    const router = await open('/person/nobody');
    expect(await screen.findByText('Person not found')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Go Back' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/jellyfin'));
  });

  it('waits without a connected server', async () => {
    await open('/person/p1', false);
    expect(screen.getByText('Loading...')).toBeTruthy();
    expect(server.requests).toEqual([]);
  });

  it('names the status of a refused filmography', async () => {
    server = await startFakeMediaServer({ items: ITEMS });
    await expect(getPersonMedia(server.url, 'u-ada', 'wrong', 'p1')).rejects.toThrow('Unable to load person media (401)');
  });
});

describe('person facts', () => {
  const born = calendarDate('1970-03-01T00:00:00.0000000Z')!;
  it.each([
    [{ year: 2026, month: 2, day: 28 }, 55],
    [{ year: 2026, month: 3, day: 1 }, 56],
    [{ year: 1970, month: 3, day: 1 }, 0],
  ])('on %o the age is %i', (now, years) => {
    expect(wholeYears(born, now)).toBe(years);
  });

  it.each([
    ['alive', {}, '56 years old'],
    ['with an end date', { EndDate: '2000-02-29T00:00:00Z' }, 'Died at 29'],
  ])('%s', (_name, extra, age) => {
    const facts = personFacts({ Id: 'p', PremiereDate: '1970-03-01', ProductionLocations: ['Lisbon'], ...extra }, { year: 2026, month: 6, day: 1 });
    expect(facts.map((f) => [f.label, f.label === 'Born' ? '' : f.value])).toEqual([
      ['Born', ''],
      ['Age', age],
      ['Origin', 'Lisbon'],
    ]);
  });

  it('has no facts without dates or places', () => {
    expect(personFacts({ Id: 'p', PremiereDate: 'unknown', ProductionLocations: 'x' })).toEqual([]);
  });
});
