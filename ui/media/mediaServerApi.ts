// The media server's REST client: the address rule (plain HTTP only on private networks), the
// authorization headers and the requests.

/** Hosts on this machine or a private network; `host` is a URL's host name. */
export function isPrivateHost(host: string): boolean {
  const name = host.toLowerCase().replace(/^\[|\]$/g, '');
  if (name === 'localhost' || name === '::1') return true;
  if (name.includes(':')) return name.startsWith('fc') || name.startsWith('fd') || name.startsWith('fe80:');
  if (name.endsWith('.local')) return true;
  const parts = name.split('.');
  if (parts.length !== 4 || !parts.every((p) => /^\d+$/.test(p) && Number(p) <= 255)) return false;
  const [a, b] = parts.map(Number);
  return a === 10 || a === 127 || (a === 169 && b === 254) || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168);
}

/** The base address for requests to the server at `address`; throws the text to show. */
export function checkServerUrl(address: string): string {
  const trimmed = address.trim();
  if (trimmed === '') throw new Error('Enter a Jellyfin server URL');
  const text = /^[a-z][a-z0-9+.-]*:\/\//i.test(trimmed) ? trimmed : `http://${trimmed}`;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    throw new Error('Enter a valid HTTP or HTTPS Jellyfin server URL');
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.hostname === '' || url.username !== '' || url.password !== '') {
    throw new Error('Enter a valid HTTP or HTTPS Jellyfin server URL');
  }
  if (url.protocol === 'http:' && !isPrivateHost(url.hostname)) {
    throw new Error(
      'Plain HTTP is allowed only for a local or private-network Jellyfin server. Use HTTPS for remote servers.',
    );
  }
  url.hash = '';
  return url.toString().replace(/\/$/, '');
}

/** The headers of every request. */
export function serverHeaders(token?: string): Record<string, string> {
  let value = 'MediaBrowser Client="Oxle", Device="Web", DeviceId="oxle-web-client", Version="0.0.1"';
  if (token) value += `, Token="${token}"`;
  // Current servers accept only the standard header unless legacy authorization is switched on;
  // older ones read only their own. Both carry the same fields.
  return { 'X-Emby-Authorization': value, Authorization: value, 'Content-Type': 'application/json' };
}

// Request operations are async, so that an address the check refuses arrives as a rejection
// like every other failure.
async function request<T>(method: string, address: string, token: string): Promise<T> {
  const response = await fetch(address, { method, headers: serverHeaders(token) });
  if (!response.ok) throw new Error(`The Media server answered ${response.status}.`);
  const body = await response.text();
  return (body === '' ? null : JSON.parse(body)) as T;
}

function getJson<T>(address: string, token: string): Promise<T> {
  return request<T>('GET', address, token);
}

const path = (segment: string) => encodeURIComponent(segment);

export const ITEM_FIELDS =
  'ImageTags,People,ProviderIds,Chapters,MediaSources,Overview,OfficialRating,CommunityRating,RunTimeTicks,ProductionYear,PremiereDate,Genres,UserData,ArtistItems';

/** One item with its details. */
export async function getItem<T = Record<string, unknown>>(server: string, user: string, token: string, itemId: string): Promise<T> {
  const base = checkServerUrl(server);
  const query = new URLSearchParams({ Fields: ITEM_FIELDS });
  return getJson<T>(`${base}/Users/${path(user)}/Items/${path(itemId)}?${query}`, token);
}

// Server and account: what the connection flow asks before it binds a user, and what the
// settings read for the server's name.

export interface ServerSystemInfo {
  ServerName?: string;
  Version?: string;
  Id?: string;
}

export interface ServerUser {
  Id: string;
  Name: string;
  Policy?: { IsAdministrator?: boolean };
}

export async function getSystemInfo(server: string, token: string): Promise<ServerSystemInfo> {
  const base = checkServerUrl(server);
  return getJson<ServerSystemInfo>(`${base}/System/Info`, token);
}

export async function getUsers(server: string, token: string): Promise<ServerUser[]> {
  const base = checkServerUrl(server);
  return getJson<ServerUser[]>(`${base}/Users`, token);
}

/** The user the token belongs to; a server-wide API key has none, and the request fails. */
export async function getCurrentUser(server: string, token: string): Promise<ServerUser> {
  const base = checkServerUrl(server);
  return getJson<ServerUser>(`${base}/Users/Me`, token);
}

// Browsing, search, favourites and images.

/** A page of items as the server answers it. */
export interface ServerItemPage<T = Record<string, unknown>> {
  Items?: T[];
  TotalRecordCount?: number;
}

export const LIST_FIELDS = 'PrimaryImageAspectRatio,DateCreated,Overview,ProductionYear,MediaSources,Name';
export const DEFAULT_ITEM_TYPES =
  'Movie,Series,Season,Episode,Audio,MusicAlbum,MusicArtist,Video,BoxSet,Folder,CollectionFolder,Photo';

export interface GetItemsOptions {
  startIndex?: number;
  limit?: number;
  sortBy?: string;
  sortOrder?: 'Ascending' | 'Descending';
  recursive?: boolean;
  searchTerm?: string;
  /** Item types joined by commas; the empty text asks for every type. */
  includeItemTypes?: string;
}

/** The libraries the user sees at the top. */
export async function getUserViews<T = ServerItemPage>(server: string, user: string, token: string): Promise<T> {
  const base = checkServerUrl(server);
  return getJson<T>(`${base}/Users/${path(user)}/Views`, token);
}

/** The children of `parentId` (or of the user's root when it is empty). */
export async function getItems<T = ServerItemPage>(
  server: string,
  user: string,
  token: string,
  parentId: string,
  options: GetItemsOptions = {},
): Promise<T> {
  const base = checkServerUrl(server);
  const {
    startIndex = 0,
    limit = 100,
    sortBy = 'Name',
    sortOrder = 'Ascending',
    recursive = true,
    searchTerm,
    includeItemTypes = DEFAULT_ITEM_TYPES,
  } = options;
  const query = new URLSearchParams([
    ['ParentId', parentId],
    ['Fields', LIST_FIELDS],
    ['StartIndex', String(startIndex)],
    ['Limit', String(limit)],
    ['SortBy', sortBy],
    ['SortOrder', sortOrder],
  ]);
  if (recursive) query.append('Recursive', 'true');
  if (searchTerm) query.append('SearchTerm', searchTerm);
  if (includeItemTypes !== '') query.append('IncludeItemTypes', includeItemTypes);
  return getJson<T>(`${base}/Users/${path(user)}/Items?${query}`, token);
}

/** Up to 50 items of the whole library whose names match `term`. */
export async function searchItems<T = ServerItemPage>(server: string, user: string, token: string, term: string): Promise<T> {
  const base = checkServerUrl(server);
  const query = new URLSearchParams([
    ['SearchTerm', term],
    ['Fields', 'PrimaryImageAspectRatio,ProductionYear'],
    ['Limit', '50'],
    ['Recursive', 'true'],
    ['IncludeItemTypes', 'Movie,Series,Episode,Audio,Photo'],
  ]);
  return getJson<T>(`${base}/Users/${path(user)}/Items?${query}`, token);
}

/** Marks the item as a favourite of the user, or no longer. */
export async function toggleFavorite(server: string, user: string, token: string, itemId: string, favourite: boolean): Promise<unknown> {
  const base = checkServerUrl(server);
  return request(favourite ? 'POST' : 'DELETE', `${base}/Users/${path(user)}/FavoriteItems/${path(itemId)}`, token);
}

/** The address of one of the item's images; images load without the header. */
export function getImageUrl(server: string, itemId: string, type = 'Primary'): string {
  const base = checkServerUrl(server);
  return `${base}/Items/${path(itemId)}/Images/${path(type)}?maxWidth=800`;
}
