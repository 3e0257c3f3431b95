import { useId, type ReactNode } from 'react';
import { DialogHeader, ModalDialog } from './ModalDialog';
import './ConfirmDialog.css';

export interface ConfirmDialogProps {
  isOpen: boolean;
  title: string;
  message: string;
  confirmText?: string;
  /** An empty text hides the cancel button. */
  cancelText?: string;
  type?: 'info' | 'warning' | 'error';
  /** Controls shown below the message (a choice that goes with the confirmation). */
  children?: ReactNode;
  onConfirm(): void;
  onCancel(): void;
}

export function ConfirmDialog({
  isOpen,
  title,
  message,
  confirmText = 'OK',
  cancelText = 'Cancel',
  type = 'info',
  children,
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const titleId = useId();
  if (!isOpen) return null;
  return (
    <ModalDialog className={`confirm-panel confirm-${type}`} overlayClassName="confirm-overlay" labelledBy={titleId} onClose={onCancel}>
      <DialogHeader className="confirm-header" closeClassName="confirm-close" onClose={onCancel}>
        <h2 id={titleId}>{title}</h2>
      </DialogHeader>
      <p className="confirm-message">{message}</p>
      {children !== undefined && <div className="confirm-body">{children}</div>}
      <footer className="oxle-dialog-footer oxle-dialog-footer-bar confirm-footer">
        {cancelText !== '' && (
          <button type="button" className="oxle-button" onClick={onCancel}>
            {cancelText}
          </button>
        )}
        <button
          type="button"
          className={`oxle-button ${type === 'error' ? 'oxle-button-danger' : 'oxle-button-primary'}`}
          onClick={onConfirm}
          autoFocus
        >
          {confirmText}
        </button>
      </footer>
    </ModalDialog>
  );
}
