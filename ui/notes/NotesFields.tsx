// Choosing the notes folder and the external editor: the fields shared by the setup card of the
// Notes page and the Notes section of the Tools settings.

import { AppWindow, Check, FolderOpen, FolderPlus, HardDrive, MonitorCog } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import { ToolGuide } from '../worktools/toolShell';
import {
  chooseNotesEditor,
  chooseNotesFolder,
  displayNotesPath,
  errorText,
  lastPathSegment,
  loadNotesContext,
  type NotesContext,
} from './notesModel';
import './NotesFields.css';

interface FolderFieldsProps {
  context: NotesContext | null;
  busy: boolean;
  /** The setup card offers no new folder and no label. */
  setup?: boolean;
  onChoose(createNew: boolean | null): void;
}

export function NotesFolderFields({ context, busy, setup = false, onChoose }: FolderFieldsProps) {
  const shown = context ? displayNotesPath(context.path) : '';
  let title = 'Choose a location';
  if (context) title = context.reference ? lastPathSegment(shown) || shown : 'Oxle managed folder';
  return (
    <div className="notes-fields">
      {!setup && <div className="notes-fields-label">Notes folder</div>}
      <div className="notes-summary" role="group" aria-label="Current Notes folder">
        <FolderOpen className="notes-summary-icon" size={20} aria-hidden />
        <div className="notes-summary-text">
          <div className="notes-summary-title">{title}</div>
          {context && (
            <div className="notes-summary-path" title={shown}>
              {shown}
            </div>
          )}
        </div>
        <Check className="notes-summary-check" size={16} aria-label="Selected" role="img" />
      </div>
      <div className="notes-fields-buttons">
        <button type="button" className="oxle-button" disabled={busy} onClick={() => onChoose(false)}>
          <FolderOpen size={16} aria-hidden /> Use existing folder
        </button>
        {!setup && (
          <button type="button" className="oxle-button" disabled={busy} onClick={() => onChoose(true)}>
            <FolderPlus size={16} aria-hidden /> Create folder
          </button>
        )}
        {context?.reference && (
          <button type="button" className="oxle-button" disabled={busy} onClick={() => onChoose(null)}>
            <HardDrive size={16} aria-hidden /> Use Oxle folder
          </button>
        )}
      </div>
    </div>
  );
}

interface EditorFieldsProps {
  context: NotesContext | null;
  busy: boolean;
  setup?: boolean;
  onChoose(useDefault: boolean): void;
}

export function NotesEditorFields({ context, busy, setup = false, onChoose }: EditorFieldsProps) {
  const editor = context?.editor ?? null;
  const disabled = busy || !context;
  return (
    <div className="notes-fields">
      {!setup && <div className="notes-fields-label">External editor</div>}
      <div className="notes-summary" role="group" aria-label="External editor">
        <AppWindow className="notes-summary-icon" size={20} aria-hidden />
        <div className="notes-summary-text">
          <div className="notes-summary-title">{editor ? lastPathSegment(editor) || 'Custom editor' : 'Default app'}</div>
          {editor && (
            <div className="notes-summary-path" title={displayNotesPath(editor)}>
              {displayNotesPath(editor)}
            </div>
          )}
        </div>
      </div>
      <div className="notes-fields-buttons">
        <button type="button" className="oxle-button" disabled={disabled} onClick={() => onChoose(false)}>
          <AppWindow size={16} aria-hidden /> Choose editor
        </button>
        <button type="button" className="oxle-button" disabled={disabled} onClick={() => onChoose(true)}>
          <MonitorCog size={16} aria-hidden /> Use default app
        </button>
      </div>
    </div>
  );
}

interface SetupCardProps {
  context: NotesContext | null;
  busy: boolean;
  /** Resolves true when the folder changed. */
  onChooseFolder(createNew: boolean | null): Promise<boolean>;
  onChooseEditor(useDefault: boolean): void;
  onVisibilityChange(visible: boolean): void;
}

/** The two-step getting-started card of the Notes page: where notes live, then the editor. */
export function NotesSetupCard({ context, busy, onChooseFolder, onChooseEditor, onVisibilityChange }: SetupCardProps) {
  const [step, setStep] = useState<1 | 2>(1);
  const disabled = busy || !context;
  const chooseFolder = (createNew: boolean | null) => {
    void onChooseFolder(createNew).then((changed) => changed && setStep(2));
  };
  return (
    <ToolGuide
      tool="Notes"
      title={step === 1 ? 'Where should your notes live?' : 'How do you like to edit?'}
      description={step === 1 ? 'Keep this folder or choose another. Files stay in place.' : 'Choose which app opens notes from Oxle.'}
      onOpen={() => setStep(1)}
      onVisibilityChange={onVisibilityChange}
    >
      {(dismiss) => (
        <div className="notes-setup">
          {step === 1 ? (
            <NotesFolderFields context={context} busy={busy} setup onChoose={chooseFolder} />
          ) : (
            <NotesEditorFields context={context} busy={busy} setup onChoose={onChooseEditor} />
          )}
          <div className="notes-setup-footer">
            {step === 2 && (
              <button type="button" className="oxle-button" onClick={() => setStep(1)}>
                Back
              </button>
            )}
            <button
              type="button"
              className="oxle-button oxle-button-primary"
              disabled={disabled}
              onClick={() => (step === 1 ? setStep(2) : dismiss())}
            >
              {step === 1 ? 'Continue' : 'Finish setup'}
            </button>
          </div>
        </div>
      )}
    </ToolGuide>
  );
}

/** The Notes section of the Tools settings; keeps its own context, apart from an open Notes page. */
export function NotesSettingsSection() {
  const setNotesRootPath = useWorkToolsStore((s) => s.setNotesRootPath);
  const [context, setContext] = useState<NotesContext | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    loadNotesContext().then(
      (answer) => live && setContext(answer),
      (failure) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, []);

  const run = async (action: () => Promise<NotesContext | null>) => {
    setBusy(true);
    setError(null);
    try {
      const answer = await action();
      if (answer) {
        setContext(answer);
        setNotesRootPath(answer.path);
      }
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="notes-settings" aria-label="Notes settings">
      <h3 className="notes-settings-heading">Notes</h3>
      <p className="notes-settings-hint">
        Choose where notes live and which app opens them externally. Changing folders never moves files.
      </p>
      <NotesFolderFields context={context} busy={busy} onChoose={(createNew) => run(() => chooseNotesFolder(createNew))} />
      <NotesEditorFields context={context} busy={busy} onChoose={(useDefault) => run(() => chooseNotesEditor(useDefault))} />
      {error && (
        <p className="notes-settings-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
