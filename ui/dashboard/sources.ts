// What the dashboard reads of the projects and team stores, in the few fields its widgets use.

import { useMemo } from 'react';
import type { TeamMember, TimeOffRecord } from '../teams/teamsModel';
import { isBambooConfigured, useTeamsStore } from '../teams/teamsStore';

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

export interface ProjectsData {
  projects: readonly ProjectView[];
  statusDefinitions: readonly StatusView[];
}

export interface TeamData {
  members: readonly TeamMember[];
  timeOffData: readonly TimeOffRecord[];
  /** Both a BambooHR domain and an API key are set. */
  bambooConfigured: boolean;
}

const NO_PROJECTS: ProjectsData = { projects: [], statusDefinitions: [] };

export function useProjectsData(): ProjectsData {
  return NO_PROJECTS;
}

export function useTeamData(): TeamData {
  const members = useTeamsStore((s) => s.members);
  const timeOffData = useTeamsStore((s) => s.timeOffData);
  const bambooConfigured = useTeamsStore((s) => isBambooConfigured(s.config));
  return useMemo(() => ({ members, timeOffData, bambooConfigured }), [members, timeOffData, bambooConfigured]);
}
