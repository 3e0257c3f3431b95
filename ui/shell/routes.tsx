import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
// Loaded with the frame so that the stores' start-up initialisers are registered before start-up.
import '../worktools/workToolsStore';
import '../vault/vaultStore';
import '../teams/teamsStore';
import '../projects/projectsStore';
import '../dashboard/dashboardStore';

export interface PageRoute {
  path: string;
  Page: LazyExoticComponent<ComponentType>;
}

function page<M>(load: () => Promise<M>, pick: (module: M) => ComponentType): LazyExoticComponent<ComponentType> {
  return lazy(() => load().then((module) => ({ default: pick(module) })));
}

// The library's two routes share one page, so that moving between them keeps its scroll memory.
const mediaBrowser = page(() => import('../media/MediaBrowser'), (m) => m.MediaBrowser);

// Every page is loaded on demand. A page joins the frame with one line here; the start redirect
// (`/`) and the fallback for unknown paths are part of the frame itself.
export const pageRoutes: PageRoute[] = [
  { path: '/onboarding', Page: page(() => import('./Onboarding'), (m) => m.Onboarding) },
  { path: '/worktools/*', Page: page(() => import('../worktools/WorkToolsHome'), (m) => m.WorkToolsHome) },
  { path: '/jellyfin', Page: mediaBrowser },
  { path: '/browse/:category', Page: mediaBrowser },
  { path: '/details/:id', Page: page(() => import('../media/MediaDetails'), (m) => m.MediaDetails) },
  { path: '/media/queue', Page: page(() => import('../media/QueueView'), (m) => m.QueueView) },
  { path: '/media/games', Page: page(() => import('../steam/SteamGames'), (m) => m.SteamGames) },
  { path: '/settings/*', Page: page(() => import('../settings/Settings'), (m) => m.Settings) },
  { path: '/person/:id', Page: page(() => import('../media/PersonDetails'), (m) => m.PersonDetails) },
  { path: '/media/now-playing', Page: page(() => import('../nowplaying/NowPlaying'), (m) => m.NowPlaying) },
  { path: '/search', Page: page(() => import('../search/GlobalSearch'), (m) => m.GlobalSearch) },
];
