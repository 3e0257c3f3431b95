// The note pane of the Notes tool: the selected note's toolbar, then its preview (Markdown or
// code) or the plain editor; without a selection, the empty state with the new-note button.

import { ExternalLink, Eye, FilePlus, FileText, Hash, Pencil, RotateCcw, WrapText } from 'lucide-react';
import { lazy, Suspense, useEffect, useState, type MouseEvent } from 'react';
import { openExternal } from '../bridge';
import { ToolEmptyState } from '../worktools/toolShell';
import { errorText, noteExtension } from './notesModel';

const MarkdownPreview = lazy(() => import('./MarkdownPreview').then((m) => ({ default: m.MarkdownPreview })));

function useDarkTheme(): boolean {
  const read = () => document.documentElement.getAttribute('data-theme') === 'dark';
  const [dark, setDark] = useState(read);
  useEffect(() => {
    const observer = new MutationObserver(() => setDark(read()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    return () => observer.disconnect();
  }, []);
  return dark;
}

interface NoteViewProps {
  /** The selected note's file name; null when none is selected. */
  name: string | null;
  text: string;
  readMode: boolean;
  lastSaved: number | null;
  hasNotes: boolean;
  setupShown: boolean;
  canCreate: boolean;
  newNoteLabel: string;
  onTextChange(text: string): void;
  onReadModeChange(read: boolean): void;
  onNewNote(): void;
  onOpenExternally(): void;
  onReload(): void;
  onError(message: string): void;
}

export function NoteView(props: NoteViewProps) {
  const { name, readMode } = props;
  const isDark = useDarkTheme();
  const [wordWrap, setWordWrap] = useState(true);
  const [lineNumbers, setLineNumbers] = useState(false);

  // Links in the preview never navigate the window; web addresses open in the system browser.
  const onPreviewClick = (event: MouseEvent<HTMLDivElement>) => {
    const anchor = (event.target as Element).closest?.('a');
    if (!anchor) return;
    event.preventDefault();
    const href = anchor.getAttribute('href') ?? '';
    if (/^https?:\/\//i.test(href)) void openExternal(href).catch((failure) => props.onError(errorText(failure)));
  };

  if (name === null) {
    return (
      <section className="notes-main">
        <ToolEmptyState
          icon={FileText}
          title={props.hasNotes ? 'Select a note' : 'No notes yet'}
          description={props.setupShown ? 'Choose a note from the list, or finish setup above.' : undefined}
        >
          {!props.setupShown && (
            <button type="button" className="oxle-button oxle-button-primary notes-empty-new" disabled={!props.canCreate} onClick={props.onNewNote}>
              <FilePlus size={16} aria-hidden />
              {props.newNoteLabel}
            </button>
          )}
        </ToolEmptyState>
      </section>
    );
  }

  const isMarkdown = name.endsWith('.md');
  return (
    <section className="notes-main">
      <div className="notes-toolbar">
        <div className="notes-toolbar-title">
          <span className="notes-note-name" title={name}>
            {name.toUpperCase()}
          </span>
          {props.lastSaved !== null && <span className="notes-saved">Saved {new Date(props.lastSaved).toLocaleTimeString()}</span>}
        </div>
        <div className="notes-toolbar-buttons">
          <button type="button" className="oxle-icon-button notes-tool" aria-label="Open externally" title="Open in your external editor" onClick={props.onOpenExternally}>
            <ExternalLink size={16} aria-hidden />
          </button>
          <button type="button" className="oxle-icon-button notes-tool" aria-label="Reload from disk" title="Reload from disk" onClick={props.onReload}>
            <RotateCcw size={16} aria-hidden />
          </button>
          {readMode && !isMarkdown && (
            <button
              type="button"
              className={`oxle-icon-button notes-tool${lineNumbers ? ' on' : ''}`}
              aria-label="Toggle Line Numbers"
              title="Toggle Line Numbers"
              aria-pressed={lineNumbers}
              onClick={() => setLineNumbers((on) => !on)}
            >
              <Hash size={16} aria-hidden />
            </button>
          )}
          <button
            type="button"
            className={`oxle-icon-button notes-tool${wordWrap ? ' on' : ''}`}
            aria-label="Toggle Word Wrap"
            title="Toggle Word Wrap"
            aria-pressed={wordWrap}
            onClick={() => setWordWrap((on) => !on)}
          >
            <WrapText size={16} aria-hidden />
          </button>
          <button
            type="button"
            className="oxle-icon-button notes-tool notes-mode"
            aria-label={readMode ? 'Edit Mode' : 'Read Mode'}
            title={readMode ? 'Edit Mode' : 'Read Mode'}
            onClick={() => props.onReadModeChange(!readMode)}
          >
            {readMode ? <Pencil size={16} aria-hidden /> : <Eye size={16} aria-hidden />}
          </button>
        </div>
      </div>
      {readMode ? (
        <div className="notes-preview" onClick={onPreviewClick}>
          <Suspense fallback={<div className="notes-preview-loading">Loading preview…</div>}>
            <MarkdownPreview
              content={props.text}
              extension={noteExtension(name)}
              isMarkdown={isMarkdown}
              isDark={isDark}
              showLineNumbers={lineNumbers}
              wordWrap={wordWrap}
            />
          </Suspense>
        </div>
      ) : (
        <textarea
          className={`notes-editor${wordWrap ? ' wrap' : ''}`}
          aria-label="Note content"
          spellCheck={false}
          wrap={wordWrap ? 'soft' : 'off'}
          value={props.text}
          onChange={(event) => props.onTextChange(event.target.value)}
        />
      )}
    </section>
  );
}
