import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { vi } from 'vitest';
import { flushAllSaves } from '../persistence/saveQueue';
import { useSaveStatusStore } from '../persistence/saveStatusStore';
import { useSettingsStore } from '../persistence/settingsStore';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { resetRecentActivityForTests, useRecentActivityStore } from '../worktools/recentActivityStore';
import { WorkToolsHome } from '../worktools/WorkToolsHome';
import { guidesDone, openTools } from '../worktools/testTools';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import { installFakeNotes, type FakeNotes } from './fakeNotes';
import { NotesSettingsSection } from './NotesFields';

let shell: ShellHost;
let notes: FakeNotes;

const CONFLICT = 'NOTE_CONFLICT: This note changed outside Oxle. Reload or save a copy.';

// `storedConfig`: the text of worktools_config.json, loaded by the store as at start-up.
async function start(
  files: Record<string, string>,
  { guideDone = true, path = '/worktools/notes', folders = [] as string[], storedConfig = undefined as string | undefined } = {},
) {
  shell = setUpShellHost();
  resetRecentActivityForTests();
  notes = installFakeNotes(shell.host, files, folders);
  await useSettingsStore.getState().initialize();
  if (storedConfig !== undefined) {
    shell.storage.stores.set('worktools_config.json', { text: storedConfig });
    await useWorkToolsStore.getState().initialize();
  } else {
    useWorkToolsStore.setState({
      isInitialized: true,
      uiPreferences: guidesDone(guideDone ? ['Notes'] : []),
    });
  }
  const router = await openTools(path);
  // Settled once the context is taken and the first tree has loaded.
  await waitFor(() => expect(screen.getByRole('button', { name: 'Use Notes root for new notes' }).title).toBe(notes.context.path));
  await waitFor(() => expect(document.querySelector('.notes-list-scroll')!.children.length).toBeGreaterThan(0));
  return router;
}

beforeEach(() => {
  useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
});

afterEach(() => {
  vi.restoreAllMocks();
});

const noteRow = (name: string) => screen.findByRole('button', { name: new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`) });
const editor = () => screen.getByRole('textbox', { name: 'Note content' }) as HTMLTextAreaElement;
const writes = () => shell.host.callsOf('notes_write').map((c) => c.args);

async function openInEditor(name: string) {
  fireEvent.click(await noteRow(name));
  fireEvent.click(await screen.findByRole('button', { name: 'Edit Mode' }));
  return editor();
}

async function runPendingSaves() {
  await act(async () => {
    await flushAllSaves().catch(() => {});
  });
}

describe('stored configuration', () => {
  it.each([
    ['"notesConfig": null', '{"notesConfig": null}'],
    ['"uiPreferences": null', '{"uiPreferences": null, "notesConfig": {"rootPath": null, "expandedFolders": ["work"]}}'],
    ['a notesConfig without expandedFolders', '{"notesConfig": {"rootPath": null}, "uiPreferences": {"completedToolGuides": ["Notes"]}}'],
    ['inner fields of the wrong kind', '{"notesConfig": {"expandedFolders": "work"}, "uiPreferences": {"notesSidebarWidth": "x", "completedToolGuides": 3}}'],
  ])('the page opens with %s and folders still expand', async (_, storedConfig) => {
    await start({ 'work/Plan.md': '# Plan\n' }, { storedConfig });
    // The folder shows once the tree has loaded, open or closed as the stored state says.
    const folder = await screen.findByRole('button', { name: /^(Expand|Collapse) work$/ });
    if (folder.getAttribute('aria-label') === 'Expand work') fireEvent.click(folder);
    expect((await openInEditor('Plan.md')).value).toBe('# Plan\n');
  });
});

describe('conflicts', () => {
  async function conflictOnPlan() {
    await start({ 'work/Plan.md': '# Plan\n' });
    fireEvent.click(await screen.findByRole('button', { name: 'Expand work' }));
    const field = await openInEditor('Plan.md');
    expect(field.value).toBe('# Plan\n');
    notes.files.set('work/Plan.md', 'changed outside');
    fireEvent.change(field, { target: { value: '# Plan\nmy draft' } });
    await runPendingSaves();
    return field;
  }

  it('a note changed outside shows the conflict, stops autosave, and the draft copy keeps both files', async () => {
    const field = await conflictOnPlan();
    const alert = await screen.findByRole('alert');
    expect(within(alert).getByText(CONFLICT)).toBeTruthy();
    expect(writes()).toEqual([{ relativePath: 'work/Plan.md', content: '# Plan\nmy draft', expectedContent: '# Plan\n' }]);
    expect(useSaveStatusStore.getState().error).toBe('Could not save note/work/Plan.md. Your changes remain in memory. Retry before closing.');

    // Typing on schedules nothing new: a flush only retries the failed save with its own text.
    fireEvent.change(field, { target: { value: '# Plan\nmy draft, longer' } });
    await runPendingSaves();
    expect(writes().map((w) => w.content)).toEqual(['# Plan\nmy draft', '# Plan\nmy draft']);

    vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
    fireEvent.click(within(alert).getByRole('button', { name: 'Save draft as a copy' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(writes().at(-1)).toEqual({ relativePath: 'work/Plan - Oxle draft 1700000000000.md', content: '# Plan\nmy draft, longer', createOnly: true });
    expect(notes.files.get('work/Plan.md')).toBe('changed outside');
    expect(notes.files.get('work/Plan - Oxle draft 1700000000000.md')).toBe('# Plan\nmy draft, longer');
    expect(useSaveStatusStore.getState().error).toBeNull();
    expect(screen.getByTitle('Plan - Oxle draft 1700000000000.md').textContent).toBe('PLAN - OXLE DRAFT 1700000000000.MD');
    expect(await noteRow('Plan - Oxle draft 1700000000000.md')).toBeTruthy();

    // Autosave goes on, now against the copy.
    fireEvent.change(editor(), { target: { value: 'next' } });
    await runPendingSaves();
    expect(writes().at(-1)).toEqual({
      relativePath: 'work/Plan - Oxle draft 1700000000000.md',
      content: 'next',
      expectedContent: '# Plan\nmy draft, longer',
    });
    expect(screen.getByText(/^Saved /)).toBeTruthy();
  });

  it('"Discard draft and reload" takes the file on disk and clears the conflict', async () => {
    const field = await conflictOnPlan();
    const alert = await screen.findByRole('alert');
    fireEvent.click(within(alert).getByRole('button', { name: 'Discard draft and reload' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(field.value).toBe('changed outside');
    expect(useSaveStatusStore.getState().error).toBeNull();
    // The loaded copy is the file again, so an edit saves against it.
    fireEvent.change(field, { target: { value: 'changed outside, and mine' } });
    await runPendingSaves();
    expect(writes().at(-1)).toEqual({ relativePath: 'work/Plan.md', content: 'changed outside, and mine', expectedContent: 'changed outside' });
  });

  it('"Reload from disk" asks first only when there is a draft', async () => {
    await start({ 'a.md': 'one' });
    const field = await openInEditor('a.md');
    notes.files.set('a.md', 'two');
    fireEvent.click(screen.getByRole('button', { name: 'Reload from disk' }));
    await waitFor(() => expect(field.value).toBe('two'));
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.change(field, { target: { value: 'draft' } });
    fireEvent.click(screen.getByRole('button', { name: 'Reload from disk' }));
    const dialog = screen.getByRole('dialog', { name: 'Reload this note?' });
    expect(within(dialog).getByText(/^Your unsaved Oxle draft will be discarded\. The file on disk will not be changed\./)).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Discard draft and reload' }));
    await waitFor(() => expect(field.value).toBe('two'));
    await runPendingSaves();
    expect(writes()).toEqual([]);
  });

  it('undoing back to the loaded text while a save is pending still saves the current text', async () => {
    await start({ 'a.md': 'one' });
    const field = await openInEditor('a.md');
    fireEvent.change(field, { target: { value: 'one!' } });
    fireEvent.change(field, { target: { value: 'one' } });
    await runPendingSaves();
    expect(writes()).toEqual([{ relativePath: 'a.md', content: 'one', expectedContent: 'one' }]);
  });

  it('the save time belongs to the note that was saved', async () => {
    await start({ 'a.md': 'one', 'b.md': 'two' });
    const field = await openInEditor('a.md');
    fireEvent.change(field, { target: { value: 'one!' } });
    await runPendingSaves();
    expect(screen.getByText(/^Saved /)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Toggle file list' }));
    fireEvent.click(await noteRow('b.md'));
    await waitFor(() => expect(screen.getByTitle('b.md')).toBeTruthy());
    expect(screen.queryByText(/^Saved /)).toBeNull();
  });
});

describe('requested notes', () => {
  it.each<[string | null, string]>([
    [null, '# Apollo launch\n\nProject notes and documentation go here.\n\n## Goals\n- \n\n## Timeline\n- '],
    ['Ship it by June.', '# Apollo launch\n\nShip it by June.\n\n## Goals\n- \n\n## Timeline\n- '],
  ])('a missing requested note with content %j is created from the template and opened', async (initial, content) => {
    await start({});
    act(() => useWorkToolsStore.getState().setRequestedNotePath('Projects/Apollo_launch.md', initial));
    await waitFor(() => expect(useWorkToolsStore.getState().requestedNotePath).toBeNull());
    expect(shell.host.callsOf('notes_create_dir').map((c) => c.args)).toEqual([{ relativePath: 'Projects' }]);
    expect(writes()).toEqual([{ relativePath: 'Projects/Apollo_launch.md', content, createOnly: true }]);
    expect(screen.getByTitle('Apollo_launch.md').textContent).toBe('APOLLO_LAUNCH.MD');
    expect(useRecentActivityStore.getState().entries[0]).toMatchObject({ kind: 'note', id: 'Projects/Apollo_launch.md', action: 'viewed' });
  });

  it('an existing requested note opens unchanged, and a failed request stays set', async () => {
    await start({ 'Projects/Apollo.md': 'kept' });
    shell.host.fail('notes_create_dir', 'Notes does not follow symbolic links');
    act(() => useWorkToolsStore.getState().setRequestedNotePath('Projects/Apollo.md'));
    await waitFor(() => expect(shell.host.callsOf('notes_create_dir')).toHaveLength(1));
    await act(async () => {});
    expect(useWorkToolsStore.getState().requestedNotePath).toBe('Projects/Apollo.md');
    expect(screen.queryByRole('alert')).toBeNull();

    act(() => useWorkToolsStore.getState().setRequestedNotePath(null));
    act(() => useWorkToolsStore.getState().setRequestedNotePath('Projects/Apollo.md'));
    await waitFor(() => expect(useWorkToolsStore.getState().requestedNotePath).toBeNull());
    expect(writes()).toEqual([]);
    expect(screen.getByTitle('Apollo.md')).toBeTruthy();
  });
});

describe('new notes', () => {
  it('creating "ideas" writes ideas.md with its heading and opens it in the editor', async () => {
    await start({});
    expect(screen.getByText('Folder is empty')).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'New note' })[0]);
    const name = screen.getByRole('textbox', { name: 'Note name' });
    expect(document.activeElement).toBe(name);
    fireEvent.change(name, { target: { value: 'ideas' } });
    fireEvent.submit(name.closest('form')!);
    await waitFor(() => expect(editor().value).toBe('# ideas\n\n'));
    expect(writes()).toEqual([{ relativePath: 'ideas.md', content: '# ideas\n\n', createOnly: true }]);
    expect(screen.getByTitle('ideas.md')).toBeTruthy();
    expect(useWorkToolsStore.getState().uiPreferences.completedToolGuides).toContain('Notes');
    expect(useRecentActivityStore.getState().entries[0]).toMatchObject({ id: 'ideas.md', title: 'ideas', action: 'edited' });
  });

  it.each(['a/b', 'a\\b', '.', '..'])('the name %j is refused and the entry stays open', async (typed) => {
    await start({});
    fireEvent.click(screen.getAllByRole('button', { name: 'New note' })[0]);
    const name = screen.getByRole('textbox', { name: 'Note name' });
    fireEvent.change(name, { target: { value: typed } });
    fireEvent.submit(name.closest('form')!);
    expect(within(await screen.findByRole('alert')).getByText('Use a name, not a path.')).toBeTruthy();
    expect(screen.getByRole('textbox', { name: 'Note name' })).toBeTruthy();
    expect(writes()).toEqual([]);
  });

  it('a note goes into the destination folder, and a failure is reported', async () => {
    await start({ 'work/a.md': 'a' });
    fireEvent.click(await screen.findByRole('button', { name: 'work' }));
    const create = screen.getAllByRole('button', { name: 'New note in work' })[0];
    fireEvent.click(create);
    expect(useWorkToolsStore.getState().notesConfig.expandedFolders).toEqual(['work']);
    const name = screen.getByRole('textbox', { name: 'Note name' });
    fireEvent.change(name, { target: { value: 'a.md' } });
    fireEvent.submit(name.closest('form')!);
    expect(within(await screen.findByRole('alert')).getByText('Could not create this item: A note with that name already exists')).toBeTruthy();
    expect(writes()).toEqual([{ relativePath: 'work/a.md', content: '# a\n\n', createOnly: true }]);
    expect(notes.files.get('work/a.md')).toBe('a');
  });
});

describe('tree', () => {
  it('while q is set the matching folders are open, the list cannot be hidden, and the list is filtered', async () => {
    await start({ 'work/plan.md': '', 'work/other.md': '', 'home/plan-b.txt': '', 'misc.md': '' }, { path: '/worktools/notes?q=plan' });
    expect(await noteRow('plan.md')).toBeTruthy();
    expect(await noteRow('plan-b.txt')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'other.md' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'misc.md' })).toBeNull();
    const toggle = screen.getByRole('button', { name: 'Toggle file list' });
    expect(toggle.hasAttribute('disabled')).toBe(true);
    expect(toggle.getAttribute('title')).toBe('File list is open while filtering');
  });

  it('deleting asks first, removes the note, its recent activity and the selection', async () => {
    await start({ 'a.md': 'x', 'b.md': 'y' });
    fireEvent.click(await noteRow('a.md'));
    await screen.findByTitle('a.md');
    expect(useRecentActivityStore.getState().entries.map((e) => e.id)).toEqual(['a.md']);
    fireEvent.click(screen.getByRole('button', { name: 'Delete a.md' }));
    const dialog = screen.getByRole('dialog', { name: 'Delete note' });
    expect(within(dialog).getByText('Permanently delete a.md? This cannot be undone.')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: 'a.md' })).toBeNull());
    expect(shell.host.callsOf('notes_remove').map((c) => c.args)).toEqual([{ relativePath: 'a.md' }]);
    expect(useRecentActivityStore.getState().entries).toEqual([]);
    expect(screen.getByText('Select a note')).toBeTruthy();
  });

  it('the sidebar width follows a drag and is kept only when it changed and the drag ended normally', async () => {
    await start({});
    const handle = screen.getByTitle('Drag to resize');
    const list = document.getElementById('notes-file-list')!;
    fireEvent.pointerDown(handle, { button: 0, clientX: 250 });
    fireEvent.pointerMove(window, { clientX: 900 });
    expect(list.style.width).toBe('600px');
    fireEvent.pointerUp(window, { clientX: 900 });
    expect(useWorkToolsStore.getState().uiPreferences.notesSidebarWidth).toBe(600);

    let preferenceChanges = 0;
    const stop = useWorkToolsStore.subscribe((state, previous) => {
      if (state.uiPreferences !== previous.uiPreferences) preferenceChanges += 1;
    });
    fireEvent.pointerDown(handle, { button: 0, clientX: 100 });
    fireEvent.pointerMove(window, { clientX: 40 });
    fireEvent.pointerMove(window, { clientX: 100 });
    fireEvent.pointerUp(window);
    fireEvent.pointerDown(handle, { button: 0, clientX: 100 });
    fireEvent.pointerMove(window, { clientX: -500 });
    expect(list.style.width).toBe('150px');
    fireEvent.blur(window);
    expect(useWorkToolsStore.getState().uiPreferences.notesSidebarWidth).toBe(600);
    expect(list.style.width).toBe('600px');
    expect(preferenceChanges).toBe(0);
    stop();
  });
});

describe('preview', () => {
  it('links never navigate; web addresses open in the system browser', async () => {
    await start({ 'a.md': '[site](https://example.com/x) [local](other.md)' });
    fireEvent.click(await noteRow('a.md'));
    const web = await screen.findByRole('link', { name: 'site' });
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    web.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    const local = new MouseEvent('click', { bubbles: true, cancelable: true });
    screen.getByRole('link', { name: 'local' }).dispatchEvent(local);
    expect(local.defaultPrevented).toBe(true);
    await waitFor(() => expect(shell.host.callsOf('plugin:shell|open').map((c) => c.args)).toEqual([{ path: 'https://example.com/x' }]));
  });
});

describe('setup card', () => {
  it('walks from the folder to the editor and finishing completes the guide', async () => {
    await start({}, { guideDone: false });
    const card = screen.getByRole('region', { name: 'Notes getting started' });
    expect(within(card).getByText('Where should your notes live?')).toBeTruthy();
    expect(within(card).getByRole('group', { name: 'Current Notes folder' }).textContent).toContain('Oxle managed folder');
    expect(within(card).queryByRole('button', { name: /Create folder/ })).toBeNull();
    expect(screen.getByText('Choose a note from the list, or finish setup above.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'New note' })).toBeNull();

    notes.context = { path: '\\\\?\\D:\\Team\\Notes', reference: '@notes-5', editor: null };
    notes.files.set('@notes-5/shared.md', 'hello');
    fireEvent.click(within(card).getByRole('button', { name: /Use existing folder/ }));
    expect(await within(card).findByText('How do you like to edit?')).toBeTruthy();
    expect(shell.host.callsOf('notes_choose_folder').map((c) => c.args)).toEqual([{ createNew: false }]);
    expect(await noteRow('shared.md')).toBeTruthy();
    expect(useWorkToolsStore.getState().notesConfig.rootPath).toBe('\\\\?\\D:\\Team\\Notes');

    fireEvent.click(within(card).getByRole('button', { name: 'Back' }));
    expect(within(card).getByRole('group', { name: 'Current Notes folder' }).textContent).toContain('NotesD:\\Team\\Notes');
    fireEvent.click(within(card).getByRole('button', { name: 'Continue' }));
    fireEvent.click(within(card).getByRole('button', { name: 'Finish setup' }));
    expect(screen.queryByRole('region', { name: 'Notes getting started' })).toBeNull();
    expect(useWorkToolsStore.getState().uiPreferences.completedToolGuides).toEqual(['Notes']);
    expect(await screen.findAllByRole('button', { name: 'New note' })).toHaveLength(2);
  });
});

describe('folders', () => {
  it('choosing the folder already shown loads its tree again', async () => {
    await start({ 'a.md': 'x' }, { guideDone: false });
    const listings = shell.host.callsOf('notes_list').length;
    notes.files.set('b.md', 'new on disk');
    const card = screen.getByRole('region', { name: 'Notes getting started' });
    fireEvent.click(within(card).getByRole('button', { name: /Use existing folder/ }));
    expect(await noteRow('b.md')).toBeTruthy();
    expect(shell.host.callsOf('notes_list').length).toBeGreaterThan(listings);
  });

  it.each([
    ['Notes folder selection is invalid', 'Notes folder is unavailable: Notes folder selection is invalid'],
    // The back end's own text already carries the prefix: it is not doubled.
    ['Notes folder is unavailable: No such file or directory (os error 2)', 'Notes folder is unavailable: No such file or directory (os error 2)'],
  ])('an unreadable notes folder is reported and the list says so (%s)', async (failure, shown) => {
    shell = setUpShellHost();
    resetRecentActivityForTests();
    notes = installFakeNotes(shell.host);
    shell.host.failAlways('notes_context', failure);
    const router = createMemoryRouter([{ path: '/worktools/*', element: <WorkToolsHome /> }], { initialEntries: ['/worktools/notes'] });
    render(<RouterProvider router={router} />);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe(shown);
    expect(screen.getByText('Notes folder unavailable')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Use Notes root for new notes' }).textContent).toBe('FILE MANAGER');
  });
});

describe('NotesSettingsSection', () => {
  it('shows the folder and editor, changes them and reports a failure', async () => {
    shell = setUpShellHost();
    notes = installFakeNotes(shell.host);
    notes.context = { path: '\\\\?\\C:\\Users\\me\\Notes', reference: '@notes-1', editor: 'C:\\Tools\\Code.exe' };
    render(<NotesSettingsSection />);
    const section = screen.getByRole('region', { name: 'Notes settings' });
    const folder = await within(section).findByRole('group', { name: 'Current Notes folder' });
    await waitFor(() => expect(folder.textContent).toContain('NotesC:\\Users\\me\\Notes'));
    expect(within(section).getByRole('group', { name: 'External editor' }).textContent).toContain('Code.exe');

    notes.context = { path: '/home/user/.config/app.velmoran.oxle/data/notes', reference: '', editor: null };
    fireEvent.click(within(section).getByRole('button', { name: /Use Oxle folder/ }));
    await waitFor(() => expect(folder.textContent).toContain('Oxle managed folder'));
    expect(shell.host.callsOf('notes_use_managed')).toHaveLength(1);
    expect(useWorkToolsStore.getState().notesConfig.rootPath).toBe('/home/user/.config/app.velmoran.oxle/data/notes');
    expect(within(section).getByText('Default app')).toBeTruthy();

    shell.host.fail('notes_choose_folder', 'Could not create Oxle Notes. If it already exists, choose Use existing folder. File exists (os error 17)');
    fireEvent.click(within(section).getByRole('button', { name: /Create folder/ }));
    expect((await within(section).findByRole('alert')).textContent).toBe(
      'Could not create Oxle Notes. If it already exists, choose Use existing folder. File exists (os error 17)',
    );
    expect(shell.host.callsOf('notes_choose_folder').map((c) => c.args)).toEqual([{ createNew: true }]);
    expect(folder.textContent).toContain('Oxle managed folder');
  });
});
