import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { flushAllSaves } from '../persistence/saveQueue';
import { useSaveStatusStore } from '../persistence/saveStatusStore';
import type { PlayerItem } from '../player/mediaSource';
import { localSong as local } from '../test/records';
import { usePlaylistStore } from './playlistStore';
import { renderMedia, setUpMediaHost, spyOnPlayer, type MediaHost, type PlayerSpies } from './testLibrary';

let media: MediaHost;
let player: PlayerSpies;

const onServer = (id: string): PlayerItem => ({
  id,
  title: `Tune ${id}`,
  source: { kind: 'server', serverUrl: 'http://nas.local:8096', userId: 'u', itemId: id },
});

async function open(queue: PlayerItem[], current: PlayerItem | null = null, path = '/media/queue') {
  player = spyOnPlayer({ queue, currentTrack: current });
  renderMedia(path);
  await waitFor(() => expect(usePlaylistStore.getState().ready).toBe(true));
}

const nameField = () => screen.getByRole('textbox', { name: 'Playlist name' }) as HTMLInputElement;
const saveButton = () => screen.getByRole('button', { name: 'Save playlist' }) as HTMLButtonElement;
const rows = () => within(screen.getByRole('list', { name: 'Queue' })).getAllByRole('listitem');
const stored = () => JSON.parse(media.storage.stores.get('media_config.json')!.text);

beforeEach(() => {
  media = setUpMediaHost();
});

describe('queue page', () => {
  it('lists each entry with its position or the playing mark, its source and its actions', async () => {
    const queue = [local('a'), onServer('b'), local('c', { artist: '' })];
    await open(queue, queue[1]);
    const [first, second, third] = rows();
    expect(first.textContent).toBe('1Song aAnnLocal');
    expect(second.getAttribute('aria-current')).toBe('true');
    expect(within(second).getByLabelText('Playing')).toBeTruthy();
    expect(second.textContent).toBe('Tune bServer musicServer');
    expect(third.textContent).toBe('3Song cLocal musicLocal');

    fireEvent.click(within(third).getByRole('button', { name: /Song c/ }));
    expect(player.selectQueueIndex).toHaveBeenCalledWith(2);
    fireEvent.click(within(first).getByRole('button', { name: 'Remove from queue' }));
    expect(player.removeQueueIndex).toHaveBeenCalledWith(0);
  });

  it.each([
    ['an empty queue', [], '/media/queue', 'Your queue is empty', 'Add tracks from Music or a server library.'],
    ['a filter that matches nothing', [local('a')], '/media/queue?q=zzz', 'No matching tracks in the queue', null],
  ])('shows %s', async (_name, queue, path, title, description) => {
    await open(queue, null, path);
    expect(screen.getByText(title)).toBeTruthy();
    if (description) expect(screen.getByText(description)).toBeTruthy();
    if (queue.length === 0) expect(screen.queryByRole('textbox', { name: 'Playlist name' })).toBeNull();
  });

  it('saves the whole queue under the trimmed name while the filter hides part of it', async () => {
    await open([local('a'), local('b', { title: 'Other' })], null, '/media/queue?q=Song');
    expect(rows()).toHaveLength(1);
    expect(nameField().placeholder).toBe('Playlist name…');
    expect(nameField().maxLength).toBe(128);

    fireEvent.change(nameField(), { target: { value: '   ' } });
    expect(saveButton().disabled).toBe(true);
    fireEvent.change(nameField(), { target: { value: '  Trip  ' } });
    fireEvent.click(saveButton());

    expect(screen.getByRole('status').textContent).toBe('Saved in Playlists.');
    expect(nameField().value).toBe('');
    await flushAllSaves();
    expect(stored().playlists[0].title).toBe('Trip');
    expect(stored().playlists[0].tracks.map((t: { id: string }) => t.id)).toEqual(['a', 'b']);

    // Typing again hides the confirmation.
    fireEvent.change(nameField(), { target: { value: 'x' } });
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each([
    ['a track without a reusable source', 0, [local('a'), { id: 'b', title: 'B' }], 'This track has no reusable Media source'],
    ['a full list of playlists', 256, [local('a')], 'Media keeps up to 256 saved playlists. Remove one in Playlists to save another.'],
  ])('keeps the name and says why nothing was saved for %s', async (_name, saved, queue, reason) => {
    const playlists = Array.from({ length: saved }, (_, i) => ({ id: `p${i}`, title: 'x', tracks: [] }));
    media.storage.stores.set('media_config.json', { text: JSON.stringify({ schemaVersion: 1, playlists }) });
    await open(queue as PlayerItem[]);
    fireEvent.change(nameField(), { target: { value: 'Mix' } });
    fireEvent.click(saveButton());
    expect(screen.getByRole('alert').textContent).toBe(reason);
    expect(screen.queryByText('Saved in Playlists.')).toBeNull();
    expect(nameField().value).toBe('Mix');
    await flushAllSaves();
    expect(media.host.callsOf('save_app_config')).toHaveLength(0);
  });

  it('leaves a failing disk write to the save banner', async () => {
    await open([local('a')]);
    media.host.fail('save_app_config', 'No space left on device (28)');
    fireEvent.change(nameField(), { target: { value: 'Mix' } });
    fireEvent.click(saveButton());
    expect(screen.getByRole('status').textContent).toBe('Saved in Playlists.');
    await waitFor(() =>
      expect(useSaveStatusStore.getState().error).toBe('Could not save media_config.json. Your changes remain in memory. Retry before closing.'),
    );
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('keeps Save disabled and shows the store error while the document is damaged', async () => {
    media.storage.stores.set('media_config.json', { text: '{"schemaVersion":1,"playlists":[{"id":1}]}' });
    player = spyOnPlayer({ queue: [local('a')] });
    renderMedia('/media/queue');
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Invalid Media playlist document. Original file was preserved.'));
    fireEvent.change(nameField(), { target: { value: 'Mix' } });
    expect(saveButton().disabled).toBe(true);
  });
});
