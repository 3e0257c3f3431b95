// The eight tools of the Tools module, in their default roster order.

import {
  ChartPie,
  Clock,
  Link,
  ListChecks,
  NotebookPen,
  Rocket,
  ShieldCheck,
  Users,
  type LucideIcon,
} from 'lucide-react';

export type ToolId = 'dashboard' | 'notes' | 'projects' | 'links' | 'time' | 'teams' | 'todo' | 'vault';

export interface ToolDefinition {
  id: ToolId;
  name: string;
  color: string;
  icon: LucideIcon;
  /** The named icon that stands for the tool in the custom theme. */
  iconKey: string;
}

export const TOOLS: readonly ToolDefinition[] = [
  { id: 'dashboard', name: 'Dashboard', color: '#008db8', icon: ChartPie, iconKey: 'dashboard' },
  { id: 'notes', name: 'Notes', color: '#e5a000', icon: NotebookPen, iconKey: 'edit' },
  { id: 'projects', name: 'Projects', color: '#8b5cf6', icon: Rocket, iconKey: 'projects' },
  { id: 'links', name: 'Links', color: '#0078d4', icon: Link, iconKey: 'links' },
  { id: 'time', name: 'Time Tracker', color: '#e35276', icon: Clock, iconKey: 'history' },
  { id: 'teams', name: 'Teams', color: '#0078d4', icon: Users, iconKey: 'compass' },
  { id: 'todo', name: 'To Do', color: '#ef7900', icon: ListChecks, iconKey: 'tasklist' },
  { id: 'vault', name: 'Vault', color: '#00a97b', icon: ShieldCheck, iconKey: 'lock' },
];

export function toolById(id: string): ToolDefinition | undefined {
  return TOOLS.find((tool) => tool.id === id);
}

/** The ids of `toolOrder` that name tools, in that order, then every other tool in default order. */
export function rosterOrder(toolOrder: readonly string[]): ToolDefinition[] {
  const listed: ToolDefinition[] = [];
  for (const id of toolOrder) {
    const tool = toolById(id);
    if (tool && !listed.includes(tool)) listed.push(tool);
  }
  return [...listed, ...TOOLS.filter((tool) => !listed.includes(tool))];
}

/** The tool shown at `path`: its second segment after /worktools, the dashboard when none or unknown. */
export function selectedToolId(path: string): ToolId {
  const segment = path.startsWith('/worktools/') ? path.slice('/worktools/'.length).split('/')[0] : '';
  return toolById(segment)?.id ?? 'dashboard';
}

export function isToolActive(id: ToolId, path: string): boolean {
  return path.includes(`/worktools/${id}`) || (id === 'dashboard' && path === '/worktools');
}

/** The order after swapping the tool with its neighbour; the same order at either end. */
export function moveTool(order: readonly ToolId[], id: ToolId, direction: -1 | 1): ToolId[] {
  const index = order.indexOf(id);
  const other = index + direction;
  if (index < 0 || other < 0 || other >= order.length) return [...order];
  const next = [...order];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

/** The tools a pack's file names stand for: notes.png for notes, Team.svg for teams, and so on. */
export function matchPackIcons(paths: readonly string[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const path of paths) {
    const name = path.replace(/\\/g, '/').split('/').pop() ?? '';
    const base = name.toLowerCase().split('.')[0].replace(/\s+/g, '');
    const id = base === 'team' ? 'teams' : base === 'timetracker' ? 'time' : base;
    if (toolById(id)) out[id] = path;
  }
  return out;
}
