// The projects tool: quick entry and the creation dialog, one card per project matching the
// search, and the project asked for by another tool opened and scrolled into view.

import { Plus, Rocket, SearchX } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { useRecentActivityStore } from '../worktools/recentActivityStore';
import { ToolEmptyState, ToolGuide, ToolMenuPortal, ToolQuickEntry } from '../worktools/toolShell';
import { matchSearch, useViewQuery } from '../worktools/viewQuery';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import { CreateProjectDialog, DEFAULT_PROJECT_COLOR } from './CreateProjectDialog';
import { PROJECTS_GUIDE } from './projectActions';
import { ProjectCard } from './ProjectCard';
import { useProjectsStore, type NewProject } from './projectsStore';
import '../shell/controls.css';
import './Projects.css';

const HOUR_MS = 3_600_000;
const UNMEASURED_HEIGHT = 480;
const MIN_EXPANDED_HEIGHT = 260;

/** The fields of a new project: the default status alone (or none), no progress, nobody yet. */
export function newProjectFields(title: string, description: string, color: string, defaultStatusId: string | null): NewProject {
  return {
    title,
    description,
    color,
    statuses: defaultStatusId === null ? [] : [defaultStatusId],
    progress: 0,
    memberIds: [],
    externalMembers: [],
  };
}

/** The height of an expanded card: the list's height less 32 pixels, at least 260. */
export function expandedCardHeight(listHeight: number | null): number {
  return listHeight === null ? UNMEASURED_HEIGHT : Math.max(MIN_EXPANDED_HEIGHT, listHeight - 32);
}

function useHourlyNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), HOUR_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

export function ProjectTracker() {
  const [params] = useSearchParams();
  const query = useViewQuery();
  const projects = useProjectsStore((s) => s.projects);
  const definitions = useProjectsStore((s) => s.statusDefinitions);
  const addProject = useProjectsStore((s) => s.addProject);
  const requestedProjectId = useWorkToolsStore((s) => s.requestedProjectId);
  const completeToolGuide = useWorkToolsStore((s) => s.completeToolGuide);
  const record = useRecentActivityStore((s) => s.record);
  const requested = params.get('project') ?? requestedProjectId;

  const [expandedId, setExpandedId] = useState<string | null>(requested);
  const [entry, setEntry] = useState('');
  const [creating, setCreating] = useState(false);
  const [listHeight, setListHeight] = useState<number | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const scrollToExpanded = useRef<string | null>(null);
  const now = useHourlyNow();

  const shown = useMemo(() => projects.filter((p) => matchSearch(query, p.title, p.description)), [projects, query]);

  const cardElement = (id: string) =>
    [...(listRef.current?.querySelectorAll<HTMLElement>('[data-project-id]') ?? [])].find((el) => el.dataset.projectId === id);

  // The project asked for: opened, and scrolled into view on the next frame.
  useEffect(() => {
    if (!requested) return;
    setExpandedId(requested);
    const frame = requestAnimationFrame(() => cardElement(requested)?.scrollIntoView?.({ block: 'nearest' }));
    return () => cancelAnimationFrame(frame);
  }, [requested]);

  // The request is honoured once; leaving the page clears it.
  useEffect(() => () => useWorkToolsStore.getState().setRequestedProjectId(null), []);

  useEffect(() => {
    const list = listRef.current;
    if (!list || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setListHeight(list.clientHeight));
    observer.observe(list);
    setListHeight(list.clientHeight);
    return () => observer.disconnect();
  }, []);

  // A card opened by the user: its top comes to rest 16 pixels below the list's top.
  useEffect(() => {
    const id = scrollToExpanded.current;
    if (id === null || id !== expandedId) return;
    scrollToExpanded.current = null;
    const list = listRef.current;
    const card = cardElement(id);
    if (!list || !card) return;
    list.scrollTo?.({ top: Math.max(0, card.offsetTop - 16), behavior: prefersReducedMotion() ? 'auto' : 'smooth' });
  }, [expandedId]);

  const expand = useCallback(
    (id: string, title: string) => {
      scrollToExpanded.current = id;
      setExpandedId(id);
      record('project', id, title);
    },
    [record],
  );

  const create = (title: string, description: string, color: string) => {
    addProject(newProjectFields(title, description, color, useProjectsStore.getState().defaultStatusId));
    completeToolGuide(PROJECTS_GUIDE);
  };

  return (
    <div className="prj-page">
      <ToolMenuPortal>
        <button type="button" className="tool-menu-row" onClick={() => setCreating(true)}>
          <Plus size={16} aria-hidden /> New project with details
        </button>
      </ToolMenuPortal>
      <ToolGuide
        tool={PROJECTS_GUIDE}
        title="Your view of how the work is going."
        description="Track your own estimate of progress and keep the main tasks together."
      />
      <ToolQuickEntry
        icon={Plus}
        action="New project"
        disabled={entry.trim() === ''}
        onSubmit={() => {
          create(entry.trim(), '', DEFAULT_PROJECT_COLOR);
          setEntry('');
        }}
      >
        <input
          name="project"
          aria-label="Project name"
          placeholder="Name a project…"
          autoComplete="off"
          value={entry}
          onChange={(e) => setEntry(e.target.value)}
        />
      </ToolQuickEntry>

      <div className="prj-list" ref={listRef}>
        {shown.length === 0 ? (
          query !== '' ? (
            <ToolEmptyState icon={SearchX} title="No matching projects" />
          ) : (
            <ToolEmptyState icon={Rocket} title="No projects yet" description="Name a project to start tracking its progress." />
          )
        ) : (
          shown.map((project) => (
            <ProjectCard
              key={project.id}
              project={project}
              definitions={definitions}
              expanded={expandedId === project.id}
              height={expandedCardHeight(listHeight)}
              now={now}
              onExpand={() => expand(project.id, project.title)}
              onCollapse={() => setExpandedId(null)}
            />
          ))
        )}
      </div>

      {creating && (
        <CreateProjectDialog
          onClose={() => setCreating(false)}
          onCreate={({ title, description, color }) => {
            create(title, description, color);
            setCreating(false);
          }}
        />
      )}
    </div>
  );
}
