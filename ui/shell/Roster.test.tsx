import { fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { edgeSpeed, reorderIds, Roster, type RosterItem } from './Roster';
import { setUpShellHost } from './testHost';

function items(active = 'b'): RosterItem[] {
  return ['a', 'b', 'c', 'd'].map((id) => ({
    id,
    label: id.toUpperCase(),
    color: '#123456',
    icon: <span />,
    active: id === active,
    onClick: () => {},
  }));
}

function renderRoster(onReorder?: (ids: string[], dragged: string, target: string) => void) {
  render(
    <MemoryRouter initialEntries={['/worktools']}>
      <Roster title="Tools" items={items()} onReorder={onReorder} />
    </MemoryRouter>,
  );
}

function drop(from: string, to: string) {
  const data = new Map<string, string>();
  const dataTransfer = {
    setData: (type: string, value: string) => void data.set(type, value),
    getData: (type: string) => data.get(type) ?? '',
    effectAllowed: '',
    dropEffect: '',
  };
  fireEvent.dragStart(screen.getByRole('button', { name: from }), { dataTransfer });
  fireEvent.dragOver(screen.getByRole('button', { name: to }), { dataTransfer });
  fireEvent.drop(screen.getByRole('button', { name: to }), { dataTransfer });
  return dataTransfer;
}

describe('Roster', () => {
  beforeEach(() => void setUpShellHost());

  it('is a labelled navigation with the module button first and the active item marked', () => {
    renderRoster();
    const nav = screen.getByRole('navigation', { name: 'Tools navigation' });
    expect(nav.querySelector('button')?.className).toBe('module-cycle-button');
    const active = screen.getByRole('button', { name: 'B' });
    expect(active.getAttribute('aria-current')).toBe('page');
    expect(active.classList.contains('active')).toBe(true);
    expect(active.style.getPropertyValue('--tool-color')).toBe('#123456');
    expect(screen.getByRole('button', { name: 'A' }).hasAttribute('aria-current')).toBe(false);
  });

  it('moves a dropped item to the target index and reports both ids', () => {
    const onReorder = vi.fn();
    renderRoster(onReorder);
    const dataTransfer = drop('D', 'B');
    expect(dataTransfer.effectAllowed).toBe('move');
    expect(onReorder).toHaveBeenCalledWith(['a', 'd', 'b', 'c'], 'd', 'b');

    drop('A', 'C');
    expect(onReorder).toHaveBeenLastCalledWith(['b', 'c', 'a', 'd'], 'a', 'c');

    onReorder.mockClear();
    drop('C', 'C');
    expect(onReorder).not.toHaveBeenCalled();
  });

  it('is not draggable without onReorder', () => {
    renderRoster();
    expect(screen.getByRole('button', { name: 'A' }).getAttribute('draggable')).toBeNull();
  });

  it('shows the overflow buttons only on the side where items are hidden', () => {
    renderRoster();
    const list = document.querySelector('.roster-list') as HTMLElement;
    Object.defineProperty(list, 'clientWidth', { value: 200, configurable: true });
    Object.defineProperty(list, 'scrollWidth', { value: 400, configurable: true });
    const at = (left: number) => {
      list.scrollLeft = left;
      fireEvent.scroll(list);
      return [
        screen.queryByRole('button', { name: 'More options to the left' }) !== null,
        screen.queryByRole('button', { name: 'More options to the right' }) !== null,
      ];
    };
    expect(at(0)).toEqual([false, true]);
    expect(at(1)).toEqual([false, true]);
    expect(at(100)).toEqual([true, true]);
    expect(at(199)).toEqual([true, false]);
    expect(at(200)).toEqual([true, false]);
  });
});

describe('reorderIds', () => {
  it.each([
    [['a', 'b', 'c'], 'c', 'a', ['c', 'a', 'b']],
    [['a', 'b', 'c'], 'a', 'c', ['b', 'c', 'a']],
    [['a', 'b', 'c'], 'b', 'c', ['a', 'c', 'b']],
  ])('%j moving %s onto %s gives %j', (ids, dragged, target, out) => {
    expect(reorderIds(ids, dragged, target)).toEqual(out);
  });
});

describe('edgeSpeed', () => {
  it.each([
    // Wide list: the zone is 60 px.
    [0, 600, -5],
    [30, 600, -2.5],
    [60, 600, 0],
    [300, 600, 0],
    [570, 600, 2.5],
    [600, 600, 5],
    // Narrow list: the zone is a fifth of the width.
    [0, 100, -5],
    [10, 100, -2.5],
    [20, 100, 0],
    [90, 100, 2.5],
  ])('x %d in %d px gives %d', (x, width, speed) => {
    expect(edgeSpeed(x, width)).toBeCloseTo(speed);
  });
});
