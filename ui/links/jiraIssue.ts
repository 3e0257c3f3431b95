// Jira Cloud issue links on the page: which addresses are issues, fetching an issue's details
// through the back end, and how the details are shown.

import { invoke } from '../bridge';
import type { LinkRecord } from '../worktools/workToolsStore';

/** Every Jira Cloud tenant's host ends with a dot and this (the back end holds the same). */
export const JIRA_CLOUD_SUFFIX = 'atlassian.net';
/** A link's details are fetched again when it is opened after this long. */
export const JIRA_REFRESH_AGE_MS = 900_000;

function parse(address: string): URL | null {
  try {
    return new URL(address);
  } catch {
    return null;
  }
}

/** The issue key of a Jira Cloud issue address (the first run after "/browse/"), or null. */
export function jiraIssueKey(address: string): string | null {
  const url = parse(address);
  if (!url || !url.hostname.endsWith('.' + JIRA_CLOUD_SUFFIX)) return null;
  return /\/browse\/([A-Z0-9-]+)/.exec(url.pathname)?.[1] ?? null;
}

/** The title a new link starts with: the issue key, else the host name, else nothing. */
export function presetTitle(address: string): string {
  if (address === '') return '';
  return jiraIssueKey(address) ?? parse(address)?.hostname ?? '';
}

/** True for a trimmed text that begins with http:// or https:// and parses with a host. */
export function isWebAddress(text: string): boolean {
  const trimmed = text.trim();
  if (!/^https?:\/\//i.test(trimmed)) return false;
  const url = parse(trimmed);
  return url !== null && url.hostname !== '';
}

/** Only these open through the system: the back end refuses everything else as well. */
export function isOpenableAddress(address: string): boolean {
  return /^(https?:|mailto:|tel:)/i.test(address.trim());
}

export type JiraDetails = Pick<
  LinkRecord,
  'issueType' | 'issueIconUrl' | 'parentKey' | 'parentSummary' | 'updated' | 'assigneeName' | 'assigneeAvatarUrl' | 'subtaskCount' | 'lastFetched'
>;

export interface JiraFetchResult {
  key: string;
  summary: string;
  status: string;
  details: JiraDetails;
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/**
 * Reads the back end's issue record. Fields of another type become null (or 0), so a saved
 * link always keeps the document's shape.
 */
export function readJiraResult(text: unknown, now: number): JiraFetchResult | null {
  if (typeof text !== 'string') return null;
  let record: unknown;
  try {
    record = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof record !== 'object' || record === null || Array.isArray(record)) return null;
  const r = record as Record<string, unknown>;
  if (typeof r.key !== 'string') return null;
  return {
    key: r.key,
    summary: typeof r.summary === 'string' ? r.summary : '',
    status: typeof r.status === 'string' ? r.status : '',
    details: {
      issueType: textOrNull(r.issue_type),
      issueIconUrl: textOrNull(r.issue_icon_url),
      parentKey: textOrNull(r.parent_key),
      parentSummary: textOrNull(r.parent_summary),
      updated: textOrNull(r.updated),
      subtaskCount: typeof r.subtask_count === 'number' && Number.isFinite(r.subtask_count) ? r.subtask_count : 0,
      assigneeName: textOrNull(r.assignee_name),
      assigneeAvatarUrl: textOrNull(r.assignee_avatar_url),
      lastFetched: now,
    },
  };
}

/**
 * Fetches an issue's details with the user's credentials. Null when the address is not an issue
 * address, the command fails or its answer cannot be used: failures are not shown.
 */
export async function fetchJiraIssue(address: string, email: string | undefined, token: string | undefined): Promise<JiraFetchResult | null> {
  if (jiraIssueKey(address) === null) return null;
  try {
    const text = await invoke<string>('fetch_jira_issue', { url: address, email: email || null, apiToken: token || null });
    return readJiraResult(text, Date.now());
  } catch {
    return null;
  }
}

export function isStale(link: Pick<LinkRecord, 'lastFetched'>, now: number): boolean {
  return link.lastFetched === undefined || now - link.lastFetched > JIRA_REFRESH_AGE_MS;
}

/** Pictures from Jira are shown only from https addresses. */
export function httpsImage(url: string | null | undefined): string | null {
  return typeof url === 'string' && /^https:\/\//i.test(url) ? url : null;
}

/** Jira's issue-key form, which is all a parent's address is built from. */
export function isIssueKey(key: string | null | undefined): key is string {
  return typeof key === 'string' && /^[A-Z][A-Z0-9]*-[0-9]+$/.test(key);
}

/** The parent issue's address on the link's own tenant. */
export function parentIssueAddress(linkUrl: string, parentKey: string): string | null {
  const url = parse(linkUrl);
  if (!url || !isIssueKey(parentKey)) return null;
  return `${url.origin}/browse/${parentKey}`;
}

/** Jira's times carry offsets such as +0000, which not every date parser takes. */
function parseJiraTime(value: string): number {
  return Date.parse(value.replace(/([+-]\d\d)(\d\d)$/, '$1:$2'));
}

export function relativeAge(updated: string | null | undefined, now: number): string {
  if (!updated) return 'Unknown';
  const at = parseJiraTime(updated);
  if (Number.isNaN(at)) return 'Unknown';
  const minutes = Math.floor((now - at) / 60_000);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.floor(hours / 24)}d ago`;
}
