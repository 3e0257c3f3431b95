export interface FakeMediaRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  queryOrder: string[];
  headers: Record<string, string | string[] | undefined>;
  authForm: 'Authorization' | 'ApiKey' | 'X-Emby-Authorization' | 'api_key' | null;
}

export interface FakeMediaServer {
  url: string;
  port: number;
  requests: FakeMediaRequest[];
  calls(path?: string): FakeMediaRequest[];
  close(): Promise<void>;
}

export type FakeItem = Record<string, unknown> & { Id: string; Name: string; Type: string; ParentId?: string };

export interface FakeUser {
  Id: string;
  Name: string;
  Policy?: { IsAdministrator?: boolean };
}

export function parseMediaBrowserHeader(value: unknown): Record<string, string> | null;

export function startFakeMediaServer(options?: {
  keys?: Record<string, string | null>;
  users?: FakeUser[];
  items?: FakeItem[];
  views?: string[];
  audio?: Record<string, Uint8Array>;
  system?: Record<string, unknown>;
  legacyAuth?: boolean;
}): Promise<FakeMediaServer>;
