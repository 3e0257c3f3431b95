// The Tools module's start page: a grid of widgets that the user shows, hides, sizes and
// reorders (with the buttons, the arrow keys or by dragging a widget's handle).

import { ArrowDown, ArrowUp, Check, GripVertical, LayoutGrid, Move, SearchX } from 'lucide-react';
import { useState, type DragEvent, type KeyboardEvent, type ReactNode } from 'react';
import { ToolEmptyState, ToolMenuPortal } from '../worktools/toolShell';
import { useViewQuery } from '../worktools/viewQuery';
import { ClockWidget } from './ClockWidget';
import { ContinueWidget } from './ContinueWidget';
import { DASHBOARD_WIDGET_LABELS, reorderWidgets, useDashboardStore, widgetSize, type WidgetId, type WidgetSize } from './dashboardStore';
import { ProjectsWidget } from './ProjectsWidget';
import { BirthdaysWidget, CompositionWidget, OutWidget } from './TeamWidgets';
import { TimeWidget } from './TimeWidget';
import { dropPlace, menuRows, moveAmongShown, shownWidgets } from './widgetLayout';
import '../shell/controls.css';
import './Dashboard.css';

export const WIDGET_DRAG_TYPE = 'application/oxle-widget';

const SIZES: readonly (readonly [WidgetSize, string, string])[] = [
  [1, 'S', 'Small'],
  [2, 'M', 'Medium'],
  [3, 'L', 'Large'],
];

function WidgetBody({ id, size }: { id: WidgetId; size: WidgetSize }) {
  switch (id) {
    case 'continue':
      return <ContinueWidget />;
    case 'time':
      return <TimeWidget compact={size === 1} />;
    case 'composition':
      return <CompositionWidget />;
    case 'projects':
      return <ProjectsWidget />;
    case 'out':
      return <OutWidget />;
    case 'birthdays':
      return <BirthdaysWidget />;
    case 'clock':
      return <ClockWidget />;
  }
}

interface DropTarget {
  id: WidgetId;
  place: 'before' | 'after';
}

export function ManagerDashboard() {
  const query = useViewQuery();
  const widgetOrder = useDashboardStore((s) => s.widgetOrder);
  const visibleWidgets = useDashboardStore((s) => s.visibleWidgets);
  const widgetSizes = useDashboardStore((s) => s.widgetSizes);
  const setWidgetOrder = useDashboardStore((s) => s.setWidgetOrder);
  const setWidgetSize = useDashboardStore((s) => s.setWidgetSize);
  const toggleWidget = useDashboardStore((s) => s.toggleWidget);
  const [arranging, setArranging] = useState(false);
  const [dragging, setDragging] = useState<WidgetId | null>(null);
  const [dropTarget, setDropTarget] = useState<DropTarget | null>(null);
  const [announcement, setAnnouncement] = useState('');

  const shown = shownWidgets(widgetOrder, visibleWidgets, query);

  const toggleArranging = () => {
    setArranging((a) => !a);
    setDragging(null);
    setDropTarget(null);
  };

  const move = (id: WidgetId, direction: -1 | 1) => {
    const next = moveAmongShown(widgetOrder, shown, id, direction);
    if (next.every((w, i) => w === widgetOrder[i])) return;
    setWidgetOrder(next);
    setAnnouncement(`${DASHBOARD_WIDGET_LABELS[id]} moved ${direction === -1 ? 'earlier' : 'later'}.`);
  };

  const carriesWidget = (event: DragEvent) =>
    dragging !== null || Array.from(event.dataTransfer?.types ?? []).includes(WIDGET_DRAG_TYPE);

  const dragOver = (event: DragEvent<HTMLElement>, id: WidgetId) => {
    if (!arranging || !carriesWidget(event)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
    const rect = event.currentTarget.getBoundingClientRect();
    const place = dropPlace(event.clientY, rect.top, rect.height);
    if (dropTarget?.id !== id || dropTarget.place !== place) setDropTarget({ id, place });
  };

  const drop = (event: DragEvent<HTMLElement>, id: WidgetId) => {
    if (!arranging || !carriesWidget(event)) return;
    event.preventDefault();
    const carried = event.dataTransfer?.getData(WIDGET_DRAG_TYPE) || dragging;
    const rect = event.currentTarget.getBoundingClientRect();
    const place = dropPlace(event.clientY, rect.top, rect.height);
    setDragging(null);
    setDropTarget(null);
    const moved = widgetOrder.find((w) => w === carried);
    if (!moved || moved === id) return;
    setWidgetOrder(reorderWidgets(widgetOrder, moved, id, place === 'after'));
    setAnnouncement('Widget order updated.');
  };

  return (
    <div className="dashboard-page">
      <ToolMenuPortal>
        <button type="button" className="tool-menu-row" onClick={toggleArranging}>
          <Move size={16} aria-hidden />
          <span>{arranging ? 'Finish arranging widgets' : 'Arrange widgets'}</span>
        </button>
        <details className="dash-menu-widgets">
          <summary className="tool-menu-row">Widgets</summary>
          <div role="group" aria-label="Visible widgets">
            {menuRows(visibleWidgets).map((row) => (
              <button key={row.id} type="button" className="tool-menu-row" aria-pressed={row.visible} onClick={() => toggleWidget(row.id)}>
                <span className="dash-menu-check" aria-hidden>
                  {row.visible && <Check size={14} />}
                </span>
                <span>{row.label}</span>
              </button>
            ))}
          </div>
        </details>
      </ToolMenuPortal>

      {shown.length === 0 ? (
        query !== '' ? (
          <ToolEmptyState icon={SearchX} title="No matching widgets" />
        ) : (
          <ToolEmptyState icon={LayoutGrid} title="No widgets visible" description="Choose widgets in the Dashboard menu." />
        )
      ) : (
        <div className={arranging ? 'dashboard-grid arranging' : 'dashboard-grid'}>
          {shown.map((id, index) => (
            <WidgetFrame
              key={id}
              id={id}
              size={widgetSize(widgetSizes, id)}
              arranging={arranging}
              first={index === 0}
              last={index === shown.length - 1}
              dragged={dragging === id}
              dropPlace={dropTarget?.id === id && dragging !== id ? dropTarget.place : null}
              onMove={(direction) => move(id, direction)}
              onSize={(size) => setWidgetSize(id, size)}
              onDragStart={(event) => {
                event.dataTransfer?.setData(WIDGET_DRAG_TYPE, id);
                if (event.dataTransfer) event.dataTransfer.effectAllowed = 'move';
                setDragging(id);
              }}
              onDragEnd={() => {
                setDragging(null);
                setDropTarget(null);
              }}
              onDragOver={(event) => dragOver(event, id)}
              onDragLeave={(event) => {
                if (!event.currentTarget.contains(event.relatedTarget as Node | null)) {
                  setDropTarget((t) => (t?.id === id ? null : t));
                }
              }}
              onDrop={(event) => drop(event, id)}
            >
              <WidgetBody id={id} size={widgetSize(widgetSizes, id)} />
            </WidgetFrame>
          ))}
        </div>
      )}
      <div className="dash-status" role="status">
        {announcement}
      </div>
    </div>
  );
}

interface WidgetFrameProps {
  id: WidgetId;
  size: WidgetSize;
  arranging: boolean;
  first: boolean;
  last: boolean;
  dragged: boolean;
  dropPlace: 'before' | 'after' | null;
  onMove(direction: -1 | 1): void;
  onSize(size: WidgetSize): void;
  onDragStart(event: DragEvent<HTMLElement>): void;
  onDragEnd(): void;
  onDragOver(event: DragEvent<HTMLElement>): void;
  onDragLeave(event: DragEvent<HTMLElement>): void;
  onDrop(event: DragEvent<HTMLElement>): void;
  children: ReactNode;
}

function WidgetFrame(props: WidgetFrameProps) {
  const { id, size, arranging, first, last, dragged, dropPlace: place, onMove, onSize, children } = props;
  const label = DASHBOARD_WIDGET_LABELS[id];

  const onHandleKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === 'ArrowLeft' || event.key === 'ArrowUp') onMove(-1);
    else if (event.key === 'ArrowRight' || event.key === 'ArrowDown') onMove(1);
    else return;
    event.preventDefault();
  };

  const classes = ['dash-frame', `size-${size}`, dragged ? 'dragged' : '', place ? `drop-${place}` : ''].filter(Boolean).join(' ');
  return (
    <section
      className={classes}
      aria-label={label}
      data-widget={id}
      onDragOver={props.onDragOver}
      onDragLeave={props.onDragLeave}
      onDrop={props.onDrop}
    >
      {arranging && (
        <div className="dash-frame-toolbar">
          <button
            type="button"
            className="dash-drag-handle"
            draggable
            aria-label={`Drag ${label}. Arrow keys also change its position.`}
            title="Drag to move · arrow keys to reorder"
            onKeyDown={onHandleKey}
            onDragStart={props.onDragStart}
            onDragEnd={props.onDragEnd}
          >
            <GripVertical size={16} aria-hidden />
          </button>
          <div className="dash-size-group" role="group" aria-label={`${label} size`}>
            {SIZES.map(([value, text, title]) => (
              <button key={value} type="button" title={title} aria-pressed={size === value} onClick={() => onSize(value)}>
                {text}
              </button>
            ))}
          </div>
          <span className="dash-toolbar-gap" />
          <button type="button" className="oxle-icon-button dash-icon-button" title="Move earlier" aria-label={`Move ${label} earlier`} disabled={first} onClick={() => onMove(-1)}>
            <ArrowUp size={14} aria-hidden />
          </button>
          <button type="button" className="oxle-icon-button dash-icon-button" title="Move later" aria-label={`Move ${label} later`} disabled={last} onClick={() => onMove(1)}>
            <ArrowDown size={14} aria-hidden />
          </button>
        </div>
      )}
      {place && (
        <div className={`dash-drop-hint ${place}`} aria-hidden>
          Drop {place}
        </div>
      )}
      <div className="dash-frame-body">{children}</div>
    </section>
  );
}
