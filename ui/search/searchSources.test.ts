import { describe, expect, it } from 'vitest';
import type { Playlist } from '../media/playlistStore';
import type { Project } from '../projects/projectsStore';
import type { TeamMember } from '../teams/teamsModel';
import type { LinkRecord, TimeLog, TodoItem } from '../worktools/workToolsStore';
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
  type SearchHit,
  type SearchItem,
} from './searchSources';

const project = (id: string, title: string, description = ''): Project =>
  ({ id, title, description, color: '#0078d4', statuses: [], memberIds: [], progress: 0, createdAt: 0, updatedAt: 0 }) as Project;
const todo = (id: string, text: string, category?: string): TodoItem =>
  ({ id, text, category, completed: false, progress: 0, createdAt: 0, priority: 'medium' }) as TodoItem;
const link = (id: string, title: string, url: string, isFolder = false): LinkRecord =>
  ({ id, title, url, description: '', isFolder }) as LinkRecord;
const member = (fields: Partial<TeamMember>): TeamMember =>
  ({ id: 'm1', fullName: 'Ada Lovelace', role: '', tags: [], health: 'green', ...fields }) as TeamMember;
const log = (id: string, label: string, startTime: number, linkedId?: string): TimeLog =>
  ({ id, label, color: '#0078D4', startTime, endTime: startTime + 1, tag: 'common', linkedId }) as TimeLog;
const hit = (path: string, isFolder = false, rootId = 'music', rootName = 'Music'): SearchHit => ({
  rootId,
  rootName,
  path,
  title: path.split('/').pop()!,
  isFolder,
});

const first = (group: SearchGroup): SearchItem => group.items[0];
const START = new Date(2025, 2, 4, 9, 30).getTime();

describe('targets', () => {
  it.each<[string, () => SearchGroup, SearchItem]>([
    ['a project', () => projectsGroup('apollo', [project('p 1', 'Apollo', 'Moon')]), { title: 'Apollo', detail: 'Moon', target: '/worktools/projects?project=p+1' }],
    ['a to-do', () => todoGroup('call', [todo('t&1', 'Call Bob', 'Work')]), { title: 'Call Bob', detail: 'Work', target: '/worktools/todo?item=t%261' }],
    ['a link', () => linksGroup('example', [link('l1', 'Docs', 'https://example.com/a?b=c')]), { title: 'Docs', detail: 'https://example.com/a?b=c', target: '/worktools/links?item=l1' }],
    ['a link folder', () => linksGroup('docs', [link('f1', 'Docs', '', true)]), { title: 'Docs', detail: 'Folder', target: '/worktools/links?item=f1' }],
    ['a member by tag, with the job title', () => teamsGroup('watch', [member({ id: 'a/b', jobTitle: 'CTO', role: 'Lead', tags: ['Watchlist'] })]), { title: 'Ada Lovelace', detail: 'CTO', target: '/worktools/teams/a%2Fb' }],
    ['a member without a job title', () => teamsGroup('lead', [member({ role: 'Lead' })]), { title: 'Ada Lovelace', detail: 'Lead', target: '/worktools/teams/m1' }],
    ['a time entry by linked id', () => timeGroup('abc-1', [log('e1', 'Review', START, 'ABC-12')]), { title: 'Review', detail: new Date(START).toLocaleDateString(), target: '/worktools/time?item=e1' }],
    ['a queue entry', () => queueGroup('bach', [{ id: 'x', title: 'Air', artist: 'Bach', album: 'Suites' }]), { title: 'Air', detail: 'Bach', target: '/media/queue?q=Air' }],
    ['a game', () => steamGroup('portal', [{ appId: 620, title: 'Portal 2', artworkPath: null }]), { title: 'Portal 2', target: '/media/games?q=Portal+2&item=620' }],
    ['a server item', () => serverGroup({ Items: [{ Id: 'id/1', Name: 'Alien', Type: 'Movie' }] }), { title: 'Alien', detail: 'Movie', target: '/details/id%2F1' }],
    ['a note in a folder', () => notesGroup({ hits: [hit('Work/plan.md', false, 'notes-root', 'Notes')], limited: false }), { title: 'plan.md', detail: 'Work', target: '/worktools/notes', notePath: 'notes-root/Work/plan.md' }],
    ['a note without a root id', () => notesGroup({ hits: [hit('plan.md', false, '', 'Notes')], limited: false }), { title: 'plan.md', target: '/worktools/notes', notePath: 'plan.md' }],
    ['a media file', () => mediaGroup({ hits: [hit('Rock/Live/song.mp3')], limited: false }), { title: 'song.mp3', detail: 'Music · Rock/Live', target: '/browse/Music?root=music&path=Rock%2FLive&q=song.mp3&item=Rock%2FLive%2Fsong.mp3' }],
    ['a media folder', () => mediaGroup({ hits: [hit('Rock/Live', true, 'r2', 'My Music')], limited: false }), { title: 'Live', detail: 'My Music · Rock', target: '/browse/My%20Music?root=r2&path=Rock%2FLive' }],
    ['a media file at the top of its root', () => mediaGroup({ hits: [hit('a b.mp3')], limited: false }), { title: 'a b.mp3', detail: 'Music', target: '/browse/Music?root=music&path=&q=a+b.mp3&item=a+b.mp3' }],
  ])('%s', (_, group, item) => {
    expect(first(group())).toEqual(item);
  });

  it('lists a playlist and then its matching tracks, each track with the playlist as detail', () => {
    const source = { kind: 'local', rootId: 'music', path: 'x.mp3' } as unknown as Playlist['tracks'][number]['source'];
    const playlists: Playlist[] = [
      { id: 'p1', title: 'Road trip', tracks: [{ id: 't1', title: 'Road song', artist: 'A', album: 'B', source }, { id: 't2', title: 'Other', artist: 'A', album: 'B', source }] },
      { id: 'p2', title: 'Quiet', tracks: [{ id: 't3', title: 'Night', artist: 'Road band', album: '', source }] },
    ];
    expect(playlistsGroup('road', playlists).items).toEqual([
      { title: 'Road trip', target: '/jellyfin?playlist=p1' },
      { title: 'Road song', detail: 'Road trip', target: '/jellyfin?playlist=p1&q=Road+song' },
      { title: 'Night', detail: 'Quiet', target: '/jellyfin?playlist=p2&q=Night' },
    ]);
  });
});

describe('matching and limits', () => {
  it('offers navigation entries by module, Settings always', () => {
    const titles = (query: string, modules: string[]) => navigationGroup(query, modules).items.map((item) => item.title);
    expect(titles('settings', [])).toEqual(['Settings']);
    expect(titles('s', ['worktools'])).toEqual(['Settings', 'Dashboard', 'Notes', 'Projects', 'Links', 'Teams']);
    expect(titles('s', ['jellyfin'])).toEqual(['Settings', 'Media Libraries', 'Music', 'Videos', 'Steam Games', 'Playlists']);
    expect(navigationGroup('vault', ['worktools']).items).toEqual([{ title: 'Vault', target: '/worktools/vault' }]);
  });

  it('needs every term in the fields, in any case', () => {
    const todos = [todo('1', 'Call Bob', 'Work'), todo('2', 'Call Ann', 'Home')];
    expect(todoGroup('work CALL', todos).items.map((item) => item.title)).toEqual(['Call Bob']);
    expect(todoGroup('call zed', todos).items).toEqual([]);
  });

  it('walks the time log newest first', () => {
    const logs = [log('old', 'Standup', 1), log('new', 'Standup', 2)];
    expect(timeGroup('standup', logs).items.map((item) => item.target)).toEqual(['/worktools/time?item=new', '/worktools/time?item=old']);
  });

  it.each([
    [50, false],
    [51, true],
  ])('keeps the first 50 of %i matches, limited: %s', (count, limited) => {
    const todos = Array.from({ length: count }, (_, i) => todo(String(i), `task ${i}`));
    const group = todoGroup('task', todos);
    expect(group.items).toHaveLength(50);
    expect(group.items[0].title).toBe('task 0');
    expect(group.limited).toBe(limited);
  });

  it('caps a long playlist too, and marks a group limited by the file search or the server', () => {
    const source = {} as Playlist['tracks'][number]['source'];
    const tracks = Array.from({ length: 80 }, (_, i) => ({ id: String(i), title: `song ${i}`, artist: '', album: '', source }));
    expect(playlistsGroup('song', [{ id: 'p', title: 'Mix', tracks }])).toMatchObject({ limited: true, items: { length: 50 } });
    expect(notesGroup({ hits: [], limited: true })).toEqual({ items: [], limited: true });
    expect(mediaGroup({ hits: Array.from({ length: 60 }, (_, i) => hit(`a${i}.mp3`)), limited: false })).toMatchObject({ limited: true });
    expect(serverGroup({ Items: [{ Id: '1', Name: 'A', Type: 'Audio' }], TotalRecordCount: 51 }).limited).toBe(true);
    expect(serverGroup({ Items: [{ Id: '1', Name: 'A', Type: 'Audio' }], TotalRecordCount: 1 }).limited).toBe(false);
  });
});
