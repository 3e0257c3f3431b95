// The system clipboard for the vault. Copied secrets are remembered so that a lock can clear
// the clipboard while it still holds one; other content is left alone.

/** The page's clipboard access; tests replace it. */
export interface ClipboardAccess {
  write(text: string): Promise<void>;
  read(): Promise<string>;
}

// The web view lets the page's own script use the clipboard (the host allows it); the copy and
// paste events carry the text when the asynchronous API is refused.
function viaCommand(command: 'copy' | 'paste', onEvent: (data: DataTransfer) => void): boolean {
  const handle = (event: Event) => {
    const data = (event as ClipboardEvent).clipboardData;
    if (!data) return;
    event.preventDefault();
    onEvent(data);
  };
  document.addEventListener(command, handle, true);
  try {
    return document.execCommand(command);
  } finally {
    document.removeEventListener(command, handle, true);
  }
}

const systemClipboard: ClipboardAccess = {
  async write(text) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // fall through to the copy command
    }
    if (!viaCommand('copy', (data) => data.setData('text/plain', text))) throw 'The clipboard is not available.';
  },
  async read() {
    try {
      return await navigator.clipboard.readText();
    } catch {
      // fall through to the paste command
    }
    let text: string | null = null;
    if (!viaCommand('paste', (data) => (text = data.getData('text/plain'))) || text === null) throw 'The clipboard is not available.';
    return text;
  },
};

let clipboard: ClipboardAccess = systemClipboard;
const copiedSecrets = new Set<string>();

/** Writes `text` to the clipboard; a secret is remembered until the next lock. */
export async function copyText(text: string, { secret = false } = {}): Promise<void> {
  await clipboard.write(text);
  if (secret) copiedSecrets.add(text);
}

/**
 * Clears the clipboard when it still holds a secret copied from the vault. When the clipboard
 * cannot be read it is cleared anyway: a secret left behind weighs more than the lost content.
 */
export async function clearCopiedSecrets(): Promise<void> {
  if (copiedSecrets.size === 0) return;
  const secrets = [...copiedSecrets];
  copiedSecrets.clear();
  let current: string | null = null;
  try {
    current = await clipboard.read();
  } catch {
    current = null;
  }
  if (current !== null && !secrets.includes(current)) return;
  try {
    await clipboard.write('');
  } catch (error) {
    console.error('The clipboard could not be cleared', error);
  }
}

/** Puts a clipboard double in place (null restores the system's); for tests. */
export function setClipboardForTests(access: ClipboardAccess | null): void {
  clipboard = access ?? systemClipboard;
  copiedSecrets.clear();
}
