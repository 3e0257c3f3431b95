// What the projects page does beyond the store: open a project's note in the Notes tool, take a
// dropped address as a project link (with its Jira details), and the small texts of a card.

import { invoke, openExternal } from '../bridge';
import { fetchJiraIssue, isOpenableAddress, jiraIssueKey } from '../links/jiraIssue';
import { droppedAddress } from '../links/linkTree';
import { errorText, NOTE_NOT_FOUND, type NotesContext } from '../notes/notesModel';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import { useProjectsStore, type Project } from './projectsStore';

export const PROJECTS_GUIDE = 'Projects';
export const SYNCING = 'Syncing...';
export const DAY_MS = 86_400_000;

/** The file name of a project's note: every character but ASCII letters and digits becomes "_". */
export function projectNoteFileName(title: string): string {
  return `${title.replace(/[^A-Za-z0-9]/gu, '_')}.md`;
}

/**
 * The note path of the project's note: the stored one; else "notes/" and the file name when that
 * note exists; else the same in the current notes folder. Null when the notes cannot be asked.
 */
export async function findProjectNotePath(project: Pick<Project, 'title' | 'noteFileId'>): Promise<string | null> {
  if (project.noteFileId) return project.noteFileId;
  const relative = `notes/${projectNoteFileName(project.title)}`;
  try {
    await invoke<string>('notes_read', { relativePath: relative });
    return relative;
  } catch (failure) {
    if (!errorText(failure).includes(NOTE_NOT_FOUND)) return null;
  }
  try {
    const context = await invoke<NotesContext>('notes_context');
    const reference = typeof context?.reference === 'string' ? context.reference : '';
    return `${reference === '' ? '' : `${reference}/`}${relative}`;
  } catch {
    return null;
  }
}

/**
 * Asks the Notes tool to open the project's note (creating it from the description when it does
 * not exist) and keeps the path in the project; without a path the Notes tool opens as it is.
 */
export async function openProjectNote(projectId: string, navigate: (to: string) => void): Promise<void> {
  const project = useProjectsStore.getState().projects.find((p) => p.id === projectId);
  const { setRequestedNotePath } = useWorkToolsStore.getState();
  const path = project ? await findProjectNotePath(project) : null;
  if (project && path !== null) {
    if (project.noteFileId !== path) useProjectsStore.getState().updateProject(project.id, { noteFileId: path });
    setRequestedNotePath(path, project.description);
  } else {
    setRequestedNotePath(null);
  }
  navigate('/worktools/notes');
}

/** The address of a drop: its text, else its "url" type, when it begins with "http"; else null. */
export function addressOfDrop(data: Pick<DataTransfer, 'getData'>): string | null {
  const address = droppedAddress(data.getData('text/plain'), data.getData('url'));
  return address.startsWith('http') ? address : null;
}

/** A link's title from its address: the part after the last slash, or the whole address. */
export function titleFromAddress(address: string): string {
  const tail = address.slice(address.lastIndexOf('/') + 1);
  return tail === '' ? address : tail;
}

/**
 * Adds a dropped address as a link in the project's folder. A Jira Cloud issue address shows
 * "Syncing..." while its details are fetched; a failed fetch clears it. Nothing is reported.
 */
export async function addProjectAsset(project: Pick<Project, 'id' | 'title' | 'color'>, address: string): Promise<void> {
  const tools = useWorkToolsStore.getState();
  const parentId = tools.getOrCreateProjectFolder(project.id, project.title, project.color);
  const isIssue = jiraIssueKey(address) !== null;
  const id = tools.addLink({
    title: titleFromAddress(address),
    url: address,
    description: isIssue ? SYNCING : '',
    isFolder: false,
    projectId: project.id,
    parentId,
  });
  if (!isIssue) return;
  const { jiraEmail, jiraToken } = useWorkToolsStore.getState();
  const result = await fetchJiraIssue(address, jiraEmail, jiraToken);
  const { links, updateLink } = useWorkToolsStore.getState();
  const link = links.find((l) => l.id === id);
  // The link may have been deleted or changed meanwhile.
  if (!link || link.description !== SYNCING) return;
  if (result) updateLink(id, { description: result.summary, status: result.status, ...result.details });
  else updateLink(id, { description: '' });
}

/** Opens a project link's address through the system, for the schemes the links tool opens. */
export function openAddress(address: string): void {
  if (isOpenableAddress(address)) void openExternal(address.trim()).catch(() => {});
}

/** Whole days since creation, never below 0. */
export function daysElapsed(createdAt: number, now: number): number {
  return Math.max(0, Math.floor((now - createdAt) / DAY_MS));
}

/** Up to two initials: the first character of each of the first two words, upper case. */
export function initials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => Array.from(word)[0].toUpperCase())
    .join('');
}

export function firstLetter(name: string): string {
  const first = Array.from(name.trim())[0];
  return first ? first.toUpperCase() : '?';
}

/** Pictures are shown from data URLs of images and https addresses only. */
export function safePicture(url: string | undefined): string | null {
  if (!url) return null;
  return /^data:image\//i.test(url) || /^https:\/\//i.test(url) ? url : null;
}
