// The messages above the Notes panes: failed actions, an unreadable tree, a failed save, and a
// conflict with its two ways out; and the notice of a tree cut at its limit.

import { Copy, RotateCcw } from 'lucide-react';

interface NotesAlertsProps {
  actionError: string | null;
  treeError: string | null;
  saveError: string | null;
  conflict: boolean;
  limitNotice: string | null;
  onSaveCopy(): void;
  onDiscard(): void;
}

export function NotesAlerts({ actionError, treeError, saveError, conflict, limitNotice, onSaveCopy, onDiscard }: NotesAlertsProps) {
  const hasErrors = actionError !== null || treeError !== null || saveError !== null || conflict;
  return (
    <>
      {hasErrors && (
        <div className="notes-errors" role="alert">
          {actionError && <p>{actionError}</p>}
          {treeError && <p>{treeError}</p>}
          {saveError && <p>{saveError}</p>}
          {conflict && (
            <div className="notes-conflict-actions">
              <button type="button" className="oxle-button oxle-button-primary" onClick={onSaveCopy}>
                <Copy size={16} aria-hidden />
                Save draft as a copy
              </button>
              <button type="button" className="oxle-button" onClick={onDiscard}>
                <RotateCcw size={16} aria-hidden />
                Discard draft and reload
              </button>
            </div>
          )}
        </div>
      )}
      {limitNotice && (
        <p className="notes-limit" role="status">
          {limitNotice}
        </p>
      )}
    </>
  );
}
