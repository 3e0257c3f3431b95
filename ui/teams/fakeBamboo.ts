// A BambooHR behind the fake host's HTTP plug-in, for tests: the directory and who's-out API of
// one company and photos on other subdomains, answering as the host's plug-in does.

import type { FakeHost } from '../test/fakeHost';

export interface FakePhoto {
  type: string | null;
  bytes: Uint8Array;
  /** The stated Content-Length; the byte count by default, null for none. */
  length?: number | null;
  status?: number;
}

export interface FakeBamboo {
  employees: unknown;
  whosOut: unknown;
  photos: Map<string, FakePhoto>;
  /** Statuses the next API answers take; 200 by default. */
  status: { directory: number; whosOut: number };
  /** Raw body text of the API answers instead of their JSON (an answer that is not JSON). */
  rawBody?: string;
  requests: { url: string; headers: Record<string, string> }[];
}

function base64(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

const encode = (text: string) => new TextEncoder().encode(text);

export function installFakeBamboo(host: FakeHost, company = 'acme'): FakeBamboo {
  const bamboo: FakeBamboo = {
    employees: [],
    whosOut: [],
    photos: new Map(),
    status: { directory: 200, whosOut: 200 },
    requests: [],
  };
  const api = `https://${company}.bamboohr.com/api/gateway.php/${company}/v1/`;
  host.on('plugin:http|fetch', (args) => {
    const url = args.url as string;
    const headers = (args.headers ?? {}) as Record<string, string>;
    bamboo.requests.push({ url, headers });
    const json = (status: number, value: unknown) => {
      const bytes = encode(bamboo.rawBody ?? JSON.stringify(value));
      return { status, contentType: 'application/json', length: bytes.length, bodyBase64: base64(bytes) };
    };
    if (url === `${api}employees/directory`) return json(bamboo.status.directory, { fields: [], employees: bamboo.employees });
    if (url === `${api}time_off/whos_out`) return json(bamboo.status.whosOut, bamboo.whosOut);
    const photo = bamboo.photos.get(url);
    if (photo) {
      return {
        status: photo.status ?? 200,
        contentType: photo.type,
        length: photo.length === undefined ? photo.bytes.length : photo.length,
        bodyBase64: base64(photo.bytes),
      };
    }
    return json(404, { error: 'Not found' });
  });
  return bamboo;
}

/** A few bytes that stand for a PNG picture. */
export const PNG_BYTES = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0xff]);
export const PNG_DATA_URL = `data:image/png;base64,${base64(PNG_BYTES)}`;
