// The rows of the notes tree: folders (destination for new notes, with their own toggle) and notes.

import { ChevronRight, File, Folder, FolderOpen, Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import type { NoteTreeNode } from './notesModel';

/** The Markdown mark: an "M" and a down arrow in a rounded frame. */
export function MarkdownIcon({ size = 16 }: { size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" aria-hidden>
      <rect x="2" y="5" width="20" height="14" rx="2.5" fill="currentColor" fillOpacity={0.18} />
      <path d="M6 15V9l2.5 3L11 9v6" />
      <path d="M16.5 9v6m-2.2-2.3 2.2 2.3 2.2-2.3" />
    </svg>
  );
}

interface NoteTreeProps {
  nodes: readonly NoteTreeNode[];
  depth?: number;
  expanded: ReadonlySet<string>;
  selectedPath: string | null;
  destinationPath: string | null;
  /** The folder path whose first row is the name entry. */
  creationPlace: string | null;
  nameEntry: ReactNode;
  onOpenNote(node: NoteTreeNode): void;
  onPressFolder(node: NoteTreeNode): void;
  onToggleFolder(node: NoteTreeNode): void;
  onDelete(node: NoteTreeNode): void;
}

export function NoteTree(props: NoteTreeProps) {
  const { nodes, depth = 0, expanded, selectedPath, destinationPath, creationPlace, nameEntry } = props;
  const indent = { paddingLeft: 8 + depth * 12 };
  return (
    <ul className="notes-tree" role={depth === 0 ? 'tree' : 'group'} aria-label={depth === 0 ? 'Notes' : undefined}>
      {nodes.map((node) => {
        const isFolder = node.children !== null;
        const open = isFolder && expanded.has(node.path);
        const active = isFolder ? node.path === destinationPath : node.path === selectedPath;
        const rowClass = `notes-row${active ? ' active oxle-marked' : ''}`;
        return (
          <li key={node.path} role="treeitem" aria-expanded={isFolder ? open : undefined} aria-selected={active}>
            <div className={rowClass} style={indent}>
              {isFolder ? (
                <>
                  <button
                    type="button"
                    className="notes-row-toggle"
                    aria-label={`${open ? 'Collapse' : 'Expand'} ${node.name}`}
                    aria-expanded={open}
                    onClick={() => props.onToggleFolder(node)}
                  >
                    <ChevronRight size={14} aria-hidden className={open ? 'open' : undefined} />
                  </button>
                  <button type="button" className="notes-row-main" aria-pressed={active} onClick={() => props.onPressFolder(node)}>
                    {open ? <FolderOpen size={16} aria-hidden className="notes-icon-folder" /> : <Folder size={16} aria-hidden className="notes-icon-folder" />}
                    <span className="notes-row-name">{node.name}</span>
                  </button>
                </>
              ) : (
                <button
                  type="button"
                  className="notes-row-main notes-row-file"
                  aria-current={active ? 'true' : undefined}
                  onClick={() => props.onOpenNote(node)}
                >
                  {node.name.endsWith('.md') ? <MarkdownIcon /> : <File size={16} aria-hidden />}
                  <span className="notes-row-name">{node.name}</span>
                </button>
              )}
              <button type="button" className="oxle-icon-button oxle-row-delete notes-row-delete" aria-label={`Delete ${node.name}`} title={`Delete ${node.name}`} onClick={() => props.onDelete(node)}>
                <Trash2 size={14} aria-hidden />
              </button>
            </div>
            {open && (
              <>
                {creationPlace === node.path && <div style={{ paddingLeft: 8 + (depth + 1) * 12 }}>{nameEntry}</div>}
                <NoteTree {...props} nodes={node.children!} depth={depth + 1} />
              </>
            )}
          </li>
        );
      })}
    </ul>
  );
}
