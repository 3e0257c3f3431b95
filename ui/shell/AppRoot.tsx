import { Suspense, useEffect } from 'react';
import { BrowserRouter, Route, Routes } from 'react-router-dom';
import { invoke, isHost, onCloseRequested, type UnlistenFn } from '../bridge';
import { SaveBanner } from '../persistence/SaveBanner';
import { startPlayerOwner } from '../player/playerOwner';
import { useSettingsStore } from '../persistence/settingsStore';
import { AppLayout, PageLoading } from './AppLayout';
import { useAutoDismissHold } from './autoDismissHold';
import { useAccentEffect, useThemeEffect } from './themeEffect';
import { exitAfterFlush } from './exit';
import { pageRoutes } from './routes';
import { StartRedirect, UnknownRoute } from './StartRedirect';
import { ViewErrorBoundary } from './ViewErrorBoundary';
import { startBadgeSync } from '../time/badgeSync';
import { usePomodoroStore } from '../time/pomodoroStore';
import { UpdateDialog } from '../update/UpdateDialog';
import { installVaultLockTriggers } from '../vault/lockTriggers';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import './AppRoot.css';

function sendFlag(command: string, enabled: boolean) {
  invoke(command, { enabled }).catch((error) => console.error(command, error));
}

/** Ends a subscription that may still be being set up. */
function unlistenLater(pending: Promise<UnlistenFn>) {
  return () => {
    pending.then((unlisten) => unlisten()).catch(() => {});
  };
}

export function AppRoot() {
  const initialize = useSettingsStore((s) => s.initialize);
  const initializationError = useSettingsStore((s) => s.initializationError);
  const autoDismissApp = useSettingsStore((s) => s.autoDismissApp);
  const restoreToCursorMonitor = useSettingsStore((s) => s.restoreToCursorMonitor);
  const draggableFooter = useSettingsStore((s) => s.draggableFooter);
  const autoDismissHeld = useAutoDismissHold((s) => s.holds > 0);

  // Start-up, in order (effects run in the order they are declared).
  // 1. The media player with its audio element, and the taskbar focus-badge sync.
  useEffect(() => {
    const player = startPlayerOwner();
    return () => {
      void player.dispose();
    };
  }, []);
  useEffect(() => startBadgeSync(), []);

  // 2. The theme and window-material effect and the accent-colour effect.
  useThemeEffect();
  useAccentEffect();

  // 3. The Pomodoro store and the one-second time-tracker and Pomodoro tick; the vault's locks on
  // blur and after five idle minutes.
  useEffect(() => {
    void usePomodoroStore.getState().initialize();
    const tick = setInterval(() => {
      const now = Date.now();
      useWorkToolsStore.getState().tickTimeTracker(now);
      usePomodoroStore.getState().tick(now);
    }, 1000);
    return () => clearInterval(tick);
  }, []);
  useEffect(() => installVaultLockTriggers(), []);

  useEffect(() => {
    // 4. The window's close never asks: it always flushes and exits.
    const closing = isHost()
      ? onCloseRequested((event) => {
          event.preventDefault();
          void exitAfterFlush();
        })
      : null;
    // 5. Settings first; the store then starts the tool stores.
    void initialize();
    return closing ? unlistenLater(closing) : undefined;
  }, [initialize]);

  // 6. The back end keeps its own copies of the two window flags.
  useEffect(() => sendFlag('set_auto_dismiss', autoDismissApp && !autoDismissHeld), [autoDismissApp, autoDismissHeld]);
  useEffect(() => sendFlag('set_restore_to_cursor_monitor', restoreToCursorMonitor), [restoreToCursorMonitor]);

  // 7.
  useEffect(() => {
    document.body.classList.toggle('draggable-footer-mode', draggableFooter);
  }, [draggableFooter]);

  if (initializationError) return <FailureScreen message={initializationError} onRetry={() => void initialize()} />;

  return (
    <BrowserRouter>
      <div className={draggableFooter ? 'app-container draggable-mode' : 'app-container'}>
        <SaveBanner />
        <UpdateDialog />
        <ViewErrorBoundary>
          <Suspense fallback={<PageLoading />}>
            <Routes>
              <Route element={<AppLayout />}>
                <Route path="/" element={<StartRedirect />} />
                {pageRoutes.map(({ path, Page }) => (
                  <Route key={path} path={path} element={<Page />} />
                ))}
                <Route path="*" element={<UnknownRoute />} />
              </Route>
            </Routes>
          </Suspense>
        </ViewErrorBoundary>
      </div>
    </BrowserRouter>
  );
}

function FailureScreen({ message, onRetry }: { message: string; onRetry(): void }) {
  return (
    <div className="failure-screen">
      <div className="failure-panel" role="alert">
        <h1>Oxle needs attention</h1>
        <p>{message}</p>
        <button type="button" className="oxle-button oxle-button-primary" onClick={onRetry}>
          Retry
        </button>
      </div>
    </div>
  );
}
