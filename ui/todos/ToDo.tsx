// The to-do list: pending and completed tasks, quick entry with an optional category, progress in
// steps of ten, and the tasks that projects own with their badge.

import { Check, ListChecks, PartyPopper, Plus, SearchX, Trash2, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { useSearchParams } from 'react-router-dom';
import { useProjectsStore } from '../projects/projectsStore';
import { ConfirmDialog } from '../shell/ConfirmDialog';
import { useRecentActivityStore } from '../worktools/recentActivityStore';
import { ToolEmptyState, ToolGuide, ToolMenuPortal, ToolQuickEntry, ToolViewSwitch } from '../worktools/toolShell';
import { useViewQuery } from '../worktools/viewQuery';
import { useWorkToolsStore, type TodoItem } from '../worktools/workToolsStore';
import {
  DEFAULT_CATEGORY,
  emptyTodoText,
  initialTodoView,
  projectBadge,
  removeCategoryMessage,
  sliderEffect,
  TODO_GUIDE,
  visibleTodos,
  type ProjectRef,
  type TodoView,
} from './todoList';
import '../shell/controls.css';
import './ToDo.css';

const VIEWS = [
  ['pending', 'Pending'],
  ['history', 'History'],
] as const;

export function ToDo() {
  const [params] = useSearchParams();
  const itemId = params.get('item');
  const query = useViewQuery();
  const todos = useWorkToolsStore((s) => s.todos);
  const categories = useWorkToolsStore((s) => s.todoCategories);
  const addTodo = useWorkToolsStore((s) => s.addTodo);
  const toggleTodo = useWorkToolsStore((s) => s.toggleTodo);
  const updateTodo = useWorkToolsStore((s) => s.updateTodo);
  const deleteTodo = useWorkToolsStore((s) => s.deleteTodo);
  const clearCompletedTodos = useWorkToolsStore((s) => s.clearCompletedTodos);
  const removeTodoCategory = useWorkToolsStore((s) => s.removeTodoCategory);
  const completeToolGuide = useWorkToolsStore((s) => s.completeToolGuide);
  const record = useRecentActivityStore((s) => s.record);
  const projects = useProjectsStore((s) => s.projects);

  const [view, setView] = useState<TodoView>(() => initialTodoView(todos, itemId));
  const [text, setText] = useState('');
  const [category, setCategory] = useState('');
  const [removing, setRemoving] = useState<string | null>(null);
  const listRef = useRef<HTMLUListElement>(null);

  const shown = useMemo(() => visibleTodos(todos, view, itemId, query), [todos, view, itemId, query]);
  const anyCompleted = todos.some((t) => t.completed);
  const chosen = category.trim();

  useEffect(() => {
    if (!itemId) return;
    const frame = requestAnimationFrame(() => {
      const row = listRef.current?.querySelector<HTMLElement>('.activity-target');
      row?.scrollIntoView?.({ block: 'nearest' });
    });
    return () => cancelAnimationFrame(frame);
  }, [itemId]);

  const submit = () => {
    const task = text.trim();
    if (task === '') return;
    addTodo(task, chosen || DEFAULT_CATEGORY);
    completeToolGuide(TODO_GUIDE);
    setText('');
  };

  const confirmRemoval = () => {
    if (removing === null) return;
    removeTodoCategory(removing);
    if (chosen === removing) setCategory('');
    setRemoving(null);
  };

  return (
    <div className="todo-page">
      <ToolViewSwitch<TodoView> label="Task views" options={VIEWS} value={view} onChange={setView} />
      {view === 'history' && anyCompleted && (
        <ToolMenuPortal>
          <button type="button" className="tool-menu-row" onClick={clearCompletedTodos}>
            <Trash2 size={16} aria-hidden /> Clear completed
          </button>
        </ToolMenuPortal>
      )}
      <ToolGuide tool={TODO_GUIDE} title="Keep the next broad task in sight." description="Add a task. You can group it later with a category." />

      {view === 'pending' && (
        <div className="todo-entry">
          <details className="todo-categories">
            <summary>Category · optional</summary>
            <div className="todo-category-row">
              {categories.map((name) => (
                <span key={name} className={name === chosen ? 'todo-pill selected' : 'todo-pill'}>
                  <button type="button" aria-pressed={name === chosen} onClick={() => setCategory(name === chosen ? '' : name)}>
                    {name}
                  </button>
                  <button type="button" className="oxle-icon-button todo-pill-remove" title="Remove Category" aria-label="Remove Category" onClick={() => setRemoving(name)}>
                    <X size={12} aria-hidden />
                  </button>
                </span>
              ))}
              <input
                className="todo-category-input"
                aria-label="Category"
                placeholder="+ New"
                value={category}
                onChange={(e) => setCategory(e.target.value)}
              />
            </div>
          </details>
          <ToolQuickEntry icon={Plus} action="Add task" disabled={text.trim() === ''} onSubmit={submit}>
            <input
              name="task"
              aria-label="New task"
              placeholder="What needs doing?"
              autoFocus
              autoComplete="off"
              value={text}
              onChange={(e) => setText(e.target.value)}
            />
          </ToolQuickEntry>
        </div>
      )}

      {shown.length === 0 ? (
        <ToolEmptyState
          icon={query !== '' ? SearchX : view === 'pending' && todos.length > 0 ? PartyPopper : ListChecks}
          title={emptyTodoText(view, query, todos.length > 0)}
        />
      ) : (
        <ul className="todo-list" ref={listRef}>
          {shown.map((item) => (
            <TodoRow
              key={item.id}
              item={item}
              projects={projects}
              target={item.id === itemId}
              onPress={() => record('todo', item.id, item.text)}
              onToggle={() => toggleTodo(item.id)}
              onProgress={(value) => {
                const effect = sliderEffect(value);
                if (effect.kind === 'complete') toggleTodo(item.id);
                else updateTodo(item.id, { progress: effect.progress, completed: false });
              }}
              onClearCategory={() => updateTodo(item.id, { category: '' })}
              onDelete={() => deleteTodo(item.id)}
            />
          ))}
        </ul>
      )}

      <ConfirmDialog
        isOpen={removing !== null}
        type="error"
        title="Remove Category"
        message={removeCategoryMessage(removing ?? '')}
        confirmText="Remove"
        onConfirm={confirmRemoval}
        onCancel={() => setRemoving(null)}
      />
    </div>
  );
}

interface TodoRowProps {
  item: TodoItem;
  projects: readonly ProjectRef[];
  target: boolean;
  onPress(): void;
  onToggle(): void;
  onProgress(value: number): void;
  onClearCategory(): void;
  onDelete(): void;
}

function TodoRow({ item, projects, target, onPress, onToggle, onProgress, onClearCategory, onDelete }: TodoRowProps) {
  const badge = item.projectId ? projectBadge(item.projectId, projects) : null;
  const badgeStyle: CSSProperties | undefined = badge?.color
    ? { color: badge.color, background: `${badge.color}33`, borderColor: badge.color }
    : undefined;
  const classes = ['todo-row', item.completed ? 'completed' : '', target ? 'activity-target' : ''].filter(Boolean).join(' ');
  return (
    <li className={classes} onPointerDown={onPress}>
      <button
        type="button"
        className="todo-check"
        aria-label={`${item.completed ? 'Reopen' : 'Complete'} ${item.text}`}
        aria-pressed={item.completed}
        onClick={onToggle}
      >
        {item.completed && <Check size={14} aria-hidden />}
      </button>
      <div className="todo-body">
        <div className="todo-line">
          <span className="todo-text" title={item.text}>
            {item.text}
          </span>
          <span className="todo-date">{new Date(item.createdAt).toLocaleDateString()}</span>
        </div>
        <div className="todo-meta">
          {item.category ? (
            <span className="todo-pill small">
              <span>{item.category}</span>
              <button type="button" className="oxle-icon-button todo-pill-remove" title="Remove Tag" aria-label="Remove Tag" onClick={onClearCategory}>
                <X size={10} aria-hidden />
              </button>
            </span>
          ) : null}
          {badge && (
            <span className="todo-project" style={badgeStyle}>
              {badge.title}
            </span>
          )}
          {!item.completed && (
            <input
              type="range"
              className="todo-progress"
              min={0}
              max={100}
              step={10}
              value={item.progress}
              title={`${item.progress}% Done`}
              aria-label={`${item.progress}% Done`}
              onChange={(e) => onProgress(Number(e.target.value))}
            />
          )}
        </div>
      </div>
      <button type="button" className="oxle-icon-button oxle-row-delete todo-delete" title="Delete Task" aria-label="Delete Task" onClick={onDelete}>
        <Trash2 size={14} aria-hidden />
      </button>
    </li>
  );
}
