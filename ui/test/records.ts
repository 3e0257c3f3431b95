// Records for tests, in the shapes the stores keep.
import type { PlayerItem } from '../player/mediaSource';
import type { TeamMember } from '../teams/teamsModel';
import type { TimeLog } from '../worktools/timeLog';

/** A time-log entry with the common tag in the default colour; `endTime` null while it runs. */
export function timeEntry(id: string, label: string, startTime: number, endTime: number | null, extra: Partial<TimeLog> = {}): TimeLog {
  return { id, label, color: '#0078D4', startTime, endTime, tag: 'common', ...extra };
}

/** An engineer on My Team in good health, unless the test says otherwise. */
export function teamMember(id: string, over: Partial<TeamMember> = {}): TeamMember {
  return { id, fullName: `Person ${id}`, role: 'Engineer', tags: ['My Team'], health: 'green', ...over };
}

/** A song by Ann on the album Blue, in the local Music folder. */
export function localSong(id: string, extra: Partial<PlayerItem> = {}): PlayerItem {
  return { id, title: `Song ${id}`, artist: 'Ann', album: 'Blue', source: { kind: 'local', rootId: 'music', path: `${id}.mp3` }, ...extra };
}
