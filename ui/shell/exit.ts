import { exitProcess } from '../bridge';
import { flushAllSaves } from '../persistence/saveQueue';
import { useSaveStatusStore } from '../persistence/saveStatusStore';

let running = false;

/**
 * Writes every pending and failed save, then ends the process. When a save still fails or the exit
 * call fails, the window stays open and the save banner says why. Requests that arrive while one
 * runs (a close request during the menu's exit, say) are ignored.
 */
export async function exitAfterFlush(): Promise<void> {
  if (running) return;
  running = true;
  try {
    await flushAllSaves();
    await exitProcess(0);
  } catch (error) {
    useSaveStatusStore.getState().setError(errorText(error));
  } finally {
    running = false;
  }
}

export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
