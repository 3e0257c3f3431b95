// "Create New Project": a title, an optional description and one of the accent colours.

import { Check } from 'lucide-react';
import { useId, useState } from 'react';
import { DialogActions, DialogHeader, ModalDialog } from '../shell/ModalDialog';

export const PROJECT_ACCENTS = ['#0078d4', '#d13438', '#107c10', '#c19c00', '#5c2d91', '#008272', '#ec008c', '#ff8c00'] as const;
export const DEFAULT_PROJECT_COLOR = PROJECT_ACCENTS[0];

interface CreateProjectDialogProps {
  onCreate(fields: { title: string; description: string; color: string }): void;
  onClose(): void;
}

export function CreateProjectDialog({ onCreate, onClose }: CreateProjectDialogProps) {
  const [title, setTitle] = useState('');
  const [description, setDescription] = useState('');
  const [color, setColor] = useState<string>(DEFAULT_PROJECT_COLOR);
  const id = useId();
  const blank = title.trim() === '';

  return (
    <ModalDialog
      className="oxle-dialog-stack prj-dialog"
      labelledBy={`${id}-heading`}
      onClose={onClose}
      onSubmit={() => {
        if (!blank) onCreate({ title, description, color });
      }}
    >
      <DialogHeader className="prj-dialog-header" closeClassName="prj-icon-button" closeLabel="Cancel new project" onClose={onClose}>
        <h2 id={`${id}-heading`}>Create New Project</h2>
      </DialogHeader>
      <label className="oxle-dialog-field prj-field">
        <span>Project Title</span>
        <input className="oxle-control" autoFocus placeholder="e.g. Website Redesign" value={title} onChange={(e) => setTitle(e.target.value)} />
      </label>
      <label className="oxle-dialog-field prj-field">
        <span>Description · optional</span>
        <textarea
          className="oxle-control prj-dialog-description"
          placeholder="Add basic context for the project..."
          value={description}
          onChange={(e) => setDescription(e.target.value)}
        />
      </label>
      <div className="oxle-dialog-field prj-field">
        <span id={`${id}-accent`}>Project Accent</span>
        <div className="prj-swatches" role="group" aria-labelledby={`${id}-accent`}>
          {PROJECT_ACCENTS.map((accent) => (
            <button
              key={accent}
              type="button"
              className="prj-swatch"
              style={{ background: accent }}
              aria-label={`Project accent ${accent}`}
              aria-pressed={accent === color}
              onClick={() => setColor(accent)}
            >
              {accent === color && <Check size={14} aria-hidden />}
            </button>
          ))}
        </div>
      </div>
      <DialogActions submitText="Create project" submitDisabled={blank} onCancel={onClose} />
    </ModalDialog>
  );
}
