// The page's only way to the back end: commands, channels, events, the window's close request,
// asset addresses, process exit, the version and the host check.

interface HostIpc {
  invoke(cmd: string, args: unknown): Promise<unknown>;
  /**
   * Base address of the host's loopback media server (`http://127.0.0.1:PORT/TOKEN`). The web
   * engine plays no audio or video from a custom scheme, so media elements load approved files
   * from there; everything else stays on the asset protocol.
   */
  readonly mediaBase?: string;
  registerChannel(fn: (m: RawChannelMessage) => void): number;
  unregisterChannel(id: number): void;
  addListener(event: string, fn: (e: HostEvent<unknown>) => void): number;
  removeListener(event: string, id: number): void;
}

interface RawChannelMessage {
  index: number;
  message?: unknown;
  end?: true;
}

export interface HostEvent<T> {
  event: string;
  id: number;
  payload: T;
}

declare global {
  interface Window {
    __OXLE__?: HostIpc;
    __OXLE_HOST__?: boolean;
  }
}

const CHANNEL_KEY = '__oxleChannel';
const CLOSE_REQUESTED = 'oxle://close-requested';

function ipc(): HostIpc {
  const host = window.__OXLE__;
  if (!host) throw 'Oxle is not running inside its desktop window.';
  return host;
}

/** True when the page runs inside the desktop host. */
export function isHost(): boolean {
  return window.__OXLE_HOST__ === true;
}

/**
 * Calls a command. Resolves with its JSON answer (null for commands without a value) or rejects
 * with the command's message text.
 */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const host = ipc();
  try {
    return (await host.invoke(cmd, toWire(args))) as T;
  } catch (error) {
    throw error instanceof Error ? error.message : error;
  }
}

function toWire(args: Record<string, unknown>): Record<string, unknown> {
  let out: Record<string, unknown> | null = null;
  for (const [key, value] of Object.entries(args)) {
    if (value instanceof Channel) {
      out ??= { ...args };
      out[key] = { [CHANNEL_KEY]: value.id };
    }
  }
  return out ?? args;
}

/**
 * A channel for ordered messages from the back end. Messages carry numbers from 0; the handler
 * sees them in number order whatever order they arrive in; a last, empty message carries the end
 * marker and the number after the last message.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  private next = 0;
  private early = new Map<number, T>();
  private endAt: number | null = null;
  private ended = false;

  constructor(handler: (message: T) => void = () => {}, host: Pick<HostIpc, 'registerChannel' | 'unregisterChannel'> = ipc()) {
    this.onmessage = handler;
    this.host = host;
    this.id = host.registerChannel((raw) => this.receive(raw));
  }

  private host: Pick<HostIpc, 'registerChannel' | 'unregisterChannel'>;

  /** Takes one raw message from the host. */
  receive(raw: RawChannelMessage): void {
    if (this.ended) return;
    if (raw.end) {
      this.endAt = raw.index;
    } else if (raw.index === this.next) {
      this.onmessage(raw.message as T);
      this.next += 1;
      while (this.early.has(this.next)) {
        const message = this.early.get(this.next) as T;
        this.early.delete(this.next);
        this.onmessage(message);
        this.next += 1;
      }
    } else if (raw.index > this.next) {
      this.early.set(raw.index, raw.message as T);
    }
    if (this.endAt !== null && this.next >= this.endAt) this.close();
  }

  get isEnded(): boolean {
    return this.ended;
  }

  private close(): void {
    this.ended = true;
    this.early.clear();
    this.host.unregisterChannel(this.id);
  }
}

export type UnlistenFn = () => void;

/** Subscribes to a back-end event; resolves, once in place, with the function that ends it. */
export async function listen<T>(event: string, handler: (e: HostEvent<T>) => void): Promise<UnlistenFn> {
  const host = ipc();
  const id = host.addListener(event, handler as (e: HostEvent<unknown>) => void);
  try {
    await invoke('plugin:event|listen', { event, handler: id });
  } catch (error) {
    host.removeListener(event, id);
    throw error;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    host.removeListener(event, id);
    void invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
  };
}

export interface CloseRequestedEvent {
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

/**
 * Takes the window's close request. The handler may prevent the close; otherwise the window
 * closes once the handler has finished.
 */
export async function onCloseRequested(
  handler: (event: CloseRequestedEvent) => void | Promise<void>,
): Promise<UnlistenFn> {
  return listen(CLOSE_REQUESTED, async () => {
    let prevented = false;
    const event: CloseRequestedEvent = {
      preventDefault: () => {
        prevented = true;
      },
      get defaultPrevented() {
        return prevented;
      },
    };
    await handler(event);
    if (!prevented) await invoke('plugin:window|destroy');
  });
}

// The audio and video extensions of the back end's media kinds: these files go to media elements.
const STREAMED_EXTENSIONS = new Set(['mp3', 'm4a', 'aac', 'ogg', 'oga', 'wav', 'flac', 'opus', 'mp4', 'm4v', 'mkv', 'mov', 'avi', 'wmv', 'webm']);

function encodePath(path: string): string {
  return Array.from(new TextEncoder().encode(path), (byte) => {
    const c = String.fromCharCode(byte);
    return /[A-Za-z0-9\/\-_.~]/.test(c) ? c : '%' + byte.toString(16).toUpperCase().padStart(2, '0');
  }).join('');
}

function isStreamed(path: string): boolean {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 && STREAMED_EXTENSIONS.has(name.slice(dot + 1).replace(/[A-Z]/g, (c) => c.toLowerCase()));
}

function mediaBase(): string | null {
  const base = window.__OXLE__?.mediaBase;
  return typeof base === 'string' && base.startsWith('http://') ? base.replace(/\/+$/, '') : null;
}

/**
 * The address under which the page loads an approved local file: audio and video from the host's
 * loopback media server when it runs, everything else (and media without it) from the asset
 * protocol.
 */
export function assetUrl(path: string): string {
  const base = isStreamed(path) ? mediaBase() : null;
  return (base ?? 'asset://localhost') + encodePath(path);
}

/** Ends the process with `code`. */
export async function exitProcess(code = 0): Promise<void> {
  await invoke('plugin:process|exit', { code });
}

/** The version compiled into the program. */
export async function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

/** Starts moving the window with the pointer (the bottom row's drag region). */
export async function startWindowDrag(): Promise<void> {
  await invoke('plugin:window|start_dragging');
}

/** Opens a web, e-mail or telephone address with the system's handler. */
export async function openExternal(address: string): Promise<void> {
  await invoke('plugin:shell|open', { path: address });
}
