// The person page (route /person/:id): a server person with their facts, overview and filmography.
import { Home, ArrowLeft, User } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { matchSearch, useViewQuery } from '../worktools/viewQuery';
import { checkServerUrl, getImageUrl, getItem, serverHeaders } from './mediaServerApi';
import './PersonDetails.css';

interface ServerPerson {
  Id: string;
  Name?: string;
  Overview?: string;
  PremiereDate?: string;
  EndDate?: string;
  ProductionLocations?: unknown;
  BackdropImageTags?: unknown;
}

export interface PersonMediaItem {
  Id: string;
  Name?: string;
  ProductionYear?: number;
}

/** The person's movies, series and episodes, newest first. */
export async function getPersonMedia(server: string, user: string, token: string, personId: string): Promise<PersonMediaItem[]> {
  const base = checkServerUrl(server);
  const query = new URLSearchParams({
    PersonIds: personId,
    Recursive: 'true',
    SortBy: 'ProductionYear',
    SortOrder: 'Descending',
    Limit: '50',
    Fields: 'PrimaryImageAspectRatio,ProductionYear',
    IncludeItemTypes: 'Movie,Series,Episode',
  });
  const response = await fetch(`${base}/Users/${encodeURIComponent(user)}/Items?${query}`, { headers: serverHeaders(token) });
  if (!response.ok) throw new Error(`Unable to load person media (${response.status})`);
  const body = (await response.json()) as { Items?: unknown };
  return Array.isArray(body.Items) ? body.Items.filter((item): item is PersonMediaItem => typeof item?.Id === 'string') : [];
}

interface CalendarDate {
  year: number;
  month: number;
  day: number;
}

// Only the calendar date: read as an instant, a birthday stored as midnight UTC would show the
// day before west of Greenwich.
export function calendarDate(text: unknown): CalendarDate | null {
  const match = typeof text === 'string' ? /^(\d{4})-(\d{2})-(\d{2})/.exec(text) : null;
  if (!match) return null;
  const [year, month, day] = match.slice(1).map(Number);
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 ? { year, month, day } : null;
}

/** Whole years from `from` to `to`. */
export function wholeYears(from: CalendarDate, to: CalendarDate): number {
  const beforeBirthday = to.month < from.month || (to.month === from.month && to.day < from.day);
  return to.year - from.year - (beforeBirthday ? 1 : 0);
}

const today = (): CalendarDate => {
  const now = new Date();
  return { year: now.getFullYear(), month: now.getMonth() + 1, day: now.getDate() };
};

function longDate({ year, month, day }: CalendarDate): string {
  return new Date(year, month - 1, day).toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' });
}

interface Fact {
  label: string;
  value: string;
  title?: string;
}

export function personFacts(person: ServerPerson, now: CalendarDate = today()): Fact[] {
  const facts: Fact[] = [];
  const born = calendarDate(person.PremiereDate);
  const died = calendarDate(person.EndDate);
  if (born) {
    facts.push({ label: 'Born', value: longDate(born) });
    const age = wholeYears(born, died ?? now);
    facts.push({ label: 'Age', value: died ? `Died at ${age}` : `${age} years old` });
  }
  const places = Array.isArray(person.ProductionLocations) ? person.ProductionLocations : [];
  const place = places[0];
  if (typeof place === 'string' && place.trim() !== '') {
    const comma = place.lastIndexOf(',');
    facts.push({ label: 'Origin', value: comma >= 0 ? place.slice(comma + 1).trim() : place, title: place });
  }
  return facts;
}

function HiddenOnError({ className, src, loading }: { className: string; src: string; loading?: 'lazy' }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [src]);
  if (failed) return null;
  return <img className={className} src={src} alt="" loading={loading} draggable={false} onError={() => setFailed(true)} />;
}

function Filmography({ base, items }: { base: string; items: PersonMediaItem[] }) {
  const navigate = useNavigate();
  const query = useViewQuery();
  const strip = useRef<HTMLUListElement>(null);

  // The wheel scrolls the strip sideways; a passive React listener could not keep the page still.
  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const onWheel = (event: WheelEvent) => {
      if (event.deltaY === 0) return;
      event.preventDefault();
      el.scrollLeft += event.deltaY;
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, []);

  const shown = items.filter((item) => matchSearch(query, item.Name, item.ProductionYear?.toString()));
  return (
    <ul className="person-films" ref={strip} aria-label="Filmography">
      {shown.map((item) => (
        <li key={item.Id}>
          <button type="button" className="person-film" onClick={() => navigate(`/details/${encodeURIComponent(item.Id)}`)}>
            <span className="person-film-poster">
              <HiddenOnError className="person-film-image" src={getImageUrl(base, item.Id, 'Primary')} loading="lazy" />
            </span>
            <span className="person-film-name">{item.Name ?? ''}</span>
            {item.ProductionYear !== undefined && <span className="person-film-year">{item.ProductionYear}</span>}
          </button>
        </li>
      ))}
    </ul>
  );
}

interface Loaded {
  loading: boolean;
  person: ServerPerson | null;
  media: PersonMediaItem[];
}

export function PersonDetails() {
  const { id = '' } = useParams();
  const navigate = useNavigate();
  const serverUrl = useSettingsStore((s) => s.serverUrl);
  const userId = useSettingsStore((s) => s.userId);
  const token = useSettingsStore((s) => s.accessToken);
  const [state, setState] = useState<Loaded>({ loading: true, person: null, media: [] });
  const [expanded, setExpanded] = useState(false);

  useEffect(() => {
    setState({ loading: true, person: null, media: [] });
    setExpanded(false);
    if (!serverUrl || !userId || !token || !id) return;
    let live = true;
    void (async () => {
      let person: ServerPerson | null = null;
      try {
        person = await getItem<ServerPerson>(serverUrl, userId, token, id);
      } catch (error) {
        console.error('Unable to load the person:', error instanceof Error ? error.message : error);
      }
      if (!live) return;
      setState({ loading: false, person, media: [] });
      if (!person) return;
      try {
        const media = await getPersonMedia(serverUrl, userId, token, id);
        if (live) setState({ loading: false, person, media });
      } catch (error) {
        console.error('Unable to load the filmography:', error instanceof Error ? error.message : error);
      }
    })();
    return () => {
      live = false;
    };
  }, [serverUrl, userId, token, id]);

  const buttons = (
    <div className="person-buttons">
      <button type="button" className="oxle-button" onClick={() => navigate(-1)}>
        <ArrowLeft size={16} aria-hidden /> Go Back
      </button>
      <button type="button" className="oxle-button" onClick={() => navigate('/')}>
        <Home size={16} aria-hidden /> Go Home
      </button>
    </div>
  );

  if (state.loading) return <div className="person-status">Loading...</div>;
  const person = state.person;
  if (!person) {
    return (
      <div className="person-status">
        <p>Person not found</p>
        {buttons}
      </div>
    );
  }

  let base = '';
  try {
    base = checkServerUrl(serverUrl);
  } catch {
    // The person loaded from this address, so it passed the same check.
  }
  const hasBackdrop = Array.isArray(person.BackdropImageTags) && person.BackdropImageTags.length > 0;
  const overview = typeof person.Overview === 'string' ? person.Overview : '';

  return (
    <article className="person-details">
      <div className="person-backdrop" aria-hidden>
        <HiddenOnError className="person-backdrop-image" src={getImageUrl(base, person.Id, hasBackdrop ? 'Backdrop' : 'Primary')} />
      </div>
      <div className="person-head">
        <div className="person-poster">
          <User size={40} aria-hidden />
          <HiddenOnError className="person-poster-image" src={getImageUrl(base, person.Id, 'Primary')} />
        </div>
        <div className="person-head-text">
          <h2 className="person-name">{person.Name ?? ''}</h2>
          <dl className="person-facts">
            {personFacts(person).map((fact) => (
              <div key={fact.label} className="person-fact">
                <dt>{fact.label}</dt>
                <dd title={fact.title}>{fact.value}</dd>
              </div>
            ))}
          </dl>
        </div>
      </div>
      {overview && (
        <button
          type="button"
          className={expanded ? 'person-overview expanded' : 'person-overview'}
          title={expanded ? 'Click to collapse' : 'Click to expand'}
          aria-expanded={expanded}
          onClick={() => setExpanded(!expanded)}
        >
          {overview}
        </button>
      )}
      {state.media.length > 0 && <Filmography base={base} items={state.media} />}
      {buttons}
    </article>
  );
}
