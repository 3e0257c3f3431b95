// What the to-do page shows: the view, the items of it, the empty-state text, and what a move of
// the progress slider means.

import { matchSearch } from '../worktools/viewQuery';
import type { TodoItem } from '../worktools/workToolsStore';

export type TodoView = 'pending' | 'history';

export const TODO_GUIDE = 'Tasks';
export const DEFAULT_CATEGORY = 'Personal';

/** "history" when the requested item is a completed one, otherwise "pending". */
export function initialTodoView(todos: readonly TodoItem[], itemId: string | null): TodoView {
  return todos.some((t) => t.id === itemId && t.completed) ? 'history' : 'pending';
}

/** The items of the view in store order, the requested item wherever it is, then the search. */
export function visibleTodos(todos: readonly TodoItem[], view: TodoView, itemId: string | null, query: string): TodoItem[] {
  return todos.filter(
    (t) => ((view === 'history') === t.completed || t.id === itemId) && matchSearch(query, t.text, t.category),
  );
}

export function emptyTodoText(view: TodoView, query: string, hasItems: boolean): string {
  if (query !== '') return 'No matching tasks in this view';
  if (view === 'history') return 'No completed tasks yet.';
  return hasItems ? 'All caught up!' : 'Your first task starts above.';
}

export type SliderEffect = { kind: 'complete' } | { kind: 'progress'; progress: number };

/** Moving an open item's slider to 100 completes it; any other value only sets its progress. */
export function sliderEffect(value: number): SliderEffect {
  const progress = Math.max(0, Math.min(100, Math.round(value / 10) * 10));
  return progress >= 100 ? { kind: 'complete' } : { kind: 'progress', progress };
}

export function removeCategoryMessage(name: string): string {
  return `Are you sure you want to remove the category "${name}"?`;
}

export interface ProjectRef {
  id: string;
  title: string;
  color: string;
}

/** The badge of an item's project: its title and colour, or "Project" once it is gone. */
export function projectBadge(projectId: string, projects: readonly ProjectRef[]): { title: string; color: string | null } {
  const project = projects.find((p) => p.id === projectId);
  return project ? { title: project.title, color: project.color } : { title: 'Project', color: null };
}
