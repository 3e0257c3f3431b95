// The Active projects widget: the projects that no status closes, newest change first. With more
// than two the list runs twice in a column that scrolls endlessly, pausing under the pointer.

import { useNavigate } from 'react-router-dom';
import { useRecentActivityStore } from '../worktools/recentActivityStore';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import { MemberAvatar } from '../teams/MemberAvatar';
import { membersByIds } from '../teams/teamsStore';
import type { TeamMember } from '../teams/teamsModel';
import { useProjectsData, useTeamData, type ProjectView, type StatusView } from './sources';
import { activeProjects, clampPercent, firstStatusName } from './widgetData';
import { ProgressRing, WidgetFooter, WidgetHeading } from './widgetParts';

/** Above this many active projects the list scrolls. */
export const STILL_PROJECTS = 2;
const MAX_AVATARS = 3;

export function ProjectsWidget() {
  const navigate = useNavigate();
  const { projects, statusDefinitions } = useProjectsData();
  const { members } = useTeamData();
  const setRequestedProjectId = useWorkToolsStore((s) => s.setRequestedProjectId);
  const record = useRecentActivityStore((s) => s.record);
  const active = activeProjects(projects, statusDefinitions);
  const scrolling = active.length > STILL_PROJECTS;

  const open = (project: ProjectView) => {
    setRequestedProjectId(project.id);
    record('project', project.id, String(project.title ?? ''), 'viewed');
    navigate('/worktools/projects');
  };

  const list = (copy: boolean) => (
    <ul className="dash-project-list" aria-hidden={copy || undefined}>
      {active.map((project) => (
        <li key={project.id}>
          <ProjectItem project={project} definitions={statusDefinitions} members={members} focusable={!copy} onOpen={() => open(project)} />
        </li>
      ))}
    </ul>
  );

  return (
    <div className="dash-widget dash-projects">
      <WidgetHeading>Active projects ({active.length})</WidgetHeading>
      {projects.length === 0 ? (
        <p className="dash-empty">No projects tracked yet.</p>
      ) : (
        <div className={scrolling ? 'dash-project-window scrolling' : 'dash-project-window'}>
          <div className="dash-project-track" data-testid="project-track">
            {list(false)}
            {scrolling && list(true)}
          </div>
        </div>
      )}
      <WidgetFooter to="/worktools/projects">View all projects</WidgetFooter>
    </div>
  );
}

interface ProjectItemProps {
  project: ProjectView;
  definitions: readonly StatusView[];
  members: readonly TeamMember[];
  focusable: boolean;
  onOpen(): void;
}

function ProjectItem({ project, definitions, members, focusable, onOpen }: ProjectItemProps) {
  const people = membersByIds(members, Array.isArray(project.memberIds) ? project.memberIds : []).slice(0, MAX_AVATARS);
  const progress = clampPercent(project.progress);
  return (
    <button type="button" className="dash-project" tabIndex={focusable ? undefined : -1} onClick={onOpen}>
      <ProgressRing percent={progress} color={project.color} size={34} />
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
            <MemberAvatar key={m.id} name={m.fullName} picture={m.avatarUrl} size={22} />
          ))}
        </span>
      )}
    </button>
  );
}
