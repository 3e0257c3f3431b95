// The frame of a modal dialog and the header and footer most dialogs have. Escape closes a dialog
// as its Cancel does, and stops there, so a dialog opened over another one closes alone.

import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { closeOnEscape } from './dialogKeys';
import './controls.css';

interface ModalDialogProps {
  /** The panel's own classes, besides the shared panel class. */
  className: string;
  /** The overlay's own classes, besides the shared overlay class. */
  overlayClassName?: string;
  /** The id of the dialog's heading. */
  labelledBy: string;
  onClose(): void;
  /** A press on the dimmed page around the panel closes the dialog as well. */
  closeOnBackdrop?: boolean;
  /** Makes the panel a form; submitting it (Enter, the submit button) calls this. */
  onSubmit?(): void;
  /** Beside the panel, inside the overlay (a dialog this one opens). */
  after?: ReactNode;
  children: ReactNode;
}

export function ModalDialog({ className, overlayClassName, labelledBy, onClose, closeOnBackdrop = false, onSubmit, after, children }: ModalDialogProps) {
  const panel = { className: `oxle-dialog ${className}`, role: 'dialog', 'aria-modal': true, 'aria-labelledby': labelledBy } as const;
  return (
    <div
      className={overlayClassName ? `oxle-overlay ${overlayClassName}` : 'oxle-overlay'}
      onPointerDown={closeOnBackdrop ? (event) => event.target === event.currentTarget && onClose() : undefined}
      onKeyDown={closeOnEscape(onClose)}
    >
      {onSubmit ? (
        <form
          {...panel}
          onSubmit={(event) => {
            event.preventDefault();
            onSubmit();
          }}
        >
          {children}
        </form>
      ) : (
        <div {...panel}>{children}</div>
      )}
      {after}
    </div>
  );
}

interface DialogHeaderProps {
  className: string;
  /** The close button's own class, which gives its size. */
  closeClassName: string;
  closeLabel?: string;
  onClose(): void;
  children: ReactNode;
}

/** The heading of a dialog with the close button at its end. */
export function DialogHeader({ className, closeClassName, closeLabel = 'Close', onClose, children }: DialogHeaderProps) {
  return (
    <header className={className}>
      {children}
      <button type="button" className={`oxle-icon-button ${closeClassName}`} aria-label={closeLabel} onClick={onClose}>
        <X size={16} aria-hidden />
      </button>
    </header>
  );
}

interface DialogActionsProps {
  className?: string;
  /** The submit button's text; without one the footer offers only Cancel. */
  submitText?: string;
  submitDisabled?: boolean;
  onCancel(): void;
}

/** A form dialog's footer: Cancel, then the submit button. */
export function DialogActions({ className, submitText, submitDisabled, onCancel }: DialogActionsProps) {
  return (
    <footer className={className ? `oxle-dialog-footer ${className}` : 'oxle-dialog-footer'}>
      <button type="button" className="oxle-button" onClick={onCancel}>
        Cancel
      </button>
      {submitText !== undefined && (
        <button type="submit" className="oxle-button oxle-button-primary" disabled={submitDisabled}>
          {submitText}
        </button>
      )}
    </footer>
  );
}
