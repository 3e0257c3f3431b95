// What the dashboard reads of the projects and team stores, in the few fields its widgets use.

export interface ProjectView {
  id: string;
  title: string;
  color: string;
  progress: number;
  statuses: readonly string[];
  memberIds: readonly string[];
  updatedAt: number;
}

export interface StatusView {
  id: string;
  name: string;
  closesProject: boolean;
}

export interface MemberView {
  id: string;
  fullName: string;
  tags: readonly string[];
  bambooId?: string;
  avatarUrl?: string;
  birthday?: string;
}

export interface TimeOffRecord {
  id: string;
  employeeId: string;
  name: string;
  start: string;
  end: string;
  type: string;
}

export interface ProjectsData {
  projects: readonly ProjectView[];
  statusDefinitions: readonly StatusView[];
}

export interface TeamData {
  members: readonly MemberView[];
  timeOffData: readonly TimeOffRecord[];
  /** Both a BambooHR domain and an API key are set. */
  bambooConfigured: boolean;
}

const NO_PROJECTS: ProjectsData = { projects: [], statusDefinitions: [] };
const NO_TEAM: TeamData = { members: [], timeOffData: [], bambooConfigured: false };

export function useProjectsData(): ProjectsData {
  return NO_PROJECTS;
}

export function useTeamData(): TeamData {
  return NO_TEAM;
}
