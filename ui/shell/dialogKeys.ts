import type { KeyboardEvent } from 'react';

/**
 * Key handler for a dialog's overlay: Escape closes the dialog as its Cancel does, and stops
 * there, so that a dialog opened over another one closes alone.
 */
export function closeOnEscape(close: () => void) {
  return (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.stopPropagation();
    close();
  };
}
