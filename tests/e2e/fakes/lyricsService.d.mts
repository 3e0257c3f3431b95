export interface FakeLyricsTrack {
  trackName: string;
  artistName: string;
  albumName?: string;
  duration?: number;
  plainLyrics?: string | null;
  syncedLyrics?: string | null;
  instrumental?: boolean;
}

export interface FakeLyricsRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string | string[] | undefined>;
}

export interface FakeLyricsService {
  url: string;
  requests: FakeLyricsRequest[];
  rateLimit(options?: { retryAfter?: string | number; times?: number }): void;
  failNext(status: number, times?: number, path?: string): void;
  stall(on: boolean): void;
  close(): Promise<void>;
}

export function startFakeLyricsService(options?: { tracks?: FakeLyricsTrack[]; exposeRetryAfter?: boolean }): Promise<FakeLyricsService>;
