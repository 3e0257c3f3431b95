// What the projects page reads of the team roster: the members, for the project's team and its
// picker. Member ids that the roster no longer holds show as a plain chip with the id.
import { useTeamsStore } from '../teams/teamsStore';
export { MY_TEAM_TAG } from '../teams/teamsModel';

export interface RosterMember {
  id: string;
  fullName: string;
  avatarUrl?: string;
  tags?: string[];
}

/** The roster's members, in roster order. */
export function useRosterMembers(): readonly RosterMember[] {
  return useTeamsStore((s) => s.members);
}
