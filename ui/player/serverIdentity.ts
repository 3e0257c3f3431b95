// When two media-server addresses name the same server.

/** The identity of a server address. Throws for an address that names no server. */
export function mediaServerIdentity(address: string): string {
  const text = /^[a-z]+:\/\//i.test(address) ? address : `http://${address}`;
  const url = new URL(text); // its own error for text that is no address
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.username !== '' || url.password !== '') {
    throw new Error('Invalid Media server identity');
  }
  url.search = '';
  url.hash = '';
  return url.toString().replace(/\/$/, '');
}

/** Whether the two addresses name the same server; an invalid address names none. */
export function sameMediaServer(a: string, b: string): boolean {
  try {
    return mediaServerIdentity(a) === mediaServerIdentity(b);
  } catch {
    return false;
  }
}
