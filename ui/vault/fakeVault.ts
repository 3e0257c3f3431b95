// The vault's commands behind the fake host, for tests: a session that only a verification
// opens, the document kept as the back end keeps it, and a clipboard in memory.

import type { FakeHost } from '../test/fakeHost';
import { setClipboardForTests } from './clipboard';

export interface FakeVault {
  /** The stored document, or null before the first write. */
  document: string | null;
  unlocked: boolean;
  /** The answer of the next verifications: a flag, or an error text to throw. */
  answer: boolean | { error: string };
  /** While set, verifications wait until it is resolved (the prompt is "open"). */
  prompt: Promise<void> | null;
  clipboard: { text: string; readable: boolean };
}

export function installFakeVault(host: FakeHost, document: string | null = null): FakeVault {
  const vault: FakeVault = { document, unlocked: false, answer: true, prompt: null, clipboard: { text: '', readable: true } };
  const required = () => {
    if (!vault.unlocked) throw new Error('Vault authentication required');
  };
  host
    .on('verify_user_biometrics', async () => {
      vault.unlocked = false;
      if (vault.prompt) await vault.prompt;
      const answer = vault.answer;
      if (typeof answer !== 'boolean') throw new Error(answer.error);
      vault.unlocked = answer;
      return answer;
    })
    .on('vault_read', () => {
      required();
      return vault.document ?? '[]';
    })
    .on('vault_write', (args) => {
      required();
      vault.document = String(args.content);
      return null;
    })
    .on('vault_lock', () => {
      vault.unlocked = false;
      return null;
    })
    .on('plugin:shell|open', () => null);
  setClipboardForTests({
    write: async (text) => {
      vault.clipboard.text = text;
    },
    read: async () => {
      if (!vault.clipboard.readable) throw new Error('not allowed');
      return vault.clipboard.text;
    },
  });
  return vault;
}

/** A prompt that stays open until `close()`. */
export function openPrompt(vault: FakeVault): { close(): void } {
  let close = () => {};
  vault.prompt = new Promise<void>((resolve) => {
    close = () => {
      vault.prompt = null;
      resolve();
    };
  });
  return { close };
}

export const item = (fields: Record<string, unknown> = {}) => ({
  id: 'i1',
  title: 'Mail',
  category: 'Login',
  currentInfo: 'pw-1',
  username: 'ada',
  domain: 'mail.example',
  notes: '',
  isFavorite: false,
  history: [],
  updatedAt: 1000,
  ...fields,
});
