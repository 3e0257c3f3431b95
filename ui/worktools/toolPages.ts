import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import type { ToolId } from './tools';

/** A tool page loaded on demand from the module `load` gives. */
export function toolPage<M>(load: () => Promise<M>, pick: (module: M) => ComponentType): LazyExoticComponent<ComponentType> {
  return lazy(() => load().then((module) => ({ default: pick(module) })));
}

// The page of every tool of the Tools module, each loaded on first use.
export const toolPages: Record<ToolId, LazyExoticComponent<ComponentType>> = {
  dashboard: toolPage(() => import('../dashboard/ManagerDashboard'), (m) => m.ManagerDashboard),
  notes: toolPage(() => import('../notes/Notes'), (m) => m.Notes),
  projects: toolPage(() => import('../projects/ProjectTracker'), (m) => m.ProjectTracker),
  links: toolPage(() => import('../links/Links'), (m) => m.Links),
  todo: toolPage(() => import('../todos/ToDo'), (m) => m.ToDo),
  time: toolPage(() => import('../time/TimeTracker'), (m) => m.TimeTracker),
  vault: toolPage(() => import('../vault/VaultHome'), (m) => m.VaultHome),
  teams: toolPage(() => import('../teams/TeamsHome'), (m) => m.TeamsHome),
};
