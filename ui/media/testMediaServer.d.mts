export interface RecordedRequest {
  method: string;
  path: string;
  /** Query entries in the order they were sent. */
  query: [string, string][];
  headers: Record<string, string | string[] | undefined>;
}

export interface TestMediaServer {
  url: string;
  token: string;
  user: string;
  requests: RecordedRequest[];
  setViews(list: Record<string, unknown>[]): void;
  setChildren(parentId: string, list: Record<string, unknown>[]): void;
  setItem(item: Record<string, unknown>): void;
  fail(times?: number, status?: number): void;
  recover(): void;
  close(): Promise<void>;
}

export function startTestMediaServer(options?: { token?: string; user?: string; acceptLegacy?: boolean }): Promise<TestMediaServer>;
