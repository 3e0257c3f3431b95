// The Active projects widget: the projects that no status closes, newest change first. With more
// than two the list runs twice in a column that scrolls endlessly, pausing under the pointer.

import { useNavigate } from 'react-router-dom';
import { ProgressRing } from '../projects/ProgressRing';
import { useProjectsStore } from '../projects/projectsStore';
import { firstStatusName, useActiveProjects } from '../projects/projectSelectors';
import type { Project, StatusDefinition } from '../projects/statusRules';
import { MemberAvatar } from '../teams/MemberAvatar';
import type { TeamMember } from '../teams/teamsModel';
import { membersByIds, useTeamsStore } from '../teams/teamsStore';
import { useRecentActivityStore } from '../worktools/recentActivityStore';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import { WidgetFooter, WidgetHeading } from './widgetParts';

/** Above this many active projects the list scrolls. */
export const STILL_PROJECTS = 2;
const MAX_AVATARS = 3;

export function ProjectsWidget() {
  const navigate = useNavigate();
  const active = useActiveProjects();
  const anyProject = useProjectsStore((s) => s.projects.length > 0);
  const definitions = useProjectsStore((s) => s.statusDefinitions);
  const members = useTeamsStore((s) => s.members);
  const setRequestedProjectId = useWorkToolsStore((s) => s.setRequestedProjectId);
  const record = useRecentActivityStore((s) => s.record);
  const scrolling = active.length > STILL_PROJECTS;

  const open = (project: Project) => {
    setRequestedProjectId(project.id);
    record('project', project.id, project.title, 'viewed');
    navigate('/worktools/projects');
  };

  // The second copy only makes the scrolling seamless: it is hidden from assistive technology
  // and from the keyboard.
  const list = (copy: boolean) => (
    <ul className="dash-project-list" aria-hidden={copy || undefined}>
      {active.map((project) => (
        <li key={project.id}>
          <ProjectItem project={project} definitions={definitions} members={members} focusable={!copy} onOpen={() => open(project)} />
        </li>
      ))}
    </ul>
  );

  return (
    <div className="dash-widget dash-projects">
      <WidgetHeading>Active projects ({active.length})</WidgetHeading>
      {anyProject ? (
        <div className={scrolling ? 'dash-project-window scrolling' : 'dash-project-window'}>
          <div className="dash-project-track">
            {list(false)}
            {scrolling && list(true)}
          </div>
        </div>
      ) : (
        <p className="dash-empty">No projects tracked yet.</p>
      )}
      <WidgetFooter to="/worktools/projects">View all projects</WidgetFooter>
    </div>
  );
}

interface ProjectItemProps {
  project: Project;
  definitions: readonly StatusDefinition[];
  members: readonly TeamMember[];
  focusable: boolean;
  onOpen(): void;
}

function ProjectItem({ project, definitions, members, focusable, onOpen }: ProjectItemProps) {
  const people = membersByIds(members, project.memberIds).slice(0, MAX_AVATARS);
  return (
    <button type="button" className="dash-project" tabIndex={focusable ? undefined : -1} onClick={onOpen}>
      <ProgressRing progress={project.progress} color={project.color} size={34} />
      <span className="dash-project-text">
        <span className="dash-project-title">{project.title}</span>
        <span className="dash-project-status">
          <span className="dash-dot" style={{ background: project.color }} aria-hidden />
          {firstStatusName(project, definitions)}
        </span>
      </span>
      {people.length > 0 && (
        <span className="dash-avatars" aria-hidden>
          {people.map((m) => (
            <MemberAvatar key={m.id} name={m.fullName} picture={m.avatarUrl} size={24} />
          ))}
        </span>
      )}
    </button>
  );
}
