import { Suspense, useEffect } from 'react';
import { Outlet, useLocation } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { VideoOverlayHost } from '../player/VideoOverlay';
import { useVaultFilter } from '../vault/vaultFilter';
import { BottomRow } from './BottomRow';
import { HeaderSlotProvider } from './headerSlots';
import { MediaRoster } from './MediaRoster';
import { classifyPath } from './modules';
import { PageHeading } from './PageHeading';
import './AppLayout.css';

export function PageLoading() {
  return <div className="page-loading">Loading Oxle…</div>;
}

function mediaTitle(path: string): string {
  if (path === '/media/now-playing') return 'Now Playing';
  if (path === '/media/queue') return 'Queue';
  return 'Media';
}

export function AppLayout() {
  const { pathname } = useLocation();
  const kind = classifyPath(pathname);
  const isInitialized = useSettingsStore((s) => s.isInitialized);
  const setLastActiveModule = useSettingsStore((s) => s.setLastActiveModule);
  const vaultFilter = useVaultFilter();

  // Only once loaded: before that, the loaded value would overwrite what is recorded here.
  const shownModule = kind.tools ? 'worktools' : kind.media ? 'jellyfin' : null;
  useEffect(() => {
    if (isInitialized && shownModule) setLastActiveModule(shownModule);
  }, [isInitialized, shownModule, setLastActiveModule]);

  const page = (
    <Suspense fallback={<PageLoading />}>
      <Outlet />
    </Suspense>
  );

  return (
    <>
      <main className="page-area">
        {kind.media || kind.search ? (
          <HeaderSlotProvider>
            <div className="media-shell">
              {!kind.ownHeader && <PageHeading title={kind.search ? 'Search results' : mediaTitle(pathname)} />}
              <div className="media-shell-page">{page}</div>
            </div>
          </HeaderSlotProvider>
        ) : (
          page
        )}
      </main>
      <VideoOverlayHost />
      {kind.media && <MediaRoster />}
      {/* On the vault page the field edits the vault's own filter. */}
      <BottomRow onSearchPage={kind.search} vault={kind.vault ? vaultFilter : null} />
    </>
  );
}
