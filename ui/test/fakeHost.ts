// A fake desktop host for tests: installs the same transport the host script gives the page, so
// tests run the real bridge. Commands answer through per-command handlers; every call is recorded.

type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

interface RawChannelMessage {
  index: number;
  message?: unknown;
  end?: true;
}

export interface FakeHost {
  /** Every invoke so far, in call order, with its arguments as they crossed the wire. */
  readonly calls: FakeCall[];
  /** Sets (or replaces) the handler of a command. A thrown value becomes the command's error text. */
  on(cmd: string, handler: Handler): FakeHost;
  /** Makes the next `times` calls of a command fail with `message`, then the handler answers again. */
  fail(cmd: string, message: string, times?: number): FakeHost;
  /** Makes every call of a command fail with `message` until `recover` or `on`. */
  failAlways(cmd: string, message: string): FakeHost;
  /** Ends the failures set by `fail` or `failAlways` for a command. */
  recover(cmd: string): FakeHost;
  /** The calls of one command, in order. */
  callsOf(cmd: string): FakeCall[];
  /** Sends an event to the page's listeners. */
  emit(event: string, payload: unknown): void;
  /** Sends a channel message (or, with `end`, the end marker) to a channel registered by the page. */
  channelMessage(id: number, index: number, message?: unknown, end?: boolean): void;
  /** Removes the fake from the window. */
  uninstall(): void;
}

/**
 * Installs a fake host on `window`. A command without a handler fails with an unknown-command
 * text, as the real host does for a name it does not know.
 */
export function installFakeHost(handlers: Record<string, Handler> = {}): FakeHost {
  const table = new Map<string, Handler>(Object.entries(handlers));
  const failures = new Map<string, { message: string; left: number }>();
  const channels = new Map<number, (m: RawChannelMessage) => void>();
  const listeners = new Map<string, Map<number, (e: unknown) => void>>();
  const calls: FakeCall[] = [];
  let nextId = 1;

  const ipc = {
    async invoke(cmd: string, args: unknown): Promise<unknown> {
      // The real transport serialises the request; so does the fake, so tests see what was sent.
      const sent = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
      calls.push({ cmd, args: sent });
      await Promise.resolve();
      const failure = failures.get(cmd);
      if (failure) {
        failure.left -= 1;
        if (failure.left <= 0) failures.delete(cmd);
        throw new Error(failure.message);
      }
      const handler = table.get(cmd);
      if (!handler) throw new Error(`Unknown command: ${cmd}`);
      let answer: unknown;
      try {
        answer = await handler(sent);
      } catch (error) {
        throw new Error(error instanceof Error ? error.message : String(error));
      }
      return answer === undefined ? null : JSON.parse(JSON.stringify(answer));
    },
    registerChannel(fn: (m: RawChannelMessage) => void): number {
      const id = nextId++;
      channels.set(id, fn);
      return id;
    },
    unregisterChannel(id: number): void {
      channels.delete(id);
    },
    addListener(event: string, fn: (e: unknown) => void): number {
      const id = nextId++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event)!.set(id, fn);
      return id;
    },
    removeListener(event: string, id: number): void {
      listeners.get(event)?.delete(id);
    },
  };

  Object.defineProperty(window, '__OXLE__', { value: ipc, configurable: true, writable: true });
  Object.defineProperty(window, '__OXLE_HOST__', { value: true, configurable: true, writable: true });

  const host: FakeHost = {
    calls,
    on(cmd, handler) {
      table.set(cmd, handler);
      failures.delete(cmd);
      return host;
    },
    fail(cmd, message, times = 1) {
      failures.set(cmd, { message, left: times });
      return host;
    },
    failAlways(cmd, message) {
      failures.set(cmd, { message, left: Infinity });
      return host;
    },
    recover(cmd) {
      failures.delete(cmd);
      return host;
    },
    callsOf(cmd) {
      return calls.filter((call) => call.cmd === cmd);
    },
    emit(event, payload) {
      for (const [id, fn] of [...(listeners.get(event) ?? [])]) fn({ event, id, payload });
    },
    channelMessage(id, index, message, end) {
      channels.get(id)?.(end ? { index, end: true } : { index, message });
    },
    uninstall() {
      delete (window as { __OXLE__?: unknown }).__OXLE__;
      delete (window as { __OXLE_HOST__?: unknown }).__OXLE_HOST__;
    },
  };
  return host;
}
