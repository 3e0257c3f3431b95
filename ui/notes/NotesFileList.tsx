// The file list pane of the Notes tool: the root button, the note tree with its empty states, and
// the handle that resizes the pane (the width is kept in the work-tools preferences).

import { FileText, FolderOpen } from 'lucide-react';
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { ToolEmptyState } from '../worktools/toolShell';
import { notesSidebarWidthOf, useWorkToolsStore } from '../worktools/workToolsStore';
import { NoteTree } from './NoteTree';
import { lastPathSegment, type NoteTreeNode } from './notesModel';

const DEFAULT_SIDEBAR_WIDTH = 250;
const MIN_SIDEBAR_WIDTH = 150;
const MAX_SIDEBAR_WIDTH = 600;

interface NotesFileListProps {
  shown: boolean;
  rootPath: string | null;
  /** The active folder's reference, where a name entry at the top of the list creates. */
  reference: string | null;
  nodes: readonly NoteTreeNode[];
  loading: boolean;
  filtering: boolean;
  expanded: ReadonlySet<string>;
  selectedPath: string | null;
  destination: NoteTreeNode | null;
  creationPlace: string | null;
  nameEntry: ReactNode;
  onUseRoot(): void;
  onOpenNote(node: NoteTreeNode): void;
  onPressFolder(node: NoteTreeNode): void;
  onToggleFolder(node: NoteTreeNode): void;
  onDelete(node: NoteTreeNode): void;
}

export function NotesFileList(props: NotesFileListProps) {
  const { shown, rootPath, destination, creationPlace, filtering } = props;
  const storedWidth = useWorkToolsStore((s) => notesSidebarWidthOf(s.uiPreferences));
  const setNotesSidebarWidth = useWorkToolsStore((s) => s.setNotesSidebarWidth);
  const [liveWidth, setLiveWidth] = useState<number | null>(null);
  const listRef = useRef<HTMLElement>(null);
  const endDrag = useRef<(() => void) | null>(null);

  // Resizing follows the pointer from a primary-button press on the handle.
  const startResize = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    endDrag.current?.();
    const startX = event.clientX;
    const measured = listRef.current?.getBoundingClientRect().width ?? 0;
    const startWidth = measured > 0 ? measured : (storedWidth ?? DEFAULT_SIDEBAR_WIDTH);
    let width = startWidth;
    setLiveWidth(startWidth);
    const move = (e: PointerEvent) => {
      width = Math.min(MAX_SIDEBAR_WIDTH, Math.max(MIN_SIDEBAR_WIDTH, startWidth + e.clientX - startX));
      setLiveWidth(width);
    };
    const finish = (save: boolean) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('blur', blur);
      endDrag.current = null;
      setLiveWidth(null);
      if (save && width !== startWidth) setNotesSidebarWidth(Math.round(width));
    };
    const up = () => finish(true);
    const blur = () => finish(false);
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('blur', blur);
    endDrag.current = () => finish(false);
  };
  useEffect(() => () => endDrag.current?.(), []);

  const baseWidth = liveWidth ?? storedWidth ?? DEFAULT_SIDEBAR_WIDTH;
  const rootLabel = rootPath ? lastPathSegment(rootPath) : 'FILE MANAGER';

  return (
    <aside
      id="notes-file-list"
      ref={listRef}
      className={`notes-list${shown ? '' : ' hidden'}${liveWidth !== null ? ' dragging' : ''}`}
      style={{ width: shown ? baseWidth : 0, maxWidth: '45%' }}
      inert={!shown}
      aria-label="Notes files"
    >
      <div className="notes-list-inner">
        <div className="notes-list-head">
          <button
            type="button"
            className={`notes-root-button${destination === null ? ' active' : ''}`}
            aria-label="Use Notes root for new notes"
            aria-pressed={destination === null}
            title={rootPath ?? 'File manager'}
            onClick={props.onUseRoot}
          >
            {rootLabel}
          </button>
        </div>
        <div className="notes-list-scroll">
          {creationPlace !== null && creationPlace === props.reference && props.nameEntry}
          {rootPath === null ? (
            <ToolEmptyState icon={FolderOpen} title="Notes folder unavailable" />
          ) : props.nodes.length === 0 && !props.loading ? (
            <ToolEmptyState icon={FileText} title={filtering ? 'No matching notes' : 'Folder is empty'} />
          ) : (
            <NoteTree
              nodes={props.nodes}
              expanded={props.expanded}
              selectedPath={props.selectedPath}
              destinationPath={destination?.path ?? null}
              creationPlace={creationPlace}
              nameEntry={props.nameEntry}
              onOpenNote={props.onOpenNote}
              onPressFolder={props.onPressFolder}
              onToggleFolder={props.onToggleFolder}
              onDelete={props.onDelete}
            />
          )}
        </div>
      </div>
      {shown && <div className="notes-resize" title="Drag to resize" onPointerDown={startResize} />}
    </aside>
  );
}
