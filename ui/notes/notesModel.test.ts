import { installFakeHost } from '../test/fakeHost';
import {
  displayNotesPath,
  draftCopyName,
  filterNoteTree,
  joinNotePath,
  loadNoteTree,
  requestedNoteContent,
  type NoteEntry,
  type NoteTreeNode,
} from './notesModel';

describe('note paths', () => {
  it.each([
    ['', 'a.md', 'a.md'],
    ['', '\\a.md', 'a.md'],
    ['docs', '/a.md', 'docs/a.md'],
    ['docs/', 'a.md', 'docs/a.md'],
    ['@notes-1\\sub\\', 'x\\y.md', '@notes-1/sub/x/y.md'],
  ])('joinNotePath(%j, %j) is %j', (folder, name, joined) => {
    expect(joinNotePath(folder, name)).toBe(joined);
  });

  it.each([
    ['\\\\?\\C:\\Users\\me\\Notes', 'C:\\Users\\me\\Notes'],
    ['\\\\?\\unc\\server\\share\\Notes', '\\\\server\\share\\Notes'],
    ['/home/me/Notes', '/home/me/Notes'],
  ])('displayNotesPath(%j) is %j', (path, shown) => {
    expect(displayNotesPath(path)).toBe(shown);
  });

  it.each([
    ['Plan.md', 'Plan - Oxle draft 1700000000000.md'],
    ['todo', 'todo - Oxle draft 1700000000000.md'],
    ['archive.tar.txt', 'archive.tar - Oxle draft 1700000000000.txt'],
  ])('the draft copy of %j is %j', (name, copy) => {
    expect(draftCopyName(name, 1700000000000)).toBe(copy);
  });
});

it('the requested-note template names the file and falls back to the placeholder text', () => {
  expect(requestedNoteContent('Apollo_launch_plan.md', null)).toBe(
    '# Apollo launch plan\n\nProject notes and documentation go here.\n\n## Goals\n- \n\n## Timeline\n- ',
  );
  expect(requestedNoteContent('a.md.md', 'Ship it.')).toBe('# a.md\n\nShip it.\n\n## Goals\n- \n\n## Timeline\n- ');
});

describe('loadNoteTree', () => {
  function serve(listing: (folder: string) => NoteEntry[]) {
    const host = installFakeHost({ notes_list: (args) => listing(String(args.relativePath)) });
    return host;
  }

  it('sorts folders first by name, hides dot names and walks into folders', async () => {
    serve((folder) =>
      folder === ''
        ? [
            { name: 'b.md', is_directory: false },
            { name: '.git', is_directory: true },
            { name: 'Zeta', is_directory: true },
            { name: 'a.md', is_directory: false },
            { name: 'alpha', is_directory: true },
          ]
        : folder === 'Zeta'
          ? [{ name: 'z.md', is_directory: false }]
          : [],
    );
    const { tree, error, limited } = await loadNoteTree('');
    expect(tree.map((n) => n.name)).toEqual(['alpha', 'Zeta', 'a.md', 'b.md']);
    expect(tree[1]).toEqual({ name: 'Zeta', path: 'Zeta', children: [{ name: 'z.md', path: 'Zeta/z.md', children: null }] });
    expect(tree[2].children).toBeNull();
    expect(error).toBeNull();
    expect(limited).toBe(false);
  });

  it('counts hidden names towards the 2,000 entries and cuts the tree there', async () => {
    const hidden = Array.from({ length: 1500 }, (_, i) => ({ name: `.h${i}`, is_directory: false }));
    const shown = Array.from({ length: 600 }, (_, i) => ({ name: `n${String(i).padStart(3, '0')}.md`, is_directory: false }));
    serve(() => [...hidden, ...shown]);
    const { tree, limited } = await loadNoteTree('');
    expect(tree).toHaveLength(500);
    expect(limited).toBe(true);
  });

  it('exactly 2,000 entries are not cut', async () => {
    serve(() => Array.from({ length: 2000 }, (_, i) => ({ name: `n${i}.md`, is_directory: false })));
    const { tree, limited } = await loadNoteTree('');
    expect(tree).toHaveLength(2000);
    expect(limited).toBe(false);
  });

  it('stops below twelve levels', async () => {
    const host = serve(() => [{ name: 'd', is_directory: true }]);
    const { tree, limited } = await loadNoteTree('@notes-1');
    expect(limited).toBe(true);
    // The top and twelve levels below it are listed; the thirteenth is not.
    expect(host.callsOf('notes_list')).toHaveLength(13);
    expect(host.callsOf('notes_list')[1].args.relativePath).toBe('@notes-1/d');
    let depth = 0;
    for (let node: NoteTreeNode | undefined = tree[0]; node; node = node.children?.[0]) depth += 1;
    expect(depth).toBe(13);
  });

  it('a folder that cannot be listed is empty and the last failure is reported', async () => {
    serve((folder) => {
      if (folder === '') return [{ name: 'locked', is_directory: true }, { name: 'gone', is_directory: true }, { name: 'a.md', is_directory: false }];
      throw `Permission denied (os error 13) in ${folder}`;
    });
    const { tree, error } = await loadNoteTree('');
    expect(tree.map((n) => [n.name, n.children])).toEqual([
      ['gone', []],
      ['locked', []],
      ['a.md', null],
    ]);
    expect(error).toBe('Could not read Notes: Permission denied (os error 13) in gone');
  });
});

describe('filterNoteTree', () => {
  const tree: NoteTreeNode[] = [
    {
      name: 'work',
      path: 'work',
      children: [
        { name: 'plans', path: 'work/plans', children: [{ name: 'q3.md', path: 'work/plans/q3.md', children: null }] },
        { name: 'empty', path: 'work/empty', children: [] },
        { name: 'notes.md', path: 'work/notes.md', children: null },
      ],
    },
    { name: 'home', path: 'home', children: [{ name: 'garden.md', path: 'home/garden.md', children: null }] },
    { name: 'q3-review.txt', path: 'q3-review.txt', children: null },
  ];

  it.each<[string, string[], string[]]>([
    ['q3', ['work/plans/q3.md', 'q3-review.txt'], ['work', 'work/plans']],
    ['WORK empty', [], ['work', 'work/empty']],
    ['home garden', ['home/garden.md'], ['home']],
    ['nothing', [], []],
  ])('%j keeps the files %j and the folders %j', (query, files, folders) => {
    const { tree: kept, matchingFolders } = filterNoteTree(tree, query);
    const keptFiles: string[] = [];
    const walk = (nodes: NoteTreeNode[]) => nodes.forEach((n) => (n.children ? walk(n.children) : keptFiles.push(n.path)));
    walk(kept);
    expect(keptFiles).toEqual(files);
    expect([...matchingFolders].sort()).toEqual([...folders].sort());
  });
});
