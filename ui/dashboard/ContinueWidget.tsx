// The Continue widget: the recent activity, with each object's current title, opening where the
// user left it.

import { Clock, Ellipsis, FileText, Link, ListChecks, Rocket, Trash2, User, type LucideIcon } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useNavigate } from 'react-router-dom';
import { invoke } from '../bridge';
import { ProgressRing } from '../projects/ProgressRing';
import { useProjectsStore } from '../projects/projectsStore';
import { ConfirmDialog } from '../shell/ConfirmDialog';
import { useTeamsStore } from '../teams/teamsStore';
import { useRecentActivityStore, type ActivityKind } from '../worktools/recentActivityStore';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import { CONTINUE_PREVIEW, continueRows, continueTarget, KIND_COLORS, KIND_LABELS, type ContinueRow } from './widgetData';
import { WidgetHeading } from './widgetParts';

export const NOTE_GONE = 'This note is no longer available.';

const KIND_ICONS: Readonly<Record<ActivityKind, LucideIcon>> = {
  project: Rocket,
  person: User,
  note: FileText,
  todo: ListChecks,
  link: Link,
  time: Clock,
};

export function ContinueWidget() {
  const navigate = useNavigate();
  const entries = useRecentActivityStore((s) => s.entries);
  const record = useRecentActivityStore((s) => s.record);
  const remove = useRecentActivityStore((s) => s.remove);
  const clear = useRecentActivityStore((s) => s.clear);
  const todos = useWorkToolsStore((s) => s.todos);
  const links = useWorkToolsStore((s) => s.links);
  const timeLogs = useWorkToolsStore((s) => s.timeLogs);
  const setRequestedNotePath = useWorkToolsStore((s) => s.setRequestedNotePath);
  const projects = useProjectsStore((s) => s.projects);
  const members = useTeamsStore((s) => s.members);
  const [expanded, setExpanded] = useState(false);
  const [noteGone, setNoteGone] = useState(false);
  const [confirming, setConfirming] = useState(false);

  const rows = useMemo(
    () => continueRows(entries, { projects, members, todos, links, timeLogs }),
    [entries, projects, members, todos, links, timeLogs],
  );
  const shown = expanded ? rows : rows.slice(0, CONTINUE_PREVIEW);

  const open = async (row: ContinueRow) => {
    setNoteGone(false);
    const { kind, id } = row.entry;
    if (kind === 'note') {
      try {
        await invoke('notes_read', { relativePath: id });
      } catch {
        remove('note', id);
        setNoteGone(true);
        return;
      }
      setRequestedNotePath(id);
      navigate('/worktools/notes');
    } else {
      navigate(continueTarget(kind, id));
    }
    record(kind, id, row.title, 'viewed');
  };

  return (
    <div className="dash-widget dash-continue">
      <WidgetHeading actions={<ContinueOptions onClear={() => setConfirming(true)} />}>Continue</WidgetHeading>
      {rows.length === 0 ? (
        <p className="dash-empty">Open or edit a project, note, person, task or link to pick up here later.</p>
      ) : (
        <ul className="oxle-list dash-continue-list">
          {shown.map((row) => (
            <li key={`${row.entry.kind}\n${row.entry.id}`}>
              <ContinueRowButton row={row} onOpen={() => void open(row)} />
            </li>
          ))}
        </ul>
      )}
      {noteGone && (
        <p className="dash-notice" role="status">
          {NOTE_GONE}
        </p>
      )}
      <div className="dash-widget-foot">
        <button type="button" className="dash-link-button" disabled={rows.length === 0} onClick={() => setExpanded((e) => !e)}>
          {expanded ? 'Show less' : 'View recent activity'}
        </button>
      </div>
      {createPortal(
        <ConfirmDialog
        isOpen={confirming}
        title="Clear recent activity"
        message="Clear this local history? Your objects and files are kept."
        confirmText="Clear"
        onConfirm={() => {
          clear();
          setConfirming(false);
        }}
        onCancel={() => setConfirming(false)}
        />,
        document.body,
      )}
    </div>
  );
}

function ContinueRowButton({ row, onOpen }: { row: ContinueRow; onOpen(): void }) {
  const Icon = KIND_ICONS[row.entry.kind];
  const color = KIND_COLORS[row.entry.kind];
  return (
    <button type="button" className="dash-continue-row" onClick={onOpen}>
      <span className="dash-kind-icon" style={{ color, background: `${color}1f` }}>
        <Icon size={16} aria-hidden />
      </span>
      <span className="dash-continue-text">
        <span className="dash-continue-title">{row.title}</span>
        <span className="dash-continue-meta">
          {KIND_LABELS[row.entry.kind]} · {row.entry.action === 'edited' ? 'Edited' : 'Viewed'}
        </span>
      </span>
      {row.kind === 'project' && (
        <span className="dash-continue-ring" role="img" aria-label={`${row.progress}% complete`}>
          <ProgressRing progress={row.progress} color={color} size={30} />
        </span>
      )}
      {row.kind === 'todo' && (
        <span className="dash-todo-progress">
          <span className="dash-bar" aria-hidden>
            <span className="dash-bar-fill" style={{ width: `${row.progress}%`, background: color }} />
          </span>
          <span className="dash-todo-value">{row.done ? 'Done' : `${Math.round(row.progress)}%`}</span>
        </span>
      )}
    </button>
  );
}

function ContinueOptions({ onClear }: { onClear(): void }) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  return (
    <div className="dash-options" ref={ref}>
      <button
        type="button"
        className="oxle-icon-button dash-icon-button"
        aria-label="Recent activity options"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Ellipsis size={16} aria-hidden />
      </button>
      {open && (
        <div className="oxle-flyout dash-options-menu" role="menu">
          <button
            type="button"
            role="menuitem"
            className="oxle-menu-item"
            onClick={() => {
              setOpen(false);
              onClear();
            }}
          >
            <Trash2 size={14} aria-hidden /> Clear recent activity
          </button>
        </div>
      )}
    </div>
  );
}
