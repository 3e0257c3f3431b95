// The global search: the tools' and media pages' records matched at every keystroke, the note and
// media files, the installed games and the media server asked after each pause in typing, each
// result a link into the page that shows it.
import { ArrowLeft, Search } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';
import { invoke } from '../bridge';
import { searchItems } from '../media/mediaServerApi';
import { usePlaylistStore } from '../media/playlistStore';
import { useSettingsStore } from '../persistence/settingsStore';
import { usePlayerStore } from '../player/playerStore';
import { useProjectsStore } from '../projects/projectsStore';
import { HeaderLeadingPortal } from '../shell/headerSlots';
import type { SteamGame, SteamGameList } from '../steam/SteamGames';
import { useTeamsStore } from '../teams/teamsStore';
import { ToolEmptyState } from '../worktools/toolShell';
import { useViewQuery } from '../worktools/viewQuery';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import {
  linksGroup,
  mediaGroup,
  navigationGroup,
  notesGroup,
  playlistsGroup,
  projectsGroup,
  queueGroup,
  serverGroup,
  steamGroup,
  teamsGroup,
  timeGroup,
  todoGroup,
  type SearchGroup,
  type SearchItem,
  type SearchResult,
  type ServerSearchPage,
} from './searchSources';
import '../shell/controls.css';
import './GlobalSearch.css';

export const REMOTE_DELAY_MS = 250;

type RemoteState = { status: 'pending' } | { status: 'failed' } | { status: 'answered'; group: SearchGroup };

/**
 * A source asked `REMOTE_DELAY_MS` after `key` (the query and the source's inputs) last changed.
 * Pending until the answer for the current key arrives; an answer for an older key, or one that
 * arrives after the page has gone, is dropped.
 */
function useRemoteGroup(active: boolean, key: string, ask: () => Promise<SearchGroup>): RemoteState | null {
  const [state, setState] = useState<{ key: string; value: RemoteState } | null>(null);
  const askRef = useRef(ask);
  askRef.current = ask;

  useEffect(() => {
    if (!active) return;
    let live = true;
    const timer = setTimeout(() => {
      askRef.current().then(
        (group) => live && setState({ key, value: { status: 'answered', group } }),
        () => live && setState({ key, value: { status: 'failed' } }),
      );
    }, REMOTE_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [active, key]);

  if (!active) return null;
  return state?.key === key ? state.value : { status: 'pending' };
}

type SteamListing = { status: 'idle' } | { status: 'listing' } | { status: 'failed'; query: string } | { status: 'listed'; games: SteamGame[] };

/**
 * The installed games, listed once per visit of the page (after the first pause in typing) and
 * then filtered here at every keystroke. A failed listing is tried again after the next change.
 */
function useSteamGroup(active: boolean, query: string): RemoteState | null {
  const [listing, setListing] = useState<SteamListing>({ status: 'idle' });
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const needed = active && (listing.status === 'idle' || (listing.status === 'failed' && listing.query !== query));
  useEffect(() => {
    if (!needed) return;
    const timer = setTimeout(() => {
      setListing({ status: 'listing' });
      invoke<SteamGameList>('steam_list_games')
        .then((list) => {
          if (!list || !Array.isArray(list.games)) throw new Error('unexpected answer');
          return list.available ? list.games : [];
        })
        .then(
          (games) => alive.current && setListing({ status: 'listed', games }),
          () => alive.current && setListing({ status: 'failed', query }),
        );
    }, REMOTE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [needed, query]);

  const games = listing.status === 'listed' ? listing.games : null;
  const group = useMemo(() => (games && query ? steamGroup(query, games) : null), [games, query]);
  if (!active) return null;
  if (group) return { status: 'answered', group };
  if (listing.status === 'failed' && listing.query === query) return { status: 'failed' };
  return { status: 'pending' };
}

function ResultGroup({ name, group, onOpen }: { name: string; group: SearchGroup; onOpen(item: SearchItem): void }) {
  const id = `search-group-${name.replace(/\W+/g, '-').toLowerCase()}`;
  return (
    <section className="search-group" aria-labelledby={id}>
      <h2 id={id}>{name}</h2>
      <ul className="oxle-list">
        {group.items.map((item, index) => (
          <li key={index}>
            <Link className="search-result" to={item.target} onClick={() => onOpen(item)}>
              <span className="search-result-title">{item.title}</span>
              {item.detail !== undefined && <span className="search-result-detail">{item.detail}</span>}
            </Link>
          </li>
        ))}
      </ul>
      {group.limited && <p className="search-note">Showing a limited set of results. Try a more specific search.</p>}
    </section>
  );
}

function RemoteGroup({ name, state, onOpen }: { name: string; state: RemoteState; onOpen(item: SearchItem): void }) {
  if (state.status === 'pending') return <p className="search-status">Searching {name}…</p>;
  if (state.status === 'failed') return <p className="search-status">{name} could not be searched.</p>;
  const { group } = state;
  if (group.items.length > 0) return <ResultGroup name={name} group={group} onOpen={onOpen} />;
  if (group.limited) return <p className="search-status">Search in {name} reached its scan limit. Try a more specific query.</p>;
  return null;
}

export function GlobalSearch() {
  const query = useViewQuery();
  const location = useLocation();
  const navigate = useNavigate();

  const modules = useSettingsStore((s) => s.enabledModules);
  const lastActiveModule = useSettingsStore((s) => s.lastActiveModule);
  const serverUrl = useSettingsStore((s) => s.serverUrl);
  const userId = useSettingsStore((s) => s.userId);
  const accessToken = useSettingsStore((s) => s.accessToken);
  const todos = useWorkToolsStore((s) => s.todos);
  const links = useWorkToolsStore((s) => s.links);
  const timeLogs = useWorkToolsStore((s) => s.timeLogs);
  const notesRoot = useWorkToolsStore((s) => s.notesConfig.rootPath);
  const projects = useProjectsStore((s) => s.projects);
  const members = useTeamsStore((s) => s.members);
  const playlists = usePlaylistStore((s) => s.playlists);
  const queue = usePlayerStore((s) => s.queue);

  const tools = modules.includes('worktools');
  const media = modules.includes('jellyfin');
  const searching = query !== '';

  useEffect(() => {
    if (media) void usePlaylistStore.getState().initialize();
  }, [media]);

  const local = useMemo(() => {
    if (!searching) return [];
    const groups: [string, SearchGroup][] = [['Navigation', navigationGroup(query, modules)]];
    if (tools) {
      groups.push(
        ['Projects', projectsGroup(query, projects)],
        ['To Do', todoGroup(query, todos)],
        ['Links', linksGroup(query, links)],
        ['Teams', teamsGroup(query, members)],
        ['Time Tracker', timeGroup(query, timeLogs)],
      );
    }
    if (media) groups.push(['Playlists', playlistsGroup(query, playlists)], ['Queue', queueGroup(query, queue)]);
    return groups;
  }, [searching, query, modules, tools, media, projects, todos, links, members, timeLogs, playlists, queue]);

  const connected = serverUrl !== '' && userId !== '' && accessToken !== '';
  const notes = useRemoteGroup(tools && searching, JSON.stringify([query, notesRoot]), async () =>
    notesGroup(await invoke<SearchResult>('notes_search', { query })),
  );
  const localMedia = useRemoteGroup(media && searching, query, async () =>
    mediaGroup(await invoke<SearchResult>('media_search', { query })),
  );
  const steam = useSteamGroup(media && searching, query);
  const server = useRemoteGroup(media && connected && searching, JSON.stringify([query, serverUrl, userId, accessToken]), async () =>
    serverGroup(await searchItems<ServerSearchPage>(serverUrl, userId, accessToken, query)),
  );
  const remote: [string, RemoteState | null][] = [
    ['Notes', notes],
    ['Local Media', localMedia],
    ['Steam Games', steam],
    ['Jellyfin', server],
  ];

  const from = (location.state as { from?: unknown } | null)?.from;
  const goBack = () => {
    if (typeof from === 'string') navigate(-1);
    else navigate(lastActiveModule === 'jellyfin' ? '/jellyfin' : '/worktools', { replace: true });
  };
  const goBackRef = useRef(goBack);
  goBackRef.current = goBack;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // A menu or dialog that handled the key keeps the page where it is.
      if (event.key === 'Escape' && !event.defaultPrevented) goBackRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const onOpen = (item: SearchItem) => {
    if (item.notePath !== undefined) useWorkToolsStore.getState().setRequestedNotePath(item.notePath);
  };

  const pending = remote.some(([, state]) => state?.status === 'pending');
  const anyItem =
    local.some(([, group]) => group.items.length > 0) ||
    remote.some(([, state]) => state?.status === 'answered' && state.group.items.length > 0);

  return (
    <div className="global-search">
      <HeaderLeadingPortal>
        <button type="button" className="oxle-icon-button search-back" aria-label="Back to previous view" title="Back to previous view" onClick={goBack}>
          <ArrowLeft size={18} aria-hidden />
        </button>
      </HeaderLeadingPortal>
      {local.map(([name, group]) => group.items.length > 0 && <ResultGroup key={name} name={name} group={group} onOpen={onOpen} />)}
      {remote.map(([name, state]) => state && <RemoteGroup key={name} name={name} state={state} onOpen={onOpen} />)}
      {!pending && !anyItem && <ToolEmptyState icon={Search} title={searching ? 'No matching items' : 'Enter a search term'} />}
    </div>
  );
}
