// The frame's vault locks, for the life of the window: when the window loses the focus, and when
// no pointer or key was pressed anywhere in it for five minutes (checked every ten seconds).

import { lockIfUnlocked } from './vaultStore';

export const IDLE_LIMIT_MS = 300_000;
export const IDLE_CHECK_MS = 10_000;

export function installVaultLockTriggers(target: Window = window): () => void {
  let lastInput = Date.now();
  const onInput = () => {
    lastInput = Date.now();
  };
  const onBlur = () => lockIfUnlocked();
  target.addEventListener('pointerdown', onInput, true);
  target.addEventListener('keydown', onInput, true);
  target.addEventListener('blur', onBlur);
  const timer = target.setInterval(() => {
    if (Date.now() - lastInput >= IDLE_LIMIT_MS) lockIfUnlocked();
  }, IDLE_CHECK_MS);
  return () => {
    target.removeEventListener('pointerdown', onInput, true);
    target.removeEventListener('keydown', onInput, true);
    target.removeEventListener('blur', onBlur);
    target.clearInterval(timer);
  };
}
