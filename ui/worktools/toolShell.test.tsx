import { act, fireEvent, render, screen } from '@testing-library/react';
import { Plus } from 'lucide-react';
import { MemoryRouter } from 'react-router-dom';
import { vi } from 'vitest';
import { HeaderSlotProvider } from '../shell/headerSlots';
import { PageHeading } from '../shell/PageHeading';
import { setUpShellHost } from '../shell/testHost';
import { guidesDone } from './testTools';
import { ToolGuide, ToolQuickEntry, ToolViewSwitch } from './toolShell';
import { matchSearch, useViewQuery } from './viewQuery';
import { useWorkToolsStore } from './workToolsStore';

describe('matchSearch', () => {
  it.each<[string, (string | undefined | null)[], boolean]>([
    ['   ', [], true],
    ['', ['anything'], true],
    ['MILK  bread', ['Buy milk', 'and Bread'], true],
    ['milk bread', ['Buy milk'], false],
    ['a b', ['a', '', null, undefined, 'b'], true],
    ['ab', ['a', 'b'], false],
  ])('%j in %j is %s', (query, fields, result) => {
    expect(matchSearch(query, ...fields)).toBe(result);
  });
});

function ShowQuery() {
  return <output>[{useViewQuery()}]</output>;
}

it('useViewQuery reads the trimmed q', () => {
  render(
    <MemoryRouter initialEntries={['/worktools/todo?q=%20%20milk%20']}>
      <ShowQuery />
    </MemoryRouter>,
  );
  expect(screen.getByRole('status').textContent).toBe('[milk]');
});

describe('ToolGuide', () => {
  beforeEach(() => {
    setUpShellHost();
    useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
  });

  function renderGuide(onOpen = vi.fn(), onVisibilityChange = vi.fn()) {
    render(
      <MemoryRouter>
        <HeaderSlotProvider>
          <PageHeading title="Notes" />
          <ToolGuide tool="Notes" title="Start writing" description="Notes are files." onOpen={onOpen} onVisibilityChange={onVisibilityChange}>
            {(dismiss) => (
              <button type="button" onClick={dismiss}>
                Got it
              </button>
            )}
          </ToolGuide>
        </HeaderSlotProvider>
      </MemoryRouter>,
    );
    return { onOpen, onVisibilityChange };
  }

  const card = () => screen.queryByRole('region', { name: 'Notes getting started' });

  it('appears once the store is initialised, and dismissing records the tool as completed', () => {
    const { onVisibilityChange } = renderGuide();
    expect(card()).toBeNull();
    act(() => useWorkToolsStore.setState({ isInitialized: true }));
    expect(card()).not.toBeNull();
    expect(onVisibilityChange).toHaveBeenLastCalledWith(true);
    fireEvent.click(screen.getByRole('button', { name: 'Got it' }));
    expect(card()).toBeNull();
    expect(onVisibilityChange).toHaveBeenLastCalledWith(false);
    expect(useWorkToolsStore.getState().uiPreferences.completedToolGuides).toEqual(['Notes']);
  });

  it('opens again from the tool menu row and closes from it', () => {
    useWorkToolsStore.setState({
      isInitialized: true,
      uiPreferences: guidesDone(['Notes']),
    });
    const { onOpen } = renderGuide();
    expect(card()).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Oxle menu' }));
    const row = screen.getByRole('button', { name: 'Help with Notes' });
    expect(row.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(row);
    expect(onOpen).toHaveBeenCalledTimes(1);
    expect(card()).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss getting started' }));
    expect(card()).toBeNull();
    expect(useWorkToolsStore.getState().uiPreferences.completedToolGuides).toEqual(['Notes']);
  });
});

it('ToolViewSwitch presses the current value and reports clicks; ToolQuickEntry submits only when enabled', () => {
  const onChange = vi.fn();
  const onSubmit = vi.fn();
  const { rerender } = render(
    <>
      <ToolViewSwitch label="View" options={[['pending', 'Pending'], ['history', 'History']] as const} value="pending" onChange={onChange} />
      <ToolQuickEntry icon={Plus} action="Add" onSubmit={onSubmit} disabled>
        <input name="text" defaultValue="Milk" aria-label="Task" />
      </ToolQuickEntry>
    </>,
  );
  expect(screen.getByRole('group', { name: 'View' }).textContent).toBe('Pending|History');
  expect(screen.getByRole('button', { name: 'Pending' }).getAttribute('aria-pressed')).toBe('true');
  fireEvent.click(screen.getByRole('button', { name: 'History' }));
  expect(onChange).toHaveBeenCalledWith('history');

  fireEvent.submit(screen.getByRole('textbox', { name: 'Task' }).closest('form')!);
  expect(onSubmit).not.toHaveBeenCalled();
  rerender(
    <ToolQuickEntry icon={Plus} action="Add" onSubmit={onSubmit}>
      <input name="text" defaultValue="Milk" aria-label="Task" />
    </ToolQuickEntry>,
  );
  fireEvent.click(screen.getByRole('button', { name: 'Add' }));
  expect((onSubmit.mock.calls[0][0] as FormData).get('text')).toBe('Milk');
});
