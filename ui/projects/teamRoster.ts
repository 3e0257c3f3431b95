// What the projects page reads of the team roster: the members, for the project's team and its
// picker. The roster's store plugs in here; until it exists the roster is empty, so a project
// shows its external members and, for member ids, a plain chip with the id.

export const MY_TEAM_TAG = 'My Team';

export interface RosterMember {
  id: string;
  fullName: string;
  avatarUrl?: string;
  tags?: string[];
}

const NO_MEMBERS: readonly RosterMember[] = [];

/** The roster's members, in roster order. */
export function useRosterMembers(): readonly RosterMember[] {
  return NO_MEMBERS;
}
