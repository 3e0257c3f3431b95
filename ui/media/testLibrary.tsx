// Test set-up for the media pages: the frame around them, media folders served the way the back
// end lists them, and a player whose operations are recorded.
import { act, render } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import type { Mock } from 'vitest';
import { usePlayerStore } from '../player/playerStore';
import { useVideoOverlayStore } from '../player/videoOverlayStore';
import { AppLayout } from '../shell/AppLayout';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import type { MediaEntry, MediaRoot } from './library';
import { MediaBrowser } from './MediaBrowser';
import { MediaDetails } from './MediaDetails';
import { resetPlaylistStoreForTests } from './playlistStore';
import { QueueView } from './QueueView';

const KINDS: Record<string, MediaEntry['kind']> = { mp3: 'Audio', flac: 'Audio', mp4: 'Video', mkv: 'Video', png: 'Photo', jpg: 'Photo' };

/** Entries of a folder from names: a name without a media extension is a folder. */
export function entries(folder: string, names: string[]): MediaEntry[] {
  return names.map((title) => {
    const kind = KINDS[title.slice(title.lastIndexOf('.') + 1)] ?? 'Folder';
    const path = folder === '' ? title : `${folder}/${title}`;
    return { path, title, kind, artworkPath: kind === 'Photo' ? `/home/user/Music/${path}` : null };
  });
}

export const SYSTEM_ROOTS: MediaRoot[] = [
  { id: 'music', name: 'Music', path: '/home/user/Music', kind: 'system' },
  { id: 'videos', name: 'Videos', path: '/home/user/Videos', kind: 'system' },
];

export interface MediaHost extends ShellHost {
  /** Folders by "rootId/relativePath". */
  folders: Map<string, MediaEntry[]>;
  roots: MediaRoot[];
}

/** A fresh frame host serving roots and folders as `media_roots` and `media_browse` do. */
export function setUpMediaHost(): MediaHost {
  const shell = setUpShellHost();
  resetPlaylistStoreForTests();
  useVideoOverlayStore.setState(useVideoOverlayStore.getInitialState(), true);
  const folders = new Map<string, MediaEntry[]>();
  const media: MediaHost = { ...shell, folders, roots: [...SYSTEM_ROOTS] };
  shell.host
    .on('media_roots', () => media.roots)
    .on('media_browse', ({ rootId, relativePath, offset, descending, query }) => {
      const listed = folders.get(`${rootId}/${relativePath}`);
      if (!listed) throw 'No such file or directory (2)';
      const needle = String(query).toLowerCase();
      const kept = listed.filter((e) => e.title.toLowerCase().includes(needle));
      const order = (a: MediaEntry, b: MediaEntry) => a.title.toLowerCase().localeCompare(b.title.toLowerCase());
      kept.sort((a, b) => {
        if ((a.kind === 'Folder') !== (b.kind === 'Folder')) return a.kind === 'Folder' ? -1 : 1;
        return descending ? order(b, a) : order(a, b);
      });
      const start = Number(offset);
      return { items: kept.slice(start, start + 48), total: kept.length };
    })
    .on('media_resolve', ({ rootId, relativePath }) => `/home/user/${rootId === 'music' ? 'Music' : 'Videos'}/${relativePath}`);
  return media;
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Spy = Mock<(...args: any[]) => void>;

export interface PlayerSpies {
  setQueue: Spy;
  setTrack: Spy;
  appendTrack: Spy;
  stop: Spy;
  setIsPlaying: Spy;
  selectQueueIndex: Spy;
  removeQueueIndex: Spy;
}

/** Replaces the player's operations with recorders. */
export function spyOnPlayer(state: Partial<ReturnType<typeof usePlayerStore.getState>> = {}): PlayerSpies {
  const spies: PlayerSpies = {
    setQueue: vi.fn(),
    setTrack: vi.fn(),
    appendTrack: vi.fn(),
    stop: vi.fn(),
    setIsPlaying: vi.fn(),
    selectQueueIndex: vi.fn(),
    removeQueueIndex: vi.fn(),
  };
  usePlayerStore.setState({ ...usePlayerStore.getInitialState(), ...(spies as object), ...state }, true);
  return spies;
}

/** Renders the frame with the media pages at `path`. */
export function renderMedia(path: string) {
  const router = createMemoryRouter(
    [
      {
        element: <AppLayout />,
        children: [
          { path: '/jellyfin', element: <MediaBrowser /> },
          { path: '/browse/:category', element: <MediaBrowser /> },
          { path: '/details/:id', element: <MediaDetails /> },
          { path: '/media/queue', element: <QueueView /> },
          { path: '/media/now-playing', element: <div>Now Playing page</div> },
          { path: '/media/games', element: <div>Steam page</div> },
          { path: '*', element: <div>Other page</div> },
        ],
      },
    ],
    { initialEntries: [path] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

/** Lets pending replies and effects settle. */
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}
