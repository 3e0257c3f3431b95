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

async function getJson<T>(address: string, token: string): Promise<T> {
  const response = await fetch(address, { headers: serverHeaders(token) });
  if (!response.ok) throw new Error(`The Media server answered ${response.status}.`);
  return (await response.json()) as T;
}

const path = (segment: string) => encodeURIComponent(segment);

export const ITEM_FIELDS =
  'ImageTags,People,ProviderIds,Chapters,MediaSources,Overview,OfficialRating,CommunityRating,RunTimeTicks,ProductionYear,PremiereDate,Genres,UserData,ArtistItems';

/** One item with its details. */
export function getItem<T = Record<string, unknown>>(server: string, user: string, token: string, itemId: string): Promise<T> {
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
