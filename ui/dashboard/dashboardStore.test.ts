import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeStorage, type FakeStorage } from '../persistence/fakeStorage';
import { flushAllSaves, resetSaveQueueForTests } from '../persistence/saveQueue';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import {
  DEFAULT_CITIES,
  DEFAULT_WIDGET_ORDER,
  normalizeWidgetSizes,
  reorderWidgets,
  restoreWidgetOrder,
  useDashboardStore,
  widgetSize,
  type WidgetId,
} from './dashboardStore';
import { dropPlace, menuRows, moveAmongShown, shownWidgets } from './widgetLayout';

const PATH = 'dashboard/dashboard.json';
let host: FakeHost;
let storage: FakeStorage;
const store = () => useDashboardStore.getState();
const stored = () => JSON.parse(storage.documents.get(PATH)!.content);
const writes = () => host.callsOf('workspace_write').filter((c) => c.args.filename === 'dashboard.json');

beforeEach(() => {
  resetSaveQueueForTests();
  useDashboardStore.setState(useDashboardStore.getInitialState(), true);
  host = installFakeHost();
  storage = installFakeStorage(host);
});
afterEach(() => host.uninstall());

describe('widget order and size rules', () => {
  it('restores a stored order: known ids once, continue first, time after it, the rest in default order', () => {
    const cases: [stored: unknown, restored: WidgetId[]][] = [
      [undefined, DEFAULT_WIDGET_ORDER],
      [{ clock: 1 }, DEFAULT_WIDGET_ORDER],
      [[], DEFAULT_WIDGET_ORDER],
      [['clock', 'time'], ['continue', 'clock', 'time', 'composition', 'projects', 'out', 'birthdays']],
      [['clock', 'continue'], ['clock', 'continue', 'time', 'composition', 'projects', 'out', 'birthdays']],
      [['out', 'nope', 'out', 7, 'birthdays'], ['continue', 'time', 'out', 'birthdays', 'composition', 'projects', 'clock']],
      [
        ['birthdays', 'out', 'projects', 'composition', 'clock', 'time', 'continue'],
        ['birthdays', 'out', 'projects', 'composition', 'clock', 'time', 'continue'],
      ],
    ];
    for (const [input, restored] of cases) expect(restoreWidgetOrder(input), JSON.stringify(input)).toEqual(restored);
  });

  it('keeps only sizes that are exactly 1, 2 or 3, and falls back to the default size', () => {
    const cases: [stored: unknown, sizes: Record<string, number>][] = [
      [undefined, {}],
      [[2], {}],
      [{ time: 1, clock: 3, out: 4, birthdays: 0, projects: '2', continue: 2.5, composition: null }, { time: 1, clock: 3 }],
    ];
    for (const [input, sizes] of cases) expect(normalizeWidgetSizes(input), JSON.stringify(input)).toEqual(sizes);
    expect(DEFAULT_WIDGET_ORDER.map((id) => widgetSize({ time: 1 }, id))).toEqual([2, 1, 1, 1, 1, 1, 1]);
  });

  it('reorders before or after a target, and not at all for itself or unknown ids', () => {
    const order = ['a', 'b', 'c', 'd'];
    const cases: [moved: string, target: string, after: boolean, result: string][] = [
      ['d', 'b', false, 'adbc'],
      ['a', 'c', true, 'bcad'],
      ['a', 'd', true, 'bcda'],
      ['c', 'a', false, 'cabd'],
      ['b', 'b', true, 'abcd'],
      ['x', 'b', false, 'abcd'],
      ['b', 'x', false, 'abcd'],
    ];
    for (const [moved, target, after, result] of cases) {
      expect(reorderWidgets(order, moved, target, after).join(''), `${moved} ${after ? 'after' : 'before'} ${target}`).toBe(result);
    }
  });

  it('moves a widget past its shown neighbour only, and not past either end', () => {
    const order: WidgetId[] = [...DEFAULT_WIDGET_ORDER];
    const visible = { ...Object.fromEntries(order.map((id) => [id, true])), time: false };
    const shown = shownWidgets(order, visible, '');
    expect(shown).toEqual(['continue', 'composition', 'projects', 'out', 'birthdays', 'clock']);
    const cases: [id: WidgetId, direction: -1 | 1, result: WidgetId[]][] = [
      ['continue', 1, ['time', 'composition', 'continue', 'projects', 'out', 'birthdays', 'clock']],
      ['composition', -1, ['composition', 'continue', 'time', 'projects', 'out', 'birthdays', 'clock']],
      ['continue', -1, order],
      ['clock', 1, order],
      ['time', 1, order],
    ];
    for (const [id, direction, result] of cases) expect(moveAmongShown(order, shown, id, direction), `${id} ${direction}`).toEqual(result);
  });

  it('shows the visible widgets whose label matches the search, and lists the menu rows in menu order', () => {
    const visible = { continue: true, time: true, composition: false, projects: true, out: true, birthdays: true, clock: true, extra: false };
    expect(shownWidgets(DEFAULT_WIDGET_ORDER, visible, '')).toEqual(['continue', 'time', 'projects', 'out', 'birthdays', 'clock']);
    expect(shownWidgets(DEFAULT_WIDGET_ORDER, visible, 'TIME')).toEqual(['time']);
    expect(shownWidgets(DEFAULT_WIDGET_ORDER, visible, 'team')).toEqual([]);
    expect(menuRows(visible).map((r) => `${r.label}${r.visible ? '' : ' (hidden)'}`)).toEqual([
      'Continue',
      'Time Tracker',
      'My team (hidden)',
      "Who's out",
      'Birthdays',
      'World clock',
      'Active projects',
      'extra (hidden)',
    ]);
    expect([dropPlace(10, 0, 100), dropPlace(49, 0, 100), dropPlace(50, 0, 100), dropPlace(90, 0, 100)]).toEqual(['before', 'before', 'after', 'after']);
  });
});

describe('dashboard.json', () => {
  it('starts from the defaults without a document and writes them once loading has ended', async () => {
    store().toggleWidget('clock');
    await flushAllSaves();
    expect(writes()).toHaveLength(0);
    useDashboardStore.setState(useDashboardStore.getInitialState(), true);

    await store().initialize();
    await flushAllSaves();
    expect(writes()).toHaveLength(1);
    expect(stored()).toEqual({
      cities: DEFAULT_CITIES,
      visibleWidgets: Object.fromEntries(DEFAULT_WIDGET_ORDER.map((id) => [id, true])),
      widgetOrder: DEFAULT_WIDGET_ORDER,
      widgetSizes: {},
    });
  });

  it('loads stored values over the defaults, normalised, and writes every later change', async () => {
    storage.documents.set(PATH, {
      content: JSON.stringify({
        cities: [{ id: 'c', name: 'Kathmandu', timezone: 'Asia/Kathmandu' }],
        visibleWidgets: { out: false, legacy: true },
        widgetOrder: ['clock', 'gone', 'time'],
        widgetSizes: { clock: 3, time: 4 },
      }),
    });
    await store().initialize();
    expect(store().cities).toEqual([{ id: 'c', name: 'Kathmandu', timezone: 'Asia/Kathmandu' }]);
    expect(store().visibleWidgets.out).toBe(false);
    expect(store().visibleWidgets.continue).toBe(true);
    expect(store().visibleWidgets.legacy).toBe(true);
    expect(store().widgetOrder.slice(0, 3)).toEqual(['continue', 'clock', 'time']);
    expect(store().widgetSizes).toEqual({ clock: 3 });

    store().setWidgetSize('time', 1);
    store().toggleWidget('out');
    store().setWidgetOrder(reorderWidgets(store().widgetOrder, 'time', 'continue'));
    store().removeCity('c');
    for (const id of ['1', '2', '3', '4', '5', '6']) store().addCity({ id, name: `City ${id}`, timezone: 'Etc/UTC' });
    await flushAllSaves();
    const document = stored();
    expect(Object.keys(document)).toEqual(['cities', 'visibleWidgets', 'widgetOrder', 'widgetSizes']);
    expect(document.widgetSizes).toEqual({ clock: 3, time: 1 });
    expect(document.visibleWidgets.out).toBe(true);
    expect(document.widgetOrder.slice(0, 3)).toEqual(['time', 'continue', 'clock']);
    // A sixth city is refused.
    expect(document.cities.map((c: { id: string }) => c.id)).toEqual(['1', '2', '3', '4', '5']);
  });

  it('fails to initialise when the document cannot be read, and then writes nothing', async () => {
    host.fail('workspace_read', 'Cannot recover dashboard.json. Original files were preserved.');
    await expect(store().initialize()).rejects.toBeTruthy();
    store().toggleWidget('time');
    await flushAllSaves();
    expect(store().isInitialized).toBe(false);
    expect(writes()).toHaveLength(0);
  });
});
