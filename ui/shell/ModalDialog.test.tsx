import { fireEvent, render, screen } from '@testing-library/react';
import { vi } from 'vitest';
import { DialogActions, ModalDialog } from './ModalDialog';

function open(closeOnBackdrop: boolean, onSubmit?: () => void) {
  const onClose = vi.fn();
  render(
    <ModalDialog className="test-panel" labelledBy="t" onClose={onClose} closeOnBackdrop={closeOnBackdrop} onSubmit={onSubmit}>
      <h2 id="t">Title</h2>
      <DialogActions submitText="Save" onCancel={onClose} />
    </ModalDialog>,
  );
  const panel = screen.getByRole('dialog', { name: 'Title' });
  return { onClose, panel, overlay: panel.parentElement! };
}

it.each([
  ['closes on a press on the dimmed page when asked to', true, 'overlay', 1],
  ['stays open for a press inside the panel', true, 'panel', 0],
  ['stays open for a press on the dimmed page otherwise', false, 'overlay', 0],
] as const)('%s', (_, closeOnBackdrop, target, closes) => {
  const { onClose, panel, overlay } = open(closeOnBackdrop);
  fireEvent.pointerDown(target === 'overlay' ? overlay : panel);
  expect(onClose).toHaveBeenCalledTimes(closes);
});

it('as a form, hands the submit to its handler and keeps the page where it is', () => {
  const onSubmit = vi.fn();
  const { panel } = open(false, onSubmit);
  expect(panel.tagName).toBe('FORM');
  expect(fireEvent.submit(panel)).toBe(false);
  expect(onSubmit).toHaveBeenCalledTimes(1);
});
