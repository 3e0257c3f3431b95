// What other tools read of the projects: the dashboard's Active projects widget and the badges of
// project tasks.

import { useMemo } from 'react';
import { useProjectsStore } from './projectsStore';
import { activeProjects, type Project } from './statusRules';

export { activeProjects, firstStatusName, isProjectClosed, statusLook } from './statusRules';

/** The projects that no status closes, newest change first (the Active projects widget). */
export function useActiveProjects(): Project[] {
  const projects = useProjectsStore((s) => s.projects);
  const definitions = useProjectsStore((s) => s.statusDefinitions);
  return useMemo(() => activeProjects(projects, definitions), [projects, definitions]);
}
