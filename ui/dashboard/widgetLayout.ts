// Which widgets the dashboard shows, the rows of its menu, and moving a widget past its shown
// neighbour.

import { matchSearch } from '../worktools/viewQuery';
import { DASHBOARD_WIDGET_LABELS, isWidgetId, reorderWidgets, type WidgetId } from './dashboardStore';

/** The order of the rows of "Visible widgets" in the menu; further stored ids follow. */
const MENU_ORDER: readonly WidgetId[] = ['continue', 'time', 'composition', 'out', 'birthdays', 'clock', 'projects'];

/** The widgets of the order that are visible and whose label matches the search text. */
export function shownWidgets(order: readonly WidgetId[], visible: Readonly<Record<string, boolean>>, query: string): WidgetId[] {
  return order.filter((id) => visible[id] === true && matchSearch(query, DASHBOARD_WIDGET_LABELS[id]));
}

export interface MenuRow {
  id: string;
  label: string;
  visible: boolean;
}

/** One row per id of `visibleWidgets`: the widgets in menu order, then any other stored id by its id. */
export function menuRows(visible: Readonly<Record<string, boolean>>): MenuRow[] {
  const ids = Object.keys(visible);
  const known = MENU_ORDER.filter((id) => ids.includes(id));
  const others = ids.filter((id) => !isWidgetId(id));
  return [...known, ...others].map((id) => ({
    id,
    label: isWidgetId(id) ? DASHBOARD_WIDGET_LABELS[id] : id,
    visible: visible[id] === true,
  }));
}

/**
 * The order after moving `id` one place among the shown widgets: before its shown predecessor, or
 * after its shown successor. Unchanged at either end of the shown list.
 */
export function moveAmongShown(order: readonly WidgetId[], shown: readonly WidgetId[], id: WidgetId, direction: -1 | 1): WidgetId[] {
  const at = shown.indexOf(id);
  const neighbour = at < 0 ? undefined : shown[at + direction];
  if (neighbour === undefined) return [...order];
  return reorderWidgets(order, id, neighbour, direction === 1);
}

/** Where a dragged widget lands over a frame: before it in its upper half, else after it. */
export function dropPlace(pointerY: number, top: number, height: number): 'before' | 'after' {
  return pointerY < top + height / 2 ? 'before' : 'after';
}
