import type { LinkRecord } from '../worktools/workToolsStore';
import { ancestorIds, canDropInto, dropFolderOf, droppedAddress, expandedForItem, indexLinks, searchLinks, topLevel } from './linkTree';

const folder = (id: string, parentId?: string): LinkRecord => ({ id, title: `Folder ${id}`, url: '', description: '', isFolder: true, ...(parentId ? { parentId } : {}) });
const link = (id: string, parentId?: string, title = `Link ${id}`): LinkRecord => ({ id, title, url: `https://example.com/${id}`, description: '', isFolder: false, ...(parentId ? { parentId } : {}) });

// a > b > c(link); d at the top; x and y hold each other; o's parent is gone.
const links = [folder('a'), folder('b', 'a'), link('c', 'b', 'Budget sheet'), link('d'), folder('x', 'y'), folder('y', 'x'), link('o', 'gone')];
const index = indexLinks(links);

it('walks up the tree and stops at a loop or a missing parent', () => {
  expect(ancestorIds(index, 'c')).toEqual(['b', 'a']);
  expect(ancestorIds(index, 'x')).toEqual(['y']);
  expect(ancestorIds(index, 'o')).toEqual([]);
  expect([...expandedForItem(index, 'b')]).toEqual(['b', 'a']);
  expect([...expandedForItem(index, 'c')]).toEqual(['b', 'a']);
  expect([...expandedForItem(index, 'nothing')]).toEqual([]);
});

it('draws records at the top level when they have no parent, a missing one, or a loop', () => {
  expect(topLevel(links, index).map((l) => l.id)).toEqual(['a', 'd', 'x', 'y', 'o']);
});

it('refuses a drop of a folder into itself or below itself', () => {
  const cases: [dragged: string, folder: string, allowed: boolean][] = [
    ['a', 'a', false],
    ['a', 'b', false],
    ['b', 'a', true],
    ['c', 'a', true],
    ['d', 'b', true],
    ['x', 'y', false],
  ];
  for (const [dragged, into, allowed] of cases) expect(canDropInto(index, dragged, into), `${dragged} into ${into}`).toBe(allowed);
  expect([dropFolderOf(index, 'c'), dropFolderOf(index, 'b'), dropFolderOf(index, 'd'), dropFolderOf(index, 'o')]).toEqual(['b', 'b', undefined, undefined]);
});

it('search shows the matches with every folder above them', () => {
  const view = searchLinks(links, index, 'budget');
  expect([...view.shown]).toEqual(['c', 'b', 'a']);
  expect([...view.ancestors]).toEqual(['b', 'a']);
  expect([...searchLinks(links, index, 'folder x').shown]).toEqual(['x', 'y']);
});

it('takes the first address of a dropped text or URI list', () => {
  const cases: [plain: string, uriList: string, address: string][] = [
    ['  https://a.example/x  ', '', 'https://a.example/x'],
    ['', '# a comment\r\nhttps://b.example/1\r\nhttps://b.example/2\r\n', 'https://b.example/1'],
    ['', '\r\n  https://c.example/ \r\n', 'https://c.example/'],
    ['\nhttps://d.example/\nmore', 'https://ignored/', 'https://d.example/'],
    ['', '#only comments\r\n', ''],
  ];
  for (const [plain, uriList, address] of cases) expect(droppedAddress(plain, uriList)).toBe(address);
});
