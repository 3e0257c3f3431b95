// The rules of project statuses: the defaults, selecting a status against its exclusive group,
// removing a definition with an optional replacement, and reading `projects.json` in its current
// and older forms. Plain functions of plain values, so the store and the tests share them.

export interface StatusDefinition {
  id: string;
  name: string;
  color: string;
  exclusiveGroup: string | null;
  closesProject: boolean;
}

export interface Project {
  id: string;
  title: string;
  description: string;
  color: string;
  statuses: string[];
  memberIds: string[];
  /** Optional in stored documents of earlier versions. */
  externalMembers?: string[];
  progress: number;
  createdAt: number;
  updatedAt: number;
  noteFileId?: string | null;
  /** Kept when stored; no page sets or shows it. */
  dueDate?: string | null;
}

export interface ProjectsDocument {
  schemaVersion: 2;
  projects: Project[];
  statusDefinitions: StatusDefinition[];
  defaultStatusId: string | null;
}

export const UNDEFINED_STATUS_COLOR = '#0078d4';

export const DEFAULT_STATUS_DEFINITIONS: readonly StatusDefinition[] = [
  { id: 'active', name: 'Active', color: '#008577', exclusiveGroup: 'lifecycle', closesProject: false },
  { id: 'in-progress', name: 'In progress', color: '#0078d4', exclusiveGroup: 'phase', closesProject: false },
  { id: 'blocked', name: 'Blocked', color: '#c42b1c', exclusiveGroup: 'availability', closesProject: false },
  { id: 'on-hold', name: 'On hold', color: '#b36b00', exclusiveGroup: 'availability', closesProject: false },
  { id: 'refinement', name: 'Refinement', color: '#7650b5', exclusiveGroup: 'phase', closesProject: false },
  { id: 'dev-testing', name: 'Dev testing', color: '#0078d4', exclusiveGroup: 'phase', closesProject: false },
  { id: 'qa-testing', name: 'QA testing', color: '#008577', exclusiveGroup: 'phase', closesProject: false },
  { id: 'completed', name: 'Completed', color: '#107c10', exclusiveGroup: 'lifecycle', closesProject: true },
  { id: 'released', name: 'Released', color: '#7650b5', exclusiveGroup: 'lifecycle', closesProject: true },
];

export const DEFAULT_STATUS_ID = 'active';

/**
 * The statuses after selecting `id`: without it and, when its definition has an exclusive group,
 * without every status of that group, with `id` at the end. An id without a definition changes
 * nothing (the same list comes back).
 */
export function selectStatus(statuses: readonly string[], id: string, definitions: readonly StatusDefinition[]): string[] {
  const definition = definitions.find((d) => d.id === id);
  if (!definition) return statuses as string[];
  const group = definition.exclusiveGroup;
  const groupOf = new Map(definitions.map((d) => [d.id, d.exclusiveGroup]));
  const kept = statuses.filter((s) => s !== id && (group === null || groupOf.get(s) !== group));
  return [...kept, id];
}

/** The statuses after pressing the toggle of `id`: removed when present, otherwise selected. */
export function toggleStatusIn(statuses: readonly string[], id: string, definitions: readonly StatusDefinition[]): string[] {
  if (statuses.includes(id)) return statuses.filter((s) => s !== id);
  return selectStatus(statuses, id, definitions);
}

export interface StatusState {
  projects: Project[];
  statusDefinitions: StatusDefinition[];
  defaultStatusId: string | null;
}

/**
 * Removes the definition `id`; projects that had it lose it and get `replacement` selected.
 * Nothing changes (the same state comes back) when the replacement is the status itself, names
 * no definition, or `id` is not defined.
 */
export function removeStatus(state: StatusState, id: string, replacement: string | null, now: number): StatusState {
  if (replacement === id) return state;
  if (replacement !== null && !state.statusDefinitions.some((d) => d.id === replacement)) return state;
  if (!state.statusDefinitions.some((d) => d.id === id)) return state;
  const statusDefinitions = state.statusDefinitions.filter((d) => d.id !== id);
  const projects = state.projects.map((p) => {
    if (!p.statuses.includes(id)) return p;
    const without = p.statuses.filter((s) => s !== id);
    const statuses = replacement === null ? without : selectStatus(without, replacement, statusDefinitions);
    return { ...p, statuses, updatedAt: now };
  });
  const defaultStatusId = state.defaultStatusId === id ? replacement : state.defaultStatusId;
  return { projects, statusDefinitions, defaultStatusId };
}

/** The definitions with `id` swapped with its neighbour one step away; the same list at either end. */
export function reorderDefinitions(definitions: readonly StatusDefinition[], id: string, step: -1 | 1): StatusDefinition[] {
  const index = definitions.findIndex((d) => d.id === id);
  const other = index + step;
  if (index < 0 || other < 0 || other >= definitions.length) return definitions as StatusDefinition[];
  const next = [...definitions];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

const COLOR = /^#[0-9a-fA-F]{6}$/;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function isStatusDefinition(value: unknown): value is StatusDefinition {
  if (!isObject(value)) return false;
  return (
    typeof value.id === 'string' &&
    typeof value.name === 'string' &&
    typeof value.color === 'string' &&
    COLOR.test(value.color) &&
    (value.exclusiveGroup === null || typeof value.exclusiveGroup === 'string') &&
    typeof value.closesProject === 'boolean'
  );
}

/** A definition made for a status id that projects use and no definition has. */
export function definitionForUnknownStatus(id: string): StatusDefinition {
  return { id, name: id.replace(/-/g, ' '), color: UNDEFINED_STATUS_COLOR, exclusiveGroup: null, closesProject: false };
}

/** The stored definitions: the valid ones, first of each id; the defaults when none is valid or the value is missing. */
function storedDefinitions(value: unknown): StatusDefinition[] {
  if (!Array.isArray(value)) return [...DEFAULT_STATUS_DEFINITIONS];
  if (value.length === 0) return [];
  const valid = value.filter(isStatusDefinition);
  if (valid.length === 0) return [...DEFAULT_STATUS_DEFINITIONS];
  const seen = new Set<string>();
  return valid.filter((d) => !seen.has(d.id) && (seen.add(d.id), true));
}

/** The state a stored `projects.json` (either form) loads as. */
export function readProjectsDocument(stored: unknown): StatusState {
  const older = Array.isArray(stored);
  const document = isObject(stored) ? stored : {};
  const source: unknown = older ? stored : document.projects;
  const projects = (Array.isArray(source) ? source : []) as Project[];
  const statusDefinitions = older ? [...DEFAULT_STATUS_DEFINITIONS] : storedDefinitions(document.statusDefinitions);
  const known = new Set(statusDefinitions.map((d) => d.id));
  for (const project of projects) {
    for (const id of Array.isArray(project?.statuses) ? project.statuses : []) {
      if (typeof id !== 'string' || known.has(id)) continue;
      known.add(id);
      statusDefinitions.push(definitionForUnknownStatus(id));
    }
  }
  const wanted: unknown = older ? DEFAULT_STATUS_ID : document.defaultStatusId;
  const defaultStatusId = typeof wanted === 'string' && known.has(wanted) ? wanted : null;
  return { projects, statusDefinitions, defaultStatusId };
}

export function projectsDocument(state: StatusState): ProjectsDocument {
  return {
    schemaVersion: 2,
    projects: state.projects,
    statusDefinitions: state.statusDefinitions,
    defaultStatusId: state.defaultStatusId,
  };
}

/** True when one of the project's statuses is a closing one. */
export function isProjectClosed(project: Pick<Project, 'statuses'>, definitions: readonly StatusDefinition[]): boolean {
  const closing = new Set(definitions.filter((d) => d.closesProject).map((d) => d.id));
  return project.statuses.some((s) => closing.has(s));
}

/** The projects the Active projects widget shows: none of their statuses closes them; newest change first. */
export function activeProjects(projects: readonly Project[], definitions: readonly StatusDefinition[]): Project[] {
  return projects.filter((p) => !isProjectClosed(p, definitions)).sort((a, b) => b.updatedAt - a.updatedAt);
}

/** How a status id reads: its definition's name and colour, or the id itself in the default blue. */
export function statusLook(id: string, definitions: readonly StatusDefinition[]): { name: string; color: string } {
  const definition = definitions.find((d) => d.id === id);
  return definition ? { name: definition.name, color: definition.color } : { name: id, color: UNDEFINED_STATUS_COLOR };
}

/** The first status's name (or its id), or "No status". */
export function firstStatusName(project: Pick<Project, 'statuses'>, definitions: readonly StatusDefinition[]): string {
  const first = project.statuses[0];
  return first === undefined ? 'No status' : statusLook(first, definitions).name;
}
