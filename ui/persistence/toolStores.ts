// Where the Tools stores join the start-up sequence. Each store module registers its initialiser
// when it is loaded; the settings store runs every registered one at once after it has loaded
// itself, and start-up fails when any of them fails. Modules must be imported before start-up
// (the frame imports them) so that their registration has run.

export type ToolStoreInitializer = () => Promise<unknown>;

const initializers = new Map<string, ToolStoreInitializer>();

/** Registers (or replaces, when a module is loaded again) the start-up initialiser of a store. */
export function registerToolStoreInitializer(name: string, initialize: ToolStoreInitializer): void {
  initializers.set(name, initialize);
}

/** Runs every registered initialiser at the same time and waits for all of them. */
export async function initializeToolStores(): Promise<void> {
  await Promise.all([...initializers.values()].map((initialize) => initialize()));
}

/** Forgets every registration; for tests. */
export function clearToolStoreInitializersForTests(): void {
  initializers.clear();
}
