// The groups of the global search: each source's matching, its result items and their targets.
// Plain functions over the stores' records and the back end's answers, so every target can be
// checked without the page.
import type { Playlist } from '../media/playlistStore';
import type { ModuleName } from '../persistence/settingsStore';
import type { PlayerItem } from '../player/mediaSource';
import type { Project } from '../projects/projectsStore';
import type { SteamGame } from '../steam/SteamGames';
import type { TeamMember } from '../teams/teamsModel';
import { matchSearch } from '../worktools/viewQuery';
import type { LinkRecord, TimeLog, TodoItem } from '../worktools/workToolsStore';

export interface SearchItem {
  title: string;
  detail?: string;
  /** A route with its query string. */
  target: string;
  /** For a note: the note path the notes tool opens. */
  notePath?: string;
}

export interface SearchGroup {
  items: SearchItem[];
  limited: boolean;
}

export const GROUP_LIMIT = 50;

/** One hit of the file search. */
export interface SearchHit {
  rootId: string;
  rootName: string;
  path: string;
  title: string;
  isFolder: boolean;
}

export interface SearchResult {
  hits: SearchHit[];
  limited: boolean;
}

/** A server item as its search answers it. */
export interface ServerSearchItem {
  Id: string;
  Name?: string;
  Type?: string;
}

export interface ServerSearchPage {
  Items?: ServerSearchItem[];
  TotalRecordCount?: number;
}

/** `path` with the parameters form-encoded in the given order. */
export function route(path: string, params: readonly (readonly [string, string])[] = []): string {
  const query = new URLSearchParams(params.map(([key, value]) => [key, value])).toString();
  return query ? `${path}?${query}` : path;
}

/** The first 50 items that `make` gives for the matching records; limited when there were more. */
function collect<T>(records: Iterable<T>, make: (record: T) => SearchItem | SearchItem[] | null): SearchGroup {
  const items: SearchItem[] = [];
  for (const record of records) {
    const made = make(record);
    if (made === null) continue;
    for (const item of Array.isArray(made) ? made : [made]) {
      if (items.length === GROUP_LIMIT) return { items, limited: true };
      items.push(item);
    }
  }
  return { items, limited: false };
}

const NAVIGATION: readonly { title: string; target: string; module?: ModuleName }[] = [
  { title: 'Settings', target: '/settings' },
  { title: 'Dashboard', target: '/worktools/dashboard', module: 'worktools' },
  { title: 'Notes', target: '/worktools/notes', module: 'worktools' },
  { title: 'Projects', target: '/worktools/projects', module: 'worktools' },
  { title: 'Links', target: '/worktools/links', module: 'worktools' },
  { title: 'Time Tracker', target: '/worktools/time', module: 'worktools' },
  { title: 'Teams', target: '/worktools/teams', module: 'worktools' },
  { title: 'To Do', target: '/worktools/todo', module: 'worktools' },
  { title: 'Vault', target: '/worktools/vault', module: 'worktools' },
  { title: 'Media Libraries', target: '/jellyfin', module: 'jellyfin' },
  { title: 'Music', target: '/browse/Music?root=music', module: 'jellyfin' },
  { title: 'Videos', target: '/browse/Videos?root=videos', module: 'jellyfin' },
  { title: 'Steam Games', target: '/media/games', module: 'jellyfin' },
  { title: 'Playlists', target: '/jellyfin?section=playlists', module: 'jellyfin' },
  { title: 'Queue', target: '/media/queue', module: 'jellyfin' },
  { title: 'Now Playing', target: '/media/now-playing', module: 'jellyfin' },
];

export function navigationGroup(query: string, modules: readonly string[]): SearchGroup {
  return collect(NAVIGATION, (entry) =>
    (!entry.module || modules.includes(entry.module)) && matchSearch(query, entry.title)
      ? { title: entry.title, target: entry.target }
      : null,
  );
}

export function projectsGroup(query: string, projects: readonly Project[]): SearchGroup {
  return collect(projects, (project) =>
    matchSearch(query, project.title, project.description)
      ? { title: project.title, detail: project.description || undefined, target: route('/worktools/projects', [['project', project.id]]) }
      : null,
  );
}

export function todoGroup(query: string, todos: readonly TodoItem[]): SearchGroup {
  return collect(todos, (todo) =>
    matchSearch(query, todo.text, todo.category)
      ? { title: todo.text, detail: todo.category || undefined, target: route('/worktools/todo', [['item', todo.id]]) }
      : null,
  );
}

export function linksGroup(query: string, links: readonly LinkRecord[]): SearchGroup {
  return collect(links, (link) =>
    matchSearch(query, link.title, link.description, link.url)
      ? { title: link.title, detail: link.isFolder ? 'Folder' : link.url || undefined, target: route('/worktools/links', [['item', link.id]]) }
      : null,
  );
}

export function teamsGroup(query: string, members: readonly TeamMember[]): SearchGroup {
  return collect(members, (member) =>
    matchSearch(query, member.fullName, member.role, member.jobTitle, member.department, ...(member.tags ?? []))
      ? {
          title: member.fullName,
          detail: member.jobTitle || member.role || undefined,
          target: `/worktools/teams/${encodeURIComponent(member.id)}`,
        }
      : null,
  );
}

function* newestFirst<T>(list: readonly T[]): Iterable<T> {
  for (let i = list.length - 1; i >= 0; i--) yield list[i];
}

export function timeGroup(query: string, logs: readonly TimeLog[]): SearchGroup {
  return collect(newestFirst(logs), (log) =>
    matchSearch(query, log.label, log.linkedId)
      ? { title: log.label, detail: new Date(log.startTime).toLocaleDateString(), target: route('/worktools/time', [['item', log.id]]) }
      : null,
  );
}

export function playlistsGroup(query: string, playlists: readonly Playlist[]): SearchGroup {
  return collect(playlists, (playlist) => {
    const items: SearchItem[] = [];
    if (matchSearch(query, playlist.title)) {
      items.push({ title: playlist.title, target: route('/jellyfin', [['playlist', playlist.id]]) });
    }
    for (const track of playlist.tracks) {
      if (!matchSearch(query, track.title, track.artist, track.album)) continue;
      items.push({
        title: track.title,
        detail: playlist.title || undefined,
        target: route('/jellyfin', [
          ['playlist', playlist.id],
          ['q', track.title],
        ]),
      });
      // Enough to know the group is limited; a long playlist is not walked to its end.
      if (items.length > GROUP_LIMIT) break;
    }
    return items;
  });
}

export function queueGroup(query: string, queue: readonly PlayerItem[]): SearchGroup {
  return collect(queue, (entry) =>
    matchSearch(query, entry.title, entry.artist, entry.album)
      ? { title: entry.title, detail: entry.artist || undefined, target: route('/media/queue', [['q', entry.title]]) }
      : null,
  );
}

/** The folder of a root-relative path: everything before its last segment. */
function folderOf(path: string): string {
  const cut = path.lastIndexOf('/');
  return cut < 0 ? '' : path.slice(0, cut);
}

export function notesGroup(result: SearchResult): SearchGroup {
  const group = collect(result.hits, (hit) => ({
    title: hit.title,
    detail: folderOf(hit.path) || undefined,
    target: '/worktools/notes',
    notePath: hit.rootId ? `${hit.rootId}/${hit.path}` : hit.path,
  }));
  return { items: group.items, limited: group.limited || result.limited };
}

export function mediaGroup(result: SearchResult): SearchGroup {
  const group = collect(result.hits, (hit) => {
    const folder = folderOf(hit.path);
    const params: [string, string][] = hit.isFolder
      ? [
          ['root', hit.rootId],
          ['path', hit.path],
        ]
      : [
          ['root', hit.rootId],
          ['path', folder],
          ['q', hit.title],
          ['item', hit.path],
        ];
    return {
      title: hit.title,
      detail: [hit.rootName, folder].filter((part) => part !== '').join(' · ') || undefined,
      target: route(`/browse/${encodeURIComponent(hit.rootName)}`, params),
    };
  });
  return { items: group.items, limited: group.limited || result.limited };
}

export function steamGroup(query: string, games: readonly SteamGame[]): SearchGroup {
  return collect(games, (game) =>
    matchSearch(query, game.title)
      ? {
          title: game.title,
          target: route('/media/games', [
            ['q', game.title],
            ['item', String(game.appId)],
          ]),
        }
      : null,
  );
}

export function serverGroup(page: ServerSearchPage | null): SearchGroup {
  const list = Array.isArray(page?.Items) ? page.Items.filter((item) => item && typeof item.Id === 'string') : [];
  const group = collect(list, (item) => ({
    title: typeof item.Name === 'string' ? item.Name : '',
    detail: typeof item.Type === 'string' && item.Type !== '' ? item.Type : undefined,
    target: `/details/${encodeURIComponent(item.Id)}`,
  }));
  const total = typeof page?.TotalRecordCount === 'number' ? page.TotalRecordCount : 0;
  return { items: group.items, limited: group.limited || total > GROUP_LIMIT };
}
