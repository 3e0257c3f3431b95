/** No browser context menu anywhere, and files dropped on the window are ignored. */
export function installWindowGuards(target: Window = window): void {
  for (const type of ['contextmenu', 'dragover', 'drop'] as const) {
    target.addEventListener(type, (event) => event.preventDefault());
  }
}
