import { Disc3, Film, Library, ListMusic, ListOrdered, Music } from 'lucide-react';
import type { ReactNode } from 'react';
import { useLocation, useNavigate, useSearchParams } from 'react-router-dom';
import { Roster, type RosterItem } from './Roster';

interface MediaEntry {
  id: string;
  label: string;
  color: string;
  icon: ReactNode;
  target: string;
  isActive(path: string, query: URLSearchParams): boolean;
}

const ICON = { size: 30, strokeWidth: 1.6, 'aria-hidden': true } as const;

const ENTRIES: readonly MediaEntry[] = [
  {
    id: 'music',
    label: 'Music',
    color: '#008db8',
    icon: <Music {...ICON} />,
    target: '/browse/Music?root=music',
    isActive: (_, q) => q.get('root') === 'music',
  },
  {
    id: 'videos',
    label: 'Videos',
    color: '#8b5cf6',
    icon: <Film {...ICON} />,
    target: '/browse/Videos?root=videos',
    isActive: (_, q) => q.get('root') === 'videos',
  },
  {
    id: 'libraries',
    label: 'Libraries',
    color: '#e5a000',
    icon: <Library {...ICON} />,
    target: '/jellyfin',
    isActive: (path, q) =>
      !q.has('root') && q.get('section') !== 'playlists' && !q.has('playlist') && !path.startsWith('/media/'),
  },
  {
    id: 'playlists',
    label: 'Playlists',
    color: '#00a97b',
    icon: <ListMusic {...ICON} />,
    target: '/jellyfin?section=playlists',
    isActive: (_, q) => q.get('section') === 'playlists' || q.has('playlist'),
  },
  {
    id: 'queue',
    label: 'Queue',
    color: '#ea4f81',
    icon: <ListOrdered {...ICON} />,
    target: '/media/queue',
    isActive: (path) => path === '/media/queue',
  },
  {
    id: 'now-playing',
    label: 'Now Playing',
    color: '#0078d4',
    icon: <Disc3 {...ICON} />,
    target: '/media/now-playing',
    isActive: (path) => path === '/media/now-playing',
  },
];

export function MediaRoster() {
  const { pathname } = useLocation();
  const [query] = useSearchParams();
  const navigate = useNavigate();
  const items: RosterItem[] = ENTRIES.map((entry) => ({
    id: entry.id,
    label: entry.label,
    color: entry.color,
    icon: entry.icon,
    active: entry.isActive(pathname, query),
    onClick: () => navigate(entry.target),
  }));
  return <Roster title="Media" items={items} />;
}
