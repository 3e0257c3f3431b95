// The installed Steam games as cards with artwork and a Play button, inside the Media module.
import { ArrowUp, Gamepad2, Play, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { assetUrl, invoke } from '../bridge';
import { useSettingsStore } from '../persistence/settingsStore';
import { HeaderActionsPortal, ToolMenuPortal } from '../shell/headerSlots';
import { PageHeading } from '../shell/PageHeading';
import { ToolEmptyState, ToolViewSwitch } from '../worktools/toolShell';
import { matchSearch, useViewQuery } from '../worktools/viewQuery';
import '../shell/controls.css';
import './SteamGames.css';

export interface SteamGame {
  appId: number;
  title: string;
  artworkPath: string | null;
}

export interface SteamGameList {
  available: boolean;
  games: SteamGame[];
}

type ViewMode = 'grid' | 'list';

const VIEW_OPTIONS: readonly (readonly [ViewMode, string])[] = [
  ['grid', 'Thumbnails'],
  ['list', 'List'],
];

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The artwork box; keyed by the path, so a new path gets a new attempt.
function Artwork({ path }: { path: string | null }) {
  const [failed, setFailed] = useState(false);
  return (
    <div className="steam-game-artwork">
      <Gamepad2 size={30} aria-hidden />
      {path !== null && !failed && <img src={assetUrl(path)} alt="" loading="lazy" onError={() => setFailed(true)} />}
    </div>
  );
}

export function SteamGames() {
  const mediaEnabled = useSettingsStore((s) => s.enabledModules.includes('jellyfin'));
  const filter = useViewQuery().toLowerCase();
  const [params] = useSearchParams();
  const item = params.get('item');
  const navigate = useNavigate();

  const [view, setView] = useState<ViewMode>('grid');
  const [result, setResult] = useState<SteamGameList | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [launching, setLaunching] = useState<number | null>(null);
  // Identifies the latest list request; an answer to an older one changes nothing.
  const revision = useRef(0);

  const refresh = useCallback(async () => {
    if (!mediaEnabled) return;
    const mine = ++revision.current;
    setLoading(true);
    setError('');
    try {
      const list = await invoke<SteamGameList>('steam_list_games');
      if (mine === revision.current) setResult(list);
    } catch (failure) {
      if (mine === revision.current) setError(messageOf(failure));
    } finally {
      if (mine === revision.current) setLoading(false);
    }
  }, [mediaEnabled]);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  useEffect(
    () => () => {
      revision.current += 1;
    },
    [],
  );

  const play = async (game: SteamGame) => {
    setLaunching(game.appId);
    setError('');
    try {
      await invoke('steam_launch_game', { appId: game.appId });
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setLaunching(null);
    }
  };

  if (!mediaEnabled) {
    return (
      <div className="steam-games">
        <PageHeading title="Steam Games" />
        <ToolEmptyState icon={Gamepad2} title="Media is disabled" description="Enable it in Settings → General." />
      </div>
    );
  }

  const visible = (result?.games ?? []).filter((game) => matchSearch(filter, game.title));

  let empty: { title: string; description?: string } | null = null;
  if (!loading && !error && visible.length === 0) {
    if (result?.available) empty = { title: filter ? 'No matching games' : 'No installed Steam games' };
    else empty = { title: 'Steam is unavailable', description: 'Install Steam to see its games here.' };
  }

  return (
    <div className="steam-games">
      <PageHeading title="Steam Games" />
      <HeaderActionsPortal>
        <button
          type="button"
          className="oxle-icon-button steam-games-back"
          title="Back to Media libraries"
          aria-label="Back to Media libraries"
          onClick={() => navigate('/jellyfin')}
        >
          <ArrowUp size={16} aria-hidden />
        </button>
        <ToolViewSwitch<ViewMode> label="Collection view" options={VIEW_OPTIONS} value={view} onChange={setView} />
      </HeaderActionsPortal>
      <ToolMenuPortal>
        <button type="button" className="tool-menu-row" disabled={loading} onClick={() => void refresh()}>
          <RefreshCw size={16} aria-hidden />
          <span>Refresh installed games</span>
        </button>
      </ToolMenuPortal>

      <div className="steam-games-content">
        {loading && (
          <p className="media-empty" role="status" aria-live="polite">
            Looking for installed Steam games…
          </p>
        )}
        {error && (
          <p className="media-source-error" role="alert">
            {error}{' '}
            <button type="button" disabled={loading} onClick={() => void refresh()}>
              Refresh
            </button>
          </p>
        )}
        {empty && <ToolEmptyState icon={Gamepad2} title={empty.title} description={empty.description} />}
        {visible.length > 0 && (
          <ul className={`steam-game-collection ${view === 'grid' ? 'media-grid' : 'media-list'}`} data-view={view}>
            {visible.map((game) => (
              <li
                key={game.appId}
                className={item === String(game.appId) ? 'steam-game-card activity-target' : 'steam-game-card'}
              >
                <Artwork key={game.artworkPath ?? ''} path={game.artworkPath} />
                <strong className="steam-game-title" title={game.title}>
                  {game.title}
                </strong>
                <button
                  type="button"
                  className="tool-primary-action"
                  aria-label={`Play ${game.title}`}
                  disabled={launching !== null}
                  onClick={() => void play(game)}
                >
                  <Play size={16} aria-hidden />
                  <span>{launching === game.appId ? 'Opening…' : 'Play'}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
