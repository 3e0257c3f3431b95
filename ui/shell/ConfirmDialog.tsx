import { X } from 'lucide-react';
import { useId, type ReactNode } from 'react';
import { closeOnEscape } from './dialogKeys';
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
    <div className="confirm-overlay" onKeyDown={closeOnEscape(onCancel)}>
      <div className={`confirm-panel confirm-${type}`} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <header className="confirm-header">
          <h2 id={titleId}>{title}</h2>
          <button type="button" className="confirm-close" aria-label="Close" onClick={onCancel}>
            <X size={16} aria-hidden />
          </button>
        </header>
        <p className="confirm-message">{message}</p>
        {children !== undefined && <div className="confirm-body">{children}</div>}
        <footer className="confirm-footer">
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
      </div>
    </div>
  );
}
