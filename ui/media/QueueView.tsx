import { AudioLines, ListMusic, ListOrdered, Save, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { PlayerItem } from '../player/mediaSource';
import { usePlayerStore } from '../player/playerStore';
import { ToolEmptyState, ToolQuickEntry } from '../worktools/toolShell';
import { matchSearch, useViewQuery } from '../worktools/viewQuery';
import { usePlaylistStore } from './playlistStore';
import '../shell/controls.css';
import './media.css';
import './QueueView.css';

export const PLAYLIST_NAME_MAX = 128;
export const SAVED_IN_PLAYLISTS = 'Saved in Playlists.';

type SaveNote = { saved: true } | { saved: false; reason: string };

function subtitle(item: PlayerItem): string {
  if (item.artist) return item.artist;
  return item.source?.kind === 'local' ? 'Local music' : 'Server music';
}

/** The player's queue, with saving it as a playlist. */
export function QueueView() {
  const queue = usePlayerStore((s) => s.queue);
  const currentTrack = usePlayerStore((s) => s.currentTrack);
  const ready = usePlaylistStore((s) => s.ready);
  const storeError = usePlaylistStore((s) => s.error);
  const q = useViewQuery();
  const [name, setName] = useState('');
  const [note, setNote] = useState<SaveNote | null>(null);

  useEffect(() => {
    void usePlaylistStore.getState().initialize();
  }, []);

  // The current entry: the very record when the queue holds it, else the first of its id.
  let currentIndex = currentTrack ? queue.indexOf(currentTrack) : -1;
  if (currentIndex < 0 && currentTrack) currentIndex = queue.findIndex((item) => item.id === currentTrack.id);

  const visible = queue
    .map((item, index) => ({ item, index }))
    .filter(({ item }) => matchSearch(q, item.title, item.artist, item.album));

  const save = () => {
    // The whole queue, not only what the filter shows.
    const result = usePlaylistStore.getState().saveQueue(name, usePlayerStore.getState().queue);
    if (result.saved) {
      setName('');
      setNote({ saved: true });
    } else {
      setNote({ saved: false, reason: result.reason });
    }
  };

  return (
    <div className="queue-page">
      {queue.length > 0 && (
        <ToolQuickEntry icon={Save} action="Save playlist" disabled={!ready || name.trim() === ''} onSubmit={save}>
          <input
            type="text"
            aria-label="Playlist name"
            placeholder="Playlist name…"
            maxLength={PLAYLIST_NAME_MAX}
            value={name}
            spellCheck={false}
            autoComplete="off"
            onChange={(event) => {
              setName(event.target.value);
              setNote(null);
            }}
          />
        </ToolQuickEntry>
      )}
      {note?.saved && (
        <p className="queue-note" role="status">
          {SAVED_IN_PLAYLISTS}
        </p>
      )}
      {note && !note.saved && (
        <p className="queue-note queue-alert" role="alert">
          {note.reason}
        </p>
      )}
      {storeError && (
        <p className="queue-note queue-alert" role="alert">
          {storeError}
        </p>
      )}

      {visible.length === 0 ? (
        q !== '' ? (
          <ToolEmptyState icon={ListOrdered} title="No matching tracks in the queue" />
        ) : (
          <ToolEmptyState icon={ListMusic} title="Your queue is empty" description="Add tracks from Music or a server library." />
        )
      ) : (
        <ol className="oxle-list queue-list" aria-label="Queue">
          {visible.map(({ item, index }) => {
            const current = index === currentIndex;
            return (
              <li key={`${index}:${item.id}`} className={current ? 'queue-row current' : 'queue-row'} aria-current={current ? 'true' : undefined}>
                <button type="button" className="queue-row-select" onClick={() => usePlayerStore.getState().selectQueueIndex(index)}>
                  <span className="queue-row-position">
                    {current ? <AudioLines size={16} aria-label="Playing" /> : index + 1}
                  </span>
                  <span className="queue-row-text">
                    <span className="queue-row-title">{item.title}</span>
                    <span className="queue-row-artist">{subtitle(item)}</span>
                  </span>
                  <span className="queue-row-badge">{item.source?.kind === 'local' ? 'Local' : 'Server'}</span>
                </button>
                <button
                  type="button"
                  className="media-icon-button queue-row-remove"
                  aria-label="Remove from queue"
                  title="Remove from queue"
                  onClick={() => usePlayerStore.getState().removeQueueIndex(index)}
                >
                  <X size={16} aria-hidden />
                </button>
              </li>
            );
          })}
        </ol>
      )}
    </div>
  );
}
