// The BambooHR service of the teams tool: the directory search, who's out and the caching of
// photos, each request made through the host's scoped HTTP plug-in. The two answers are cached
// in workspace documents of the folder `teams`, read and written directly: a cache is only a
// shortcut, so its failures are ignored and never held by the save queue.

import { invoke } from '../bridge';
import { parseStoredText } from '../persistence/storeAccess';
import type { DirectoryEntry, TimeOffRecord } from './teamsModel';

/** The BambooHR host domain; the host's HTTP plug-in is scoped to the same one. */
export const BAMBOO_HOST_DOMAIN = 'bamboohr.com';
export const TEAMS_FOLDER = 'teams';
export const DIRECTORY_CACHE_FILE = 'bamboo_directory_cache.json';
export const TIMEOFF_CACHE_FILE = 'bamboo_timeoff_cache.json';
export const DIRECTORY_CACHE_MS = 24 * 60 * 60 * 1000;
export const TIMEOFF_CACHE_MS = 60 * 60 * 1000;
export const AVATAR_LIMIT = 5 * 1024 * 1024;
export const INVALID_SUBDOMAIN = 'Invalid BambooHR subdomain';
export const HTTP_FETCH = 'plugin:http|fetch';

const SUBDOMAIN = /^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$/;

/**
 * The subdomain of what the user typed: trimmed, lower case, without a leading "https://" and
 * without the host domain and anything after it. Null when the rest is not a subdomain.
 */
export function normalizeSubdomain(text: string): string | null {
  let value = text.trim().toLowerCase();
  if (value.startsWith('https://')) value = value.slice('https://'.length);
  const suffix = value.indexOf(`.${BAMBOO_HOST_DOMAIN}`);
  if (suffix >= 0) value = value.slice(0, suffix);
  return SUBDOMAIN.test(value) ? value : null;
}

function base64OfText(text: string): string {
  let binary = '';
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function textOfBase64(base64: string): string {
  const binary = atob(base64);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return new TextDecoder().decode(bytes);
}

/** The bytes a Base64 text stands for, without decoding it. */
function base64Length(base64: string): number {
  const padding = base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0;
  return Math.floor((base64.length * 3) / 4) - padding;
}

export function authorization(apiKey: string): string {
  return `Basic ${base64OfText(`${apiKey}:x`)}`;
}

export interface HttpAnswer {
  status: number;
  contentType: string | null;
  length: number | null;
  bodyBase64: string;
}

function httpGet(url: string, headers: Record<string, string>): Promise<HttpAnswer> {
  return invoke<HttpAnswer>(HTTP_FETCH, { method: 'GET', url, headers });
}

const ok = (answer: HttpAnswer) => answer.status >= 200 && answer.status <= 299;

function apiAddress(subdomain: string, path: string): string {
  return `https://${subdomain}.${BAMBOO_HOST_DOMAIN}/api/gateway.php/${subdomain}/v1/${path}`;
}

function jsonHeaders(apiKey: string): Record<string, string> {
  return { Authorization: authorization(apiKey), Accept: 'application/json' };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** An answer field as text: texts as they are, numbers written out, anything else empty. */
function asText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

function nonEmpty(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

/** One employee of the directory answer. */
export function directoryEntry(employee: Record<string, unknown>): DirectoryEntry {
  const first = nonEmpty(employee.firstName);
  const last = nonEmpty(employee.lastName);
  const entry: DirectoryEntry = {
    id: asText(employee.id),
    displayName: first && last ? `${first} ${last}` : nonEmpty(employee.displayName) ?? '',
    firstName: first ?? '',
    lastName: last ?? '',
    jobTitle: nonEmpty(employee.jobTitle) ?? 'Team Member',
    workEmail: nonEmpty(employee.workEmail) ?? '',
  };
  if (typeof employee.photoUrl === 'string') entry.photoUrl = employee.photoUrl;
  return entry;
}

/** One record of the who's-out answer. */
export function timeOffRecord(item: Record<string, unknown>): TimeOffRecord {
  return {
    id: asText(item.id),
    employeeId: asText(item.employeeId),
    name: asText(item.name),
    start: asText(item.start),
    end: asText(item.end),
    type: asText(item.type),
  };
}

// A cached directory entry: the fields it must have as texts, a photo only when it is one.
function cachedEntry(value: Record<string, unknown>): DirectoryEntry {
  const entry: DirectoryEntry = {
    id: asText(value.id),
    displayName: asText(value.displayName),
    firstName: asText(value.firstName),
    lastName: asText(value.lastName),
    jobTitle: asText(value.jobTitle),
    workEmail: asText(value.workEmail),
  };
  if (typeof value.photoUrl === 'string') entry.photoUrl = value.photoUrl;
  return entry;
}

/**
 * The data of a cache document younger than `lifetime`: an object with a finite `timestamp` not
 * later than now and a `data` list. Anything else counts as no cache.
 */
export function freshCacheData(document: unknown, lifetime: number, now: number): Record<string, unknown>[] | null {
  if (!isObject(document)) return null;
  const { timestamp, data } = document;
  if (typeof timestamp !== 'number' || !Number.isFinite(timestamp) || timestamp > now) return null;
  if (!Array.isArray(data) || now - timestamp >= lifetime) return null;
  return data.filter(isObject);
}

async function readCache(file: string): Promise<unknown> {
  try {
    const result = await invoke<{ content?: unknown } | null>('workspace_read', { subPath: TEAMS_FOLDER, filename: file });
    if (!result || typeof result.content !== 'string') return null;
    return parseStoredText(result.content);
  } catch {
    return null;
  }
}

async function writeCache(file: string, data: unknown[], now: number): Promise<void> {
  try {
    const content = JSON.stringify({ timestamp: now, data }, null, 2);
    await invoke('workspace_write', { subPath: TEAMS_FOLDER, filename: file, content });
  } catch {
    // A cache that could not be saved is asked for again next time.
  }
}

function answerJson(answer: HttpAnswer): unknown {
  return parseStoredText(textOfBase64(answer.bodyBase64));
}

/** The employee directory (cached for a day, whatever domain it was fetched for). */
export async function searchDirectory(domain: string, apiKey: string, now = Date.now()): Promise<DirectoryEntry[]> {
  const subdomain = normalizeSubdomain(domain);
  if (subdomain === null) throw INVALID_SUBDOMAIN;
  const cached = freshCacheData(await readCache(DIRECTORY_CACHE_FILE), DIRECTORY_CACHE_MS, now);
  if (cached) return cached.map(cachedEntry);
  const answer = await httpGet(apiAddress(subdomain, 'employees/directory'), jsonHeaders(apiKey));
  if (!ok(answer)) throw `BambooHR API Error: ${answer.status}`;
  const body = answerJson(answer);
  const employees = isObject(body) && Array.isArray(body.employees) ? body.employees : [];
  const entries = employees.filter(isObject).map(directoryEntry);
  await writeCache(DIRECTORY_CACHE_FILE, entries, now);
  return entries;
}

/** Who is out (cached for an hour); any failure gives an empty list and keeps the cache. */
export async function whosOut(domain: string, apiKey: string, now = Date.now()): Promise<TimeOffRecord[]> {
  const subdomain = normalizeSubdomain(domain);
  if (subdomain === null) return [];
  const cached = freshCacheData(await readCache(TIMEOFF_CACHE_FILE), TIMEOFF_CACHE_MS, now);
  if (cached) return cached.map(timeOffRecord);
  let body: unknown;
  try {
    const answer = await httpGet(apiAddress(subdomain, 'time_off/whos_out'), jsonHeaders(apiKey));
    if (!ok(answer)) return [];
    body = answerJson(answer);
  } catch {
    return [];
  }
  const records = Array.isArray(body) ? body.filter(isObject).map(timeOffRecord) : [];
  await writeCache(TIMEOFF_CACHE_FILE, records, now);
  return records;
}

/** Whether an address is an https address of the BambooHR domain or one of its subdomains. */
export function isBambooAddress(address: string): boolean {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  const host = url.hostname.toLowerCase();
  return (
    url.protocol === 'https:' &&
    url.port === '' &&
    url.username === '' &&
    url.password === '' &&
    (host === BAMBOO_HOST_DOMAIN || host.endsWith(`.${BAMBOO_HOST_DOMAIN}`))
  );
}

/** A BambooHR photo as a data URL, or null when there is none to be had. */
export async function cacheAvatar(photoUrl: string | undefined | null, apiKey?: string): Promise<string | null> {
  if (!photoUrl) return null;
  if (photoUrl.startsWith('data:')) return photoUrl;
  if (!isBambooAddress(photoUrl)) return null;
  try {
    const headers: Record<string, string> = apiKey ? { Authorization: authorization(apiKey) } : {};
    const answer = await httpGet(new URL(photoUrl).href, headers);
    if (!ok(answer)) return null;
    const type = answer.contentType ?? 'image/jpeg';
    if (!type.toLowerCase().startsWith('image/')) return null;
    if (answer.length !== null && answer.length > AVATAR_LIMIT) return null;
    if (base64Length(answer.bodyBase64) > AVATAR_LIMIT) return null;
    return `data:${type};base64,${answer.bodyBase64}`;
  } catch {
    return null;
  }
}

export const AVATAR_FILE_REFUSED = 'Choose an image file of 5 MB or less.';

/** A picture file chosen by the user as a data URL, with the checks of a cached photo. */
export function readAvatarFile(file: File): Promise<string> {
  if (!file.type.toLowerCase().startsWith('image/') || file.size > AVATAR_LIMIT) {
    return Promise.reject(AVATAR_FILE_REFUSED);
  }
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const result = reader.result;
      if (typeof result === 'string' && /^data:image\//i.test(result)) resolve(result);
      else reject(AVATAR_FILE_REFUSED);
    };
    reader.onerror = () => reject(AVATAR_FILE_REFUSED);
    reader.readAsDataURL(file);
  });
}
