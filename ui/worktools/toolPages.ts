import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import type { ToolId } from './tools';

function page<M>(load: () => Promise<M>, pick: (module: M) => ComponentType): LazyExoticComponent<ComponentType> {
  return lazy(() => load().then((module) => ({ default: pick(module) })));
}

// Each tool page joins the Tools module with one line here, loaded on demand, for example
//   notes: page(() => import('../notes/Notes'), (m) => m.Notes),
// A tool without a line keeps its roster entry and shows that its page is not available.
export const toolPages: Partial<Record<ToolId, LazyExoticComponent<ComponentType>>> = {};

// Keeps `page` in use while the table is empty.
export const lazyToolPage = page;
