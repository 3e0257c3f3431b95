// "Create New Project": a title, an optional description and one of the accent colours.

import { Check, X } from 'lucide-react';
import { useId, useState } from 'react';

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
    <div className="prj-overlay" onKeyDown={(e) => e.key === 'Escape' && onClose()}>
      <form
        className="prj-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${id}-heading`}
        onSubmit={(e) => {
          e.preventDefault();
          if (!blank) onCreate({ title, description, color });
        }}
      >
        <header className="prj-dialog-header">
          <h2 id={`${id}-heading`}>Create New Project</h2>
          <button type="button" className="prj-icon-button" aria-label="Cancel new project" onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </header>
        <label className="prj-field">
          <span>Project Title</span>
          <input autoFocus placeholder="e.g. Website Redesign" value={title} onChange={(e) => setTitle(e.target.value)} />
        </label>
        <label className="prj-field">
          <span>Description · optional</span>
          <textarea
            className="prj-dialog-description"
            placeholder="Add basic context for the project..."
            value={description}
            onChange={(e) => setDescription(e.target.value)}
          />
        </label>
        <div className="prj-field">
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
        <footer className="prj-dialog-footer">
          <button type="button" className="oxle-button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="oxle-button oxle-button-primary" disabled={blank}>
            Create project
          </button>
        </footer>
      </form>
    </div>
  );
}
