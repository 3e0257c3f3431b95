import { projectNoteFileName, titleFromAddress } from './projectActions';
import {
  activeProjects,
  DEFAULT_STATUS_DEFINITIONS,
  firstStatusName,
  readProjectsDocument,
  removeStatus,
  reorderDefinitions,
  selectStatus,
  toggleStatusIn,
  type Project,
  type StatusDefinition,
  type StatusState,
} from './statusRules';

const DEFS = [...DEFAULT_STATUS_DEFINITIONS];
const free = (id: string): StatusDefinition => ({ id, name: id, color: '#123456', exclusiveGroup: null, closesProject: false });
const WITH_FREE = [...DEFS, free('urgent'), free('customer')];

function project(id: string, statuses: string[], over: Partial<Project> = {}): Project {
  return { id, title: id, description: '', color: '#0078d4', statuses, memberIds: [], progress: 0, createdAt: 1, updatedAt: 1, ...over };
}

describe('selecting and toggling a status', () => {
  it.each([
    ['a status of the same group replaces the other', ['active', 'in-progress'], 'completed', ['in-progress', 'completed']],
    ['availability: blocked replaces on hold', ['on-hold'], 'blocked', ['blocked']],
    ['pressing a status the project has removes it', ['blocked', 'active'], 'blocked', ['active']],
    ['statuses without a group combine freely', ['urgent', 'active'], 'customer', ['urgent', 'active', 'customer']],
    ['an ungrouped status leaves grouped ones alone', ['in-progress'], 'urgent', ['in-progress', 'urgent']],
    ['an id without a definition changes nothing', ['active'], 'nope', ['active']],
    ['an id unknown to the definitions is not part of any group', ['legacy', 'refinement'], 'qa-testing', ['legacy', 'qa-testing']],
  ])('%s', (_, statuses, id, expected) => {
    expect(toggleStatusIn(statuses, id, WITH_FREE)).toEqual(expected);
  });

  it('gives back the same list when nothing changes, and selecting twice keeps one copy at the end', () => {
    const statuses = ['active'];
    expect(selectStatus(statuses, 'nope', DEFS)).toBe(statuses);
    expect(selectStatus(['urgent', 'active'], 'urgent', WITH_FREE)).toEqual(['active', 'urgent']);
  });
});

describe('removing a status definition', () => {
  const state = (defaultStatusId: string | null = 'active'): StatusState => ({
    projects: [project('a', ['active', 'in-progress', 'qa-testing']), project('b', ['blocked'])],
    statusDefinitions: DEFS,
    defaultStatusId,
  });

  it.each([
    ['with a replacement: the replacement is selected against its group', 'in-progress', 'refinement', ['active', 'refinement']],
    ['without a replacement only the status goes', 'in-progress', null, ['active', 'qa-testing']],
    ['a free replacement is added beside the rest', 'active', 'blocked', ['in-progress', 'qa-testing', 'blocked']],
  ])('%s', (_, id, replacement, expected) => {
    const before = state();
    const after = removeStatus(before, id, replacement, 99);
    expect(after.projects[0]).toMatchObject({ statuses: expected, updatedAt: 99 });
    expect(after.projects[1]).toBe(before.projects[1]);
    expect(after.statusDefinitions.map((d) => d.id)).not.toContain(id);
  });

  it.each([
    ['its own replacement', 'in-progress', 'in-progress'],
    ['a replacement that is not defined', 'in-progress', 'gone'],
    ['a status that is not defined', 'gone', null],
  ])('changes nothing for %s', (_, id, replacement) => {
    const before = state();
    expect(removeStatus(before, id, replacement, 99)).toBe(before);
  });

  it.each([
    ['the replacement becomes the default', 'completed'],
    ['no replacement leaves no default', null],
  ])('deleting the default status: %s', (_, replacement) => {
    expect(removeStatus(state(), 'active', replacement, 99).defaultStatusId).toBe(replacement);
    expect(removeStatus(state('blocked'), 'active', replacement, 99).defaultStatusId).toBe('blocked');
  });
});

it('moves a definition one step and nowhere past either end', () => {
  const ids = (defs: StatusDefinition[]) => defs.map((d) => d.id).slice(0, 3);
  expect(ids(reorderDefinitions(DEFS, 'in-progress', -1))).toEqual(['in-progress', 'active', 'blocked']);
  expect(reorderDefinitions(DEFS, 'active', -1)).toBe(DEFS);
  expect(reorderDefinitions(DEFS, 'released', 1)).toBe(DEFS);
});

describe('reading projects.json', () => {
  const custom = { id: 'review', name: 'Review', color: '#ABCDEF', exclusiveGroup: 'phase', closesProject: false };
  const current = (over: Record<string, unknown>) => ({ schemaVersion: 2, projects: [], statusDefinitions: [custom], defaultStatusId: 'review', ...over });

  it.each<[string, unknown, string[], string | null]>([
    ['the older array form: defaults and "active"', [project('a', ['active'])], DEFS.map((d) => d.id), 'active'],
    ['stored definitions (either case of hex), first of each id', current({ statusDefinitions: [custom, { ...custom, name: 'Again' }] }), ['review'], 'review'],
    ['an empty list gives no definitions but those of statuses in use', current({ statusDefinitions: [], projects: [project('a', ['custom-review'])] }), ['custom-review'], null],
    ['definitions that are all invalid give the nine defaults', current({ statusDefinitions: [{ id: 'x', name: 'X', color: 'red', exclusiveGroup: null, closesProject: false }] }), DEFS.map((d) => d.id), null],
    ['invalid entries among valid ones are dropped', current({ statusDefinitions: [custom, { id: 'y', name: 'Y', color: '#000000', exclusiveGroup: 3, closesProject: false }] }), ['review'], 'review'],
    ['a missing list gives the defaults', current({ statusDefinitions: undefined, defaultStatusId: 'blocked' }), DEFS.map((d) => d.id), 'blocked'],
    ['a default without a definition is none', current({ defaultStatusId: 'active' }), ['review'], null],
  ])('%s', (_, stored, ids, defaultStatusId) => {
    const loaded = readProjectsDocument(stored);
    expect(loaded.statusDefinitions.map((d) => d.id)).toEqual(ids);
    expect(loaded.defaultStatusId).toBe(defaultStatusId);
  });

  it('appends a definition for every status in use that none has, named from its id', () => {
    const loaded = readProjectsDocument([project('a', ['custom-review', 'active']), project('b', ['custom-review', 'odd-one-out'])]);
    expect(loaded.statusDefinitions.slice(DEFS.length)).toEqual([
      { id: 'custom-review', name: 'custom review', color: '#0078d4', exclusiveGroup: null, closesProject: false },
      { id: 'odd-one-out', name: 'odd one out', color: '#0078d4', exclusiveGroup: null, closesProject: false },
    ]);
  });

  it('keeps the projects as stored, stored-only fields included', () => {
    const stored = project('a', ['active'], { dueDate: '2024-09-01', noteFileId: 'notes/a.md' });
    expect(readProjectsDocument(current({ projects: [stored] })).projects).toEqual([stored]);
    expect(readProjectsDocument({ schemaVersion: 2 }).projects).toEqual([]);
  });
});

describe('the Active projects widget', () => {
  const closing = { ...free('archived'), closesProject: true };
  it.each([
    ['a closing status takes a project out', ['active', 'completed'], false],
    ['"released" closes as well', ['released'], false],
    ['a custom closing status closes', ['archived'], false],
    ['open statuses keep it', ['active', 'blocked'], true],
    ['no status keeps it', [], true],
    ['a status without a definition keeps it', ['legacy'], true],
  ])('%s', (_, statuses, shown) => {
    expect(activeProjects([project('p', statuses)], [...DEFS, closing])).toHaveLength(shown ? 1 : 0);
  });

  it('lists the newest change first and names the first status', () => {
    const list = activeProjects([project('old', ['blocked'], { updatedAt: 5 }), project('new', [], { updatedAt: 9 }), project('x', ['legacy'], { updatedAt: 7 })], DEFS);
    expect(list.map((p) => p.id)).toEqual(['new', 'x', 'old']);
    expect(list.map((p) => firstStatusName(p, DEFS))).toEqual(['No status', 'legacy', 'Blocked']);
  });

  it('a status that stops closing brings the project back', () => {
    const done = project('p', ['completed']);
    const reopened = DEFS.map((d) => (d.id === 'completed' ? { ...d, closesProject: false } : d));
    expect(activeProjects([done], DEFS)).toEqual([]);
    expect(activeProjects([done], reopened)).toEqual([done]);
  });
});

it.each([
  ['Q3 / Launch!', 'Q3___Launch_.md'],
  ['Plan', 'Plan.md'],
  ['Café 🚀', 'Caf___.md'],
])('names the note of %j %s', (title, file) => {
  expect(projectNoteFileName(title)).toBe(file);
});

it.each([
  ['https://example.com/docs/spec.pdf', 'spec.pdf'],
  ['https://example.com/docs/', 'https://example.com/docs/'],
])('titles a dropped %s as %s', (address, title) => {
  expect(titleFromAddress(address)).toBe(title);
});
