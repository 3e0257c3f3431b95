// The notes commands as the Notes tool and the settings section use them, and the pure rules of
// the tool: note paths, the tree with its limits, filtering and the texts of new notes.

import { invoke } from '../bridge';
import { flushAllSaves } from '../persistence/saveQueue';
import { matchSearch } from '../worktools/viewQuery';

export interface NotesContext {
  path: string;
  /** Prefix of every note path in this folder: empty for the managed folder, "@" and a grant id otherwise. */
  reference: string;
  editor: string | null;
}

export interface NoteEntry {
  name: string;
  is_directory: boolean;
}

export interface NoteTreeNode {
  name: string;
  path: string;
  /** Null for a file. */
  children: NoteTreeNode[] | null;
}

export const NOTE_CONFLICT = 'NOTE_CONFLICT';
export const NOTE_NOT_FOUND = 'NOTE_NOT_FOUND';
export const MAX_TREE_ENTRIES = 2000;
export const MAX_TREE_DEPTH = 12;
export const TREE_LIMIT_NOTICE =
  'This folder is larger than the Notes tree limit (2,000 entries / 12 levels). Choose a smaller folder to see all notes. Your files are unchanged.';
export const NAME_NOT_PATH = 'Use a name, not a path.';
export const REQUESTED_NOTE_PLACEHOLDER = 'Project notes and documentation go here.';

export const noteSaveKey = (path: string) => `note/${path}`;

export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** Joins a folder's note path and a name with "/", whichever separators either side carries. */
export function joinNotePath(folder: string, name: string): string {
  const bare = name.replace(/^[/\\]/, '');
  const joined = folder === '' ? bare : `${folder.replace(/[/\\]$/, '')}/${bare}`;
  return joined.replace(/\\/g, '/');
}

/** The folder part of a note path: everything before its last "/", or empty. */
export function noteFolderOf(path: string): string {
  const slash = path.lastIndexOf('/');
  return slash < 0 ? '' : path.slice(0, slash);
}

/** A path without the extended-length prefix, as people write it. */
export function displayNotesPath(path: string): string {
  if (/^\\\\\?\\UNC\\/i.test(path)) return '\\\\' + path.slice(8);
  if (path.startsWith('\\\\?\\')) return path.slice(4);
  return path;
}

/** The last non-empty segment of a path split at slashes and backslashes. */
export function lastPathSegment(path: string): string {
  const parts = path.split(/[/\\]/).filter((part) => part !== '');
  return parts.length > 0 ? parts[parts.length - 1] : '';
}

export function loadNotesContext(): Promise<NotesContext> {
  return invoke<NotesContext>('notes_context');
}

/** Null: the managed folder; a bool: the folder picker, creating a new folder when true. */
export async function chooseNotesFolder(createNew: boolean | null): Promise<NotesContext | null> {
  await flushAllSaves();
  if (createNew === null) return invoke<NotesContext>('notes_use_managed');
  return invoke<NotesContext | null>('notes_choose_folder', { createNew });
}

export function chooseNotesEditor(useDefault: boolean): Promise<NotesContext> {
  return invoke<NotesContext>('notes_choose_editor', { useDefault });
}

export interface LoadedTree {
  tree: NoteTreeNode[];
  /** "Could not read Notes: …" of the last folder that failed, or null. */
  error: string | null;
  limited: boolean;
}

const collator = new Intl.Collator();

function byKindThenName(a: NoteTreeNode, b: NoteTreeNode): number {
  const aFolder = a.children !== null;
  const bFolder = b.children !== null;
  if (aFolder !== bFolder) return aFolder ? -1 : 1;
  return collator.compare(a.name, b.name);
}

/**
 * Walks the folder one listing per folder, at most 2,000 entries and 12 levels below the top.
 * Hidden names (a leading ".") are left out but still count towards the limit.
 */
export async function loadNoteTree(folderPath: string): Promise<LoadedTree> {
  let count = 0;
  let limited = false;
  let error: string | null = null;

  async function visit(path: string, depth: number): Promise<NoteTreeNode[]> {
    if (depth > MAX_TREE_DEPTH || count >= MAX_TREE_ENTRIES) {
      limited = true;
      return [];
    }
    let entries: NoteEntry[];
    try {
      entries = await invoke<NoteEntry[]>('notes_list', { relativePath: path });
    } catch (failure) {
      error = `Could not read Notes: ${errorText(failure)}`;
      return [];
    }
    const nodes: NoteTreeNode[] = [];
    for (const entry of entries) {
      count += 1;
      if (count > MAX_TREE_ENTRIES) {
        limited = true;
        break;
      }
      if (entry.name.startsWith('.')) continue;
      const nodePath = joinNotePath(path, entry.name);
      nodes.push({
        name: entry.name,
        path: nodePath,
        children: entry.is_directory ? await visit(nodePath, depth + 1) : null,
      });
    }
    return nodes.sort(byKindThenName);
  }

  const tree = await visit(folderPath, 0);
  return { tree, error, limited };
}

export interface FilteredTree {
  tree: NoteTreeNode[];
  /** Paths of the folders that stayed; shown expanded while filtering. */
  matchingFolders: Set<string>;
}

/** Files whose path matches, and the folders that lead to them or match themselves. */
export function filterNoteTree(nodes: readonly NoteTreeNode[], query: string): FilteredTree {
  const matchingFolders = new Set<string>();
  const walk = (list: readonly NoteTreeNode[]): NoteTreeNode[] => {
    const kept: NoteTreeNode[] = [];
    for (const node of list) {
      if (node.children === null) {
        if (matchSearch(query, node.path)) kept.push(node);
        continue;
      }
      const children = walk(node.children);
      if (children.length > 0 || matchSearch(query, node.path)) {
        matchingFolders.add(node.path);
        kept.push({ ...node, children });
      }
    }
    return kept;
  };
  return { tree: walk(nodes), matchingFolders };
}

export function treeHasFolder(nodes: readonly NoteTreeNode[], path: string): boolean {
  return nodes.some((node) => node.children !== null && (node.path === path || treeHasFolder(node.children, path)));
}

/** The first text of a note that another tool asks for and that does not exist yet. */
export function requestedNoteContent(fileName: string, initialContent: string | null): string {
  const title = fileName.replace('.md', '').replace(/_/g, ' ');
  const body = initialContent ? initialContent : REQUESTED_NOTE_PLACEHOLDER;
  return `# ${title}\n\n${body}\n\n## Goals\n- \n\n## Timeline\n- `;
}

/** The first text of a note created in the tree. */
export function newNoteContent(name: string): string {
  return `# ${name.replace('.md', '')}\n\n`;
}

/** True for a name that names a path rather than one file. */
export function isPathLikeName(name: string): boolean {
  return name.includes('/') || name.includes('\\') || name === '.' || name === '..';
}

/** File name of a note created under the typed name. */
export function noteFileName(name: string): string {
  return name.endsWith('.md') ? name : `${name}.md`;
}

/** "Plan.md" gives "Plan - Oxle draft 1700000000000.md"; a name without "." gets ".md". */
export function draftCopyName(name: string, now: number): string {
  const dot = name.lastIndexOf('.');
  const extension = dot < 0 ? '.md' : name.slice(dot);
  const base = dot < 0 ? name : name.slice(0, dot);
  return `${base} - Oxle draft ${now}${extension}`;
}

export function noteExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1);
}
