// One project on the projects page: collapsed, its statuses, age, open tasks, team and progress;
// expanded, the status and progress editors and the folds of tasks, team, links and notes.

import { ChevronDown, ChevronRight, Globe, KeyRound, Plus, Trash2, Users, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type CSSProperties, type DragEvent, type KeyboardEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { ConfirmDialog } from '../shell/ConfirmDialog';
import { useVaultStore } from '../vault/vaultStore';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import {
  addProjectAsset,
  addressOfDrop,
  daysElapsed,
  firstLetter,
  initials,
  openAddress,
  openProjectNote,
  safePicture,
} from './projectActions';
import { useProjectsStore, type Project, type StatusDefinition } from './projectsStore';
import { ProgressRing } from './ProgressRing';
import { statusLook } from './statusRules';
import { MY_TEAM_TAG, useRosterMembers, type RosterMember } from './teamRoster';

export type Fold = 'tasks' | 'team' | 'links' | 'notes';

const PROJECT_TASK_CATEGORY = 'Project';
const DELETE_MESSAGE =
  'Are you sure you want to delete this project? This will not delete the associated tasks or links, but they will no longer be linked to this project.';

/** A member id as the card shows it: the roster member, or a plain entry for an id not on the roster. */
interface ShownMember {
  id: string;
  name: string;
  picture: string | null;
  known: boolean;
}

function showMember(id: string, roster: readonly RosterMember[]): ShownMember {
  const member = roster.find((m) => m.id === id);
  return member
    ? { id, name: member.fullName, picture: safePicture(member.avatarUrl), known: true }
    : { id, name: id, picture: null, known: false };
}

function MemberAvatar({ member, size = 24 }: { member: ShownMember; size?: number }) {
  const [failed, setFailed] = useState(false);
  const style = { width: size, height: size };
  if (member.picture && !failed) {
    return <img className="prj-avatar" style={style} src={member.picture} alt="" onError={() => setFailed(true)} />;
  }
  return (
    <span className="prj-avatar prj-avatar-letter" style={style} aria-hidden>
      {member.known ? firstLetter(member.name) : '?'}
    </span>
  );
}

function carriesText(types: readonly string[]): boolean {
  return types.includes('text/plain') || types.includes('text/uri-list') || types.includes('url');
}

interface ProjectCardProps {
  project: Project;
  definitions: readonly StatusDefinition[];
  expanded: boolean;
  height: number;
  now: number;
  onExpand(): void;
  onCollapse(): void;
}

export function ProjectCard({ project, definitions, expanded, height, now, onExpand, onCollapse }: ProjectCardProps) {
  const todos = useWorkToolsStore((s) => s.todos);
  const links = useWorkToolsStore((s) => s.links);
  const vaultItems = useVaultStore((s) => s.items);
  const roster = useRosterMembers();
  const toggleStatus = useProjectsStore((s) => s.toggleStatus);
  const updateProject = useProjectsStore((s) => s.updateProject);
  const deleteProject = useProjectsStore((s) => s.deleteProject);

  const [statusEditor, setStatusEditor] = useState(false);
  const [progressEditor, setProgressEditor] = useState(false);
  const [folds, setFolds] = useState<Record<Fold, boolean>>({ tasks: true, team: false, links: false, notes: false });
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [addingTask, setAddingTask] = useState(false);

  const tasks = useMemo(() => todos.filter((t) => t.projectId === project.id), [todos, project.id]);
  const projectLinks = useMemo(() => links.filter((l) => l.projectId === project.id && !l.isFolder), [links, project.id]);
  const assets = useMemo(
    () => vaultItems.filter((item) => (item as { projectId?: unknown }).projectId === project.id),
    [vaultItems, project.id],
  );
  const externals = project.externalMembers ?? [];
  const members = project.memberIds.map((id) => showMember(id, roster));
  const pending = tasks.filter((t) => !t.completed).length;

  const openFold = (fold: Fold, open = true) => setFolds((f) => (f[fold] === open ? f : { ...f, [fold]: open }));
  const ensureExpanded = () => {
    if (!expanded) onExpand();
  };
  // A press on a part of the collapsed card opens the card with that part; on an open card it toggles.
  const pressEditor = (setter: (update: (open: boolean) => boolean) => void) => {
    if (expanded) setter((open) => !open);
    else {
      setter(() => true);
      onExpand();
    }
  };

  const shownStatuses = project.statuses.slice(0, 2);
  const moreStatuses = project.statuses.length - shownStatuses.length;

  const onDragOverCard = (e: DragEvent) => {
    if (expanded && carriesText([...e.dataTransfer.types])) openFold('links');
  };

  return (
    <article
      className={expanded ? 'prj-card expanded' : 'prj-card'}
      data-project-id={project.id}
      style={{ '--prj-color': project.color, ...(expanded ? { height } : {}) } as CSSProperties}
      aria-label={project.title}
      onDragEnter={onDragOverCard}
      onDragOver={onDragOverCard}
    >
      <div className="prj-card-head" onClick={() => (expanded ? onCollapse() : onExpand())}>
        <div className="prj-card-main">
          <h3 className="prj-card-title">{project.title}</h3>
          <button
            type="button"
            className="prj-status-button"
            aria-label="Edit project statuses"
            aria-expanded={expanded && statusEditor}
            onClick={(e) => {
              e.stopPropagation();
              pressEditor(setStatusEditor);
            }}
          >
            {shownStatuses.length === 0 ? (
              <span className="prj-badge prj-badge-empty">Set status</span>
            ) : (
              shownStatuses.map((id) => {
                const look = statusLook(id, definitions);
                return (
                  <span key={id} className="prj-badge" style={{ color: look.color, background: `${look.color}2e` }}>
                    {look.name}
                  </span>
                );
              })
            )}
            {moreStatuses > 0 && <span className="prj-badge prj-badge-more">+{moreStatuses}</span>}
          </button>
          <div className="prj-card-line">
            {daysElapsed(project.createdAt, now)} days elapsed <span aria-hidden>•</span> {pending} pending tasks
          </div>
          <button
            type="button"
            className="prj-team-button"
            aria-label="Edit project team"
            onClick={(e) => {
              e.stopPropagation();
              openFold('team');
              ensureExpanded();
            }}
          >
            {members.length === 0 && externals.length === 0 ? (
              <Users size={16} aria-hidden />
            ) : (
              <>
                {members.slice(0, 4).map((m) => (
                  <MemberAvatar key={m.id} member={m} />
                ))}
                {externals.slice(0, 2).map((name, i) => (
                  <span key={`${name}-${i}`} className="prj-avatar prj-avatar-letter prj-avatar-external" aria-hidden>
                    {initials(name) || '?'}
                  </span>
                ))}
              </>
            )}
          </button>
        </div>
        <button
          type="button"
          className="prj-ring-button"
          aria-label={`Edit progress: ${project.progress}%`}
          aria-expanded={expanded && progressEditor}
          onClick={(e) => {
            e.stopPropagation();
            pressEditor(setProgressEditor);
          }}
        >
          <ProgressRing progress={project.progress} color={project.color} size={44} />
        </button>
        <span className="prj-caret" aria-hidden>
          {expanded ? <ChevronDown size={16} /> : <ChevronRight size={16} />}
        </span>
      </div>

      {expanded && (
        <div className="prj-card-body">
          {statusEditor && (
            <section className="prj-editor" aria-label="Statuses">
              <div className="prj-editor-head">
                <span className="prj-editor-title">Statuses</span>
                <button type="button" className="oxle-icon-button prj-icon-button" aria-label="Close status editor" onClick={() => setStatusEditor(false)}>
                  <X size={14} aria-hidden />
                </button>
              </div>
              <div className="prj-status-toggles">
                {definitions.map((d) => {
                  const on = project.statuses.includes(d.id);
                  return (
                    <button
                      key={d.id}
                      type="button"
                      className={on ? 'prj-status-toggle on' : 'prj-status-toggle'}
                      aria-pressed={on}
                      title={d.exclusiveGroup ? `Exclusive group: ${d.exclusiveGroup}` : 'Can be combined freely'}
                      style={on ? { background: `${d.color}38`, borderColor: d.color } : undefined}
                      onClick={() => toggleStatus(project.id, d.id)}
                    >
                      <span className="prj-dot" style={{ background: d.color }} aria-hidden />
                      {d.name}
                    </button>
                  );
                })}
              </div>
            </section>
          )}

          {progressEditor && (
            <section className="prj-editor" aria-label="Progress">
              <div className="prj-editor-head">
                <label className="prj-editor-title" htmlFor={`${project.id}-progress`}>
                  Progress · {project.progress}%
                </label>
                <button type="button" className="oxle-icon-button prj-icon-button" aria-label="Close progress editor" onClick={() => setProgressEditor(false)}>
                  <X size={14} aria-hidden />
                </button>
              </div>
              <input
                id={`${project.id}-progress`}
                type="range"
                className="prj-progress-slider"
                min={0}
                max={100}
                step={5}
                value={project.progress}
                onChange={(e) => updateProject(project.id, { progress: Number(e.target.value) })}
              />
            </section>
          )}

          <FoldSection
            title="Tasks"
            count={tasks.length}
            open={folds.tasks}
            onToggle={() => openFold('tasks', !folds.tasks)}
            action={
              <button
                type="button"
                className="prj-fold-action"
                onClick={() => {
                  openFold('tasks');
                  setAddingTask((was) => !was);
                }}
              >
                Add task
              </button>
            }
          >
            {addingTask && <TaskAddRow projectId={project.id} />}
            {tasks.length === 0 ? (
              <div className="prj-muted">No tasks yet.</div>
            ) : (
              <ul className="prj-tasks">
                {tasks.map((t) => (
                  <li key={t.id} className={t.completed ? 'done' : undefined}>
                    <label>
                      <input type="checkbox" checked={t.completed} onChange={() => useWorkToolsStore.getState().toggleTodo(t.id)} />
                      <span>{t.text}</span>
                    </label>
                  </li>
                ))}
              </ul>
            )}
          </FoldSection>

          <TeamFold
            project={project}
            members={members}
            roster={roster}
            open={folds.team}
            onToggle={() => openFold('team', !folds.team)}
          />

          <FoldSection title="Links & Assets" count={projectLinks.length + assets.length} open={folds.links} onToggle={() => openFold('links', !folds.links)}>
            <div className="prj-assets">
              {projectLinks.map((l) => (
                <button key={l.id} type="button" className="prj-asset" title={l.url} onClick={() => openAddress(l.url)}>
                  <Globe size={16} aria-hidden />
                  <span className="prj-asset-text">
                    <span className="prj-asset-title">{l.title}</span>
                    {l.description && <span className="prj-asset-description">{l.description}</span>}
                  </span>
                </button>
              ))}
              {assets.map((item) => (
                <div key={item.id} className="prj-asset">
                  <KeyRound size={16} aria-hidden />
                  <span className="prj-asset-title">{item.title}</span>
                </div>
              ))}
              <div
                className="prj-drop-zone"
                onDragOver={(e) => {
                  e.preventDefault();
                  e.dataTransfer.dropEffect = 'copy';
                }}
                onDrop={(e) => {
                  e.preventDefault();
                  e.stopPropagation();
                  const address = addressOfDrop(e.dataTransfer);
                  if (address !== null) void addProjectAsset(project, address);
                }}
              >
                Drop asset
              </div>
            </div>
          </FoldSection>

          <NotesFold project={project} open={folds.notes} onToggle={() => openFold('notes', !folds.notes)} />

          <footer className="prj-card-footer">
            <span className="prj-muted">Created {new Date(project.createdAt).toLocaleDateString()}</span>
            <button type="button" className="oxle-button prj-delete" onClick={() => setConfirmDelete(true)}>
              <Trash2 size={14} aria-hidden /> Delete project
            </button>
          </footer>
        </div>
      )}

      <ConfirmDialog
        isOpen={confirmDelete}
        type="error"
        title="Delete Project"
        message={DELETE_MESSAGE}
        confirmText="Delete"
        onConfirm={() => {
          setConfirmDelete(false);
          deleteProject(project.id);
        }}
        onCancel={() => setConfirmDelete(false)}
      />
    </article>
  );
}

interface FoldSectionProps {
  title: string;
  count: ReactNode;
  open: boolean;
  onToggle(): void;
  action?: ReactNode;
  children: ReactNode;
}

function FoldSection({ title, count, open, onToggle, action, children }: FoldSectionProps) {
  return (
    <section className="prj-fold" aria-label={title}>
      <div className="prj-fold-head">
        <button type="button" className="prj-fold-toggle" aria-expanded={open} onClick={onToggle}>
          {open ? <ChevronDown size={14} aria-hidden /> : <ChevronRight size={14} aria-hidden />}
          <span className="prj-fold-title">{title}</span>
          <span className="prj-fold-count">{count}</span>
        </button>
        {action}
      </div>
      {open && <div className="prj-fold-body">{children}</div>}
    </section>
  );
}

/** The add row of the Tasks fold: Enter or the plus button adds a project task. */
function TaskAddRow({ projectId }: { projectId: string }) {
  const addTodo = useWorkToolsStore((s) => s.addTodo);
  const [text, setText] = useState('');
  const add = () => {
    const task = text.trim();
    if (task === '') return;
    addTodo(task, PROJECT_TASK_CATEGORY, 'medium', projectId);
    setText('');
  };
  return (
    <div className="prj-add-row">
      <input
        className="oxle-control"
        autoFocus
        aria-label="Project task"
        placeholder="Add task..."
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            add();
          }
        }}
      />
      <button type="button" className="oxle-icon-button prj-icon-button" aria-label="Save task" onClick={add}>
        <Plus size={14} aria-hidden />
      </button>
    </div>
  );
}

interface TeamFoldProps {
  project: Project;
  members: readonly ShownMember[];
  roster: readonly RosterMember[];
  open: boolean;
  onToggle(): void;
}

function TeamFold({ project, members, roster, open, onToggle }: TeamFoldProps) {
  const updateProject = useProjectsStore((s) => s.updateProject);
  const [picking, setPicking] = useState(false);
  const [addingExternal, setAddingExternal] = useState(false);
  const [name, setName] = useState('');
  const externals = project.externalMembers ?? [];
  const candidates = roster.filter((m) => (m.tags ?? []).includes(MY_TEAM_TAG) && !project.memberIds.includes(m.id));

  const addExternal = () => {
    const trimmed = name.trim();
    if (trimmed === '') return;
    updateProject(project.id, { externalMembers: [...externals, trimmed] });
    setName('');
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      addExternal();
    }
  };

  return (
    <FoldSection
      title="Team"
      count={members.length + externals.length}
      open={open}
      onToggle={onToggle}
      action={
        <button
          type="button"
          className="prj-fold-action"
          onClick={() => {
            if (!open) onToggle();
            setPicking((was) => !was);
          }}
        >
          {picking ? 'Close picker' : 'Pick from team'}
        </button>
      }
    >
      {picking && (
        <div className="prj-picker">
          {candidates.length === 0 ? (
            <div className="prj-muted">All team members assigned</div>
          ) : (
            candidates.map((m) => (
              <button
                key={m.id}
                type="button"
                className="prj-chip prj-pick"
                onClick={() => updateProject(project.id, { memberIds: [...project.memberIds, m.id] })}
              >
                <MemberAvatar member={showMember(m.id, roster)} size={20} />
                {m.fullName}
              </button>
            ))
          )}
        </div>
      )}
      <div className="prj-chips">
        {members.map((m) => (
          <span key={m.id} className={m.known ? 'prj-chip' : 'prj-chip prj-chip-unknown'} title={m.known ? undefined : 'Not on the team roster'}>
            <MemberAvatar member={m} size={20} />
            <span className="prj-chip-name">{m.name}</span>
            <button
              type="button"
              className="oxle-icon-button prj-chip-remove"
              aria-label={`Remove ${m.name}`}
              onClick={() => updateProject(project.id, { memberIds: project.memberIds.filter((id) => id !== m.id) })}
            >
              <X size={12} aria-hidden />
            </button>
          </span>
        ))}
        {externals.map((external, index) => (
          <span key={`${external}-${index}`} className="prj-chip prj-chip-external">
            <span className="prj-chip-name">{external}</span>
            <button
              type="button"
              className="oxle-icon-button prj-chip-remove"
              aria-label={`Remove ${external}`}
              onClick={() => updateProject(project.id, { externalMembers: externals.filter((_, i) => i !== index) })}
            >
              <X size={12} aria-hidden />
            </button>
          </span>
        ))}
      </div>
      <div className="prj-external">
        <button type="button" className="prj-fold-action" onClick={() => setAddingExternal((was) => !was)}>
          {addingExternal ? 'Cancel' : 'Add external member'}
        </button>
        {addingExternal && (
          <div className="prj-add-row">
            <input className="oxle-control" autoFocus aria-label="External member" placeholder="New member..." value={name} onChange={(e) => setName(e.target.value)} onKeyDown={onKey} />
            <button type="button" className="oxle-icon-button prj-icon-button" aria-label="Save member" onClick={addExternal}>
              <Plus size={14} aria-hidden />
            </button>
          </div>
        )}
      </div>
    </FoldSection>
  );
}

function NotesFold({ project, open, onToggle }: { project: Project; open: boolean; onToggle(): void }) {
  const updateProject = useProjectsStore((s) => s.updateProject);
  const navigate = useNavigate();
  const [draft, setDraft] = useState(project.description);
  const editing = useRef(false);

  // The description changed elsewhere: show it unless the user is typing here.
  useEffect(() => {
    if (!editing.current) setDraft(project.description);
  }, [project.description]);

  const save = () => {
    editing.current = false;
    if (draft !== project.description) updateProject(project.id, { description: draft });
  };

  return (
    <FoldSection
      title="Notes"
      count={project.description.trim() !== '' ? 'Has notes' : 'Empty'}
      open={open}
      onToggle={onToggle}
      action={
        <button type="button" className="prj-fold-action" onClick={() => void openProjectNote(project.id, navigate)}>
          Open in full editor
        </button>
      }
    >
      <textarea
        className="oxle-control prj-notes"
        aria-label="Quick notes"
        placeholder="Click above to open full editor or type quick notes here..."
        value={draft}
        onFocus={() => (editing.current = true)}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={save}
      />
    </FoldSection>
  );
}
