// An in-memory notes folder behind the fake host, for tests: the notes commands with the real
// answers the page acts on (NOTE_NOT_FOUND, the conflict and create-only refusals).

import type { FakeHost } from '../test/fakeHost';
import type { NotesContext } from './notesModel';

export interface FakeNotes {
  /** Files by note path ("a/b.md"). */
  files: Map<string, string>;
  /** Folders by note path; parents of files count as folders too. */
  folders: Set<string>;
  context: NotesContext;
}

export function installFakeNotes(host: FakeHost, files: Record<string, string> = {}, folders: string[] = []): FakeNotes {
  const notes: FakeNotes = {
    files: new Map(Object.entries(files)),
    folders: new Set(folders),
    context: { path: '/home/user/.config/app.velmoran.oxle/data/notes', reference: '', editor: null },
  };
  const path = (args: Record<string, unknown>) => String(args.relativePath ?? '');
  const isFolder = (p: string) =>
    p === '' || notes.folders.has(p) || [...notes.files.keys()].some((f) => f.startsWith(`${p}/`));
  const parentOf = (p: string) => (p.includes('/') ? p.slice(0, p.lastIndexOf('/')) : '');

  host
    .on('notes_context', () => notes.context)
    .on('notes_use_managed', () => notes.context)
    .on('notes_choose_folder', () => notes.context)
    .on('notes_choose_editor', () => notes.context)
    .on('open_notes_folder', () => null)
    .on('notes_open_external', () => null)
    .on('plugin:shell|open', () => null)
    .on('notes_list', (args) => {
      const folder = path(args);
      if (!isFolder(folder)) throw new Error('No such file or directory (os error 2)');
      const names = new Map<string, boolean>();
      const inside = (p: string) => (folder === '' ? p : p.startsWith(`${folder}/`) ? p.slice(folder.length + 1) : null);
      for (const file of notes.files.keys()) {
        const rest = inside(file);
        if (rest === null) continue;
        const [first, ...more] = rest.split('/');
        names.set(first, names.get(first) === true || more.length > 0);
      }
      for (const dir of notes.folders) {
        const rest = inside(dir);
        if (rest) names.set(rest.split('/')[0], true);
      }
      return [...names].map(([name, is_directory]) => ({ name, is_directory }));
    })
    .on('notes_read', (args) => {
      const text = notes.files.get(path(args));
      if (text === undefined) throw new Error('NOTE_NOT_FOUND');
      return text;
    })
    .on('notes_write', (args) => {
      const p = path(args);
      const existing = notes.files.get(p);
      if (args.createOnly === true && existing !== undefined) throw new Error('A note with that name already exists');
      if (typeof args.expectedContent === 'string' && existing !== args.expectedContent) {
        throw new Error('NOTE_CONFLICT: This note changed outside Oxle. Reload or save a copy.');
      }
      for (let dir = parentOf(p); dir !== ''; dir = parentOf(dir)) notes.folders.add(dir);
      notes.files.set(p, String(args.content));
      return null;
    })
    .on('notes_create_dir', (args) => {
      for (let dir = path(args); dir !== ''; dir = parentOf(dir)) notes.folders.add(dir);
      return null;
    })
    .on('notes_remove', (args) => {
      const p = path(args);
      if (p === '') throw new Error('Cannot delete a Notes root');
      notes.files.delete(p);
      for (const f of [...notes.files.keys()]) if (f.startsWith(`${p}/`)) notes.files.delete(f);
      for (const d of [...notes.folders]) if (d === p || d.startsWith(`${p}/`)) notes.folders.delete(d);
      return null;
    });
  return notes;
}
