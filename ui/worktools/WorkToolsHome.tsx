// The Tools module: the page heading, the selected tool's page and the reorderable tool roster.

import { Suspense, useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { HeaderSlotProvider } from '../shell/headerSlots';
import { PageHeading } from '../shell/PageHeading';
import { Roster } from '../shell/Roster';
import { IconPicker } from './IconPicker';
import { startRecentActivityWatchers, useRecentActivityStore } from './recentActivityStore';
import { ToolIcon } from './toolIcons';
import { toolPages } from './toolPages';
import { isToolActive, moveTool, rosterOrder, selectedToolId, toolById, type ToolDefinition, type ToolId } from './tools';
import '../shell/controls.css';
import './WorkToolsHome.css';

interface MenuState {
  tool: ToolDefinition;
  x: number;
  y: number;
}

export function ToolLoading() {
  return <div className="tool-loading">Loading tool…</div>;
}

export function WorkToolsHome() {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const toolOrder = useSettingsStore((s) => s.toolOrder);
  const iconTheme = useSettingsStore((s) => s.toolIconTheme);
  const overrides = useSettingsStore((s) => s.libraryIconOverrides);
  const setToolOrder = useSettingsStore((s) => s.setToolOrder);
  const setOverride = useSettingsStore((s) => s.setLibraryIconOverride);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [picking, setPicking] = useState<ToolDefinition | null>(null);

  useEffect(() => {
    // A failed load keeps the records in memory unsaved; the next opening of the shell retries.
    useRecentActivityStore
      .getState()
      .initialize()
      .catch(() => {});
    return startRecentActivityWatchers();
  }, []);

  const roster = rosterOrder(toolOrder);
  const selected = toolById(selectedToolId(pathname))!;
  const Page = toolPages[selected.id];

  const move = (id: ToolId, direction: -1 | 1) => {
    const ids = roster.map((tool) => tool.id);
    const next = moveTool(ids, id, direction);
    if (next.some((tool, i) => tool !== ids[i])) setToolOrder(next);
  };

  const items = roster.map((tool) => ({
    id: tool.id,
    label: tool.name,
    color: tool.color,
    icon: <ToolIcon tool={tool} theme={iconTheme} override={overrides[tool.id]} />,
    active: isToolActive(tool.id, pathname),
    onClick: () => navigate(`/worktools/${tool.id}`),
    onContextMenu: (event: MouseEvent<HTMLButtonElement>) => {
      event.preventDefault();
      setMenu({ tool, x: event.clientX, y: event.clientY });
    },
  }));

  const isDashboard = selected.id === 'dashboard';

  return (
    <HeaderSlotProvider>
      <div className="worktools-home">
        <PageHeading title={isDashboard ? 'OXLE' : selected.name} menuTitle={selected.name} />
        <div className="worktools-page">
          <Suspense fallback={<ToolLoading />}>
            <Page />
          </Suspense>
        </div>
        <Roster title="Tools" items={items} onReorder={(ids) => setToolOrder(ids)} />
      </div>
      {menu && (
        <ToolContextMenu
          menu={menu}
          hasOverride={(overrides[menu.tool.id] ?? '') !== ''}
          onClose={() => setMenu(null)}
          onMove={(direction) => move(menu.tool.id, direction)}
          onChangeIcon={() => setPicking(menu.tool)}
          onReset={() => setOverride(menu.tool.id, '')}
        />
      )}
      {picking && <IconPicker tool={picking} onClose={() => setPicking(null)} />}
    </HeaderSlotProvider>
  );
}

interface ToolContextMenuProps {
  menu: MenuState;
  hasOverride: boolean;
  onClose(): void;
  onMove(direction: -1 | 1): void;
  onChangeIcon(): void;
  onReset(): void;
}

function ToolContextMenu({ menu, hasOverride, onClose, onMove, onChangeIcon, onReset }: ToolContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState({ left: menu.x, top: menu.y });

  // Opened at the pointer, but kept inside the window.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const { width, height } = el.getBoundingClientRect();
    setPosition({
      left: Math.max(4, Math.min(menu.x, window.innerWidth - width - 4)),
      top: Math.max(4, Math.min(menu.y, window.innerHeight - height - 4)),
    });
  }, [menu.x, menu.y]);

  useEffect(() => {
    const onPress = (event: globalThis.MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [onClose]);

  const act = (action: () => void) => () => {
    action();
    onClose();
  };

  return (
    <div ref={ref} className="oxle-flyout tool-context-menu" role="menu" aria-label={menu.tool.name} style={position}>
      <div className="tool-context-label">{menu.tool.name}</div>
      <button type="button" role="menuitem" className="oxle-menu-item" onClick={act(() => onMove(-1))}>
        Move left
      </button>
      <button type="button" role="menuitem" className="oxle-menu-item" onClick={act(() => onMove(1))}>
        Move right
      </button>
      <div className="tool-context-separator" role="separator" />
      <button type="button" role="menuitem" className="oxle-menu-item" onClick={act(onChangeIcon)}>
        Change Icon
      </button>
      {hasOverride && (
        <button type="button" role="menuitem" className="oxle-menu-item" onClick={act(onReset)}>
          Reset Default
        </button>
      )}
    </div>
  );
}
