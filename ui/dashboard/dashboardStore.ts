// The dashboard's layout and world clocks, kept in dashboard/dashboard.json. Loaded at start-up
// with the other Tools stores; from the end of loading on, every change writes the document.

import { create } from 'zustand';
import { workspaceRead, workspaceWrite } from '../persistence/storeAccess';
import { registerToolStoreInitializer } from '../persistence/toolStores';

export type WidgetId = 'continue' | 'time' | 'composition' | 'projects' | 'out' | 'birthdays' | 'clock';
export type WidgetSize = 1 | 2 | 3;

/** Labels by widget id; the key order is the default widget order. */
export const DASHBOARD_WIDGET_LABELS: Readonly<Record<WidgetId, string>> = {
  continue: 'Continue',
  time: 'Time Tracker',
  composition: 'My team',
  projects: 'Active projects',
  out: "Who's out",
  birthdays: 'Birthdays',
  clock: 'World clock',
};

export const DEFAULT_WIDGET_ORDER = Object.keys(DASHBOARD_WIDGET_LABELS) as WidgetId[];

export const DEFAULT_WIDGET_SIZES: Readonly<Record<WidgetId, WidgetSize>> = {
  continue: 2,
  time: 2,
  composition: 1,
  projects: 1,
  out: 1,
  birthdays: 1,
  clock: 1,
};

export interface WorldClockCity {
  id: string;
  name: string;
  timezone: string;
}

export const MAX_CITIES = 5;

export const DEFAULT_CITIES: readonly WorldClockCity[] = [
  { id: '1', name: 'New York', timezone: 'America/New_York' },
  { id: '2', name: 'London', timezone: 'Europe/London' },
  { id: '3', name: 'Tokyo', timezone: 'Asia/Tokyo' },
];

export const DASHBOARD_DOC = { folder: 'dashboard', file: 'dashboard.json' } as const;

export interface DashboardData {
  cities: WorldClockCity[];
  /** One flag per widget id; stored ids that are no widget are kept as they are. */
  visibleWidgets: Record<string, boolean>;
  widgetOrder: WidgetId[];
  /** Only sizes that were chosen; a widget without one uses its default size. */
  widgetSizes: Record<string, WidgetSize>;
  isInitialized: boolean;
}

export interface DashboardActions {
  setWidgetSize(id: string, size: WidgetSize): void;
  addCity(city: WorldClockCity): void;
  removeCity(id: string): void;
  toggleWidget(id: string): void;
  setWidgetOrder(order: WidgetId[]): void;
  initialize(): Promise<void>;
}

export type DashboardState = DashboardData & DashboardActions;

export function isWidgetId(value: unknown): value is WidgetId {
  return typeof value === 'string' && Object.hasOwn(DASHBOARD_WIDGET_LABELS, value);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * The known ids of a stored order, first occurrence only; "continue" first and "time" right after
 * it when they are missing, then every other missing widget in default order.
 */
export function restoreWidgetOrder(stored: unknown): WidgetId[] {
  if (!Array.isArray(stored)) return [...DEFAULT_WIDGET_ORDER];
  const order: WidgetId[] = [];
  for (const id of stored) if (isWidgetId(id) && !order.includes(id)) order.push(id);
  if (!order.includes('continue')) order.unshift('continue');
  if (!order.includes('time')) order.splice(order.indexOf('continue') + 1, 0, 'time');
  for (const id of DEFAULT_WIDGET_ORDER) if (!order.includes(id)) order.push(id);
  return order;
}

/** The entries of a stored object whose value is exactly 1, 2 or 3. */
export function normalizeWidgetSizes(stored: unknown): Record<string, WidgetSize> {
  const sizes: Record<string, WidgetSize> = {};
  if (!isObject(stored)) return sizes;
  for (const [id, size] of Object.entries(stored)) if (size === 1 || size === 2 || size === 3) sizes[id] = size;
  return sizes;
}

/** The order with `moved` put before `target`, or right after it; unchanged when either is missing. */
export function reorderWidgets<T extends string>(order: readonly T[], moved: T, target: T, after = false): T[] {
  if (moved === target || !order.includes(moved) || !order.includes(target)) return [...order];
  const next = order.filter((id) => id !== moved);
  next.splice(next.indexOf(target) + (after ? 1 : 0), 0, moved);
  return next;
}

export function widgetSize(sizes: Readonly<Record<string, WidgetSize>>, id: WidgetId): WidgetSize {
  return sizes[id] ?? DEFAULT_WIDGET_SIZES[id];
}

function defaultVisibility(): Record<string, boolean> {
  return Object.fromEntries(DEFAULT_WIDGET_ORDER.map((id) => [id, true]));
}

function isCity(value: unknown): value is WorldClockCity {
  return isObject(value) && typeof value.id === 'string' && typeof value.name === 'string' && typeof value.timezone === 'string';
}

export const useDashboardStore = create<DashboardState>()((set, get) => ({
  cities: [...DEFAULT_CITIES],
  visibleWidgets: defaultVisibility(),
  widgetOrder: [...DEFAULT_WIDGET_ORDER],
  widgetSizes: {},
  isInitialized: false,

  setWidgetSize(id, size) {
    if (size !== 1 && size !== 2 && size !== 3) return;
    if (get().widgetSizes[id] === size) return;
    set((s) => ({ widgetSizes: { ...s.widgetSizes, [id]: size } }));
  },

  addCity(city) {
    if (get().cities.length >= MAX_CITIES) return;
    set((s) => ({ cities: [...s.cities, city] }));
  },

  removeCity(id) {
    set((s) => ({ cities: s.cities.filter((c) => c.id !== id) }));
  },

  toggleWidget(id) {
    set((s) => ({ visibleWidgets: { ...s.visibleWidgets, [id]: !(s.visibleWidgets[id] ?? true) } }));
  },

  setWidgetOrder(order) {
    set({ widgetOrder: [...order] });
  },

  async initialize() {
    const stored = await workspaceRead(DASHBOARD_DOC.folder, DASHBOARD_DOC.file);
    if (isObject(stored)) {
      const visible = isObject(stored.visibleWidgets) ? stored.visibleWidgets : {};
      set({
        cities: Array.isArray(stored.cities) ? stored.cities.filter(isCity) : [...DEFAULT_CITIES],
        widgetSizes: normalizeWidgetSizes(stored.widgetSizes),
        visibleWidgets: {
          ...defaultVisibility(),
          ...(Object.fromEntries(Object.entries(visible).filter(([, v]) => typeof v === 'boolean')) as Record<string, boolean>),
        },
        widgetOrder: restoreWidgetOrder(stored.widgetOrder),
      });
    }
    set({ isInitialized: true });
  },
}));

// The end of loading counts as a change, so the normalised layout is written back once.
useDashboardStore.subscribe((state, previous) => {
  if (!state.isInitialized) return;
  if (
    previous.isInitialized &&
    state.cities === previous.cities &&
    state.visibleWidgets === previous.visibleWidgets &&
    state.widgetOrder === previous.widgetOrder &&
    state.widgetSizes === previous.widgetSizes
  ) {
    return;
  }
  void workspaceWrite(DASHBOARD_DOC.folder, DASHBOARD_DOC.file, {
    cities: state.cities,
    visibleWidgets: state.visibleWidgets,
    widgetOrder: state.widgetOrder,
    widgetSizes: state.widgetSizes,
  });
});

registerToolStoreInitializer('dashboard', () => useDashboardStore.getState().initialize());
