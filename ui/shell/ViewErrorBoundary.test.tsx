import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { enqueueSave } from '../persistence/saveQueue';
import { ConfirmDialog } from './ConfirmDialog';
import { setUpShellHost } from './testHost';
import { ViewErrorBoundary } from './ViewErrorBoundary';

function Broken(): never {
  throw new Error('chunk failed');
}

describe('ViewErrorBoundary', () => {
  beforeEach(() => {
    setUpShellHost();
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());

  it('replaces a failing page and reloads only after the saves are written', async () => {
    let attempts = 0;
    await enqueueSave('todos/todos.json', () => (attempts++ < 2 ? Promise.reject('disk full') : Promise.resolve())).catch(
      () => {},
    );
    const onReload = vi.fn();
    render(
      <ViewErrorBoundary onReload={onReload}>
        <Broken />
      </ViewErrorBoundary>,
    );

    const panel = screen.getByRole('alert');
    expect(panel.textContent).toContain('This view could not load');
    expect(panel.textContent).toContain('Could not save todos/todos.json.');
    const button = screen.getByRole('button', { name: 'Reload Oxle view' });

    fireEvent.click(button);
    expect(screen.getByRole('button', { name: 'Saving changes…' })).toHaveProperty('disabled', true);
    await screen.findByText(
      'Some changes could not be saved. Your view was not reloaded. Resolve the save error and try again.',
    );
    expect(onReload).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Reload Oxle view' })).toHaveProperty('disabled', false);

    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Reload Oxle view' })));
    await waitFor(() => expect(onReload).toHaveBeenCalledTimes(1));
  });
});

describe('ConfirmDialog', () => {
  it.each([
    ['error', 'oxle-button-danger'],
    ['warning', 'oxle-button-primary'],
    [undefined, 'oxle-button-primary'],
  ] as const)('type %s gives the confirm button %s', (type, className) => {
    render(<ConfirmDialog isOpen title="T" message="M" type={type} onConfirm={() => {}} onCancel={() => {}} />);
    expect(screen.getByRole('button', { name: 'OK' }).classList.contains(className)).toBe(true);
  });

  it('renders nothing while closed, hides cancel for an empty text, and cancels from the close button', () => {
    const onCancel = vi.fn();
    const { rerender } = render(
      <ConfirmDialog isOpen={false} title="Reset Oxle" message="M" onConfirm={() => {}} onCancel={onCancel} />,
    );
    expect(screen.queryByRole('dialog')).toBeNull();

    rerender(<ConfirmDialog isOpen title="Reset Oxle" message="M" cancelText="" onConfirm={() => {}} onCancel={onCancel} />);
    expect(screen.getByRole('dialog', { name: 'Reset Oxle' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Cancel' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('opens with the focus on its confirm button, and Escape cancels it alone', () => {
    const onCancel = vi.fn();
    const outer = vi.fn();
    render(
      <div onKeyDown={outer}>
        <ConfirmDialog isOpen title="Remove Category" message="M" confirmText="Remove" onConfirm={() => {}} onCancel={onCancel} />
      </div>,
    );
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Remove' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Enter' });
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(outer).toHaveBeenCalledTimes(1); // only the Enter: a dialog underneath is not closed as well
  });
});
