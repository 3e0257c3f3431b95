// Helpers for tests of the tool pages: the Tools module rendered at a path, and the view
// preferences of a start on which some tools' getting-started guides are done.
import { render } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { flushAllSaves } from '../persistence/saveQueue';
import type { FakeHost } from '../test/fakeHost';
import { WorkToolsHome } from './WorkToolsHome';
import type { UiPreferences } from './workToolsStore';

/**
 * Renders the Tools module at `path` once the saves the set-up queued are written. With `host`,
 * the calls the set-up made are forgotten first, so the test sees only what the page does.
 */
export async function openTools(path: string, host?: FakeHost) {
  await flushAllSaves();
  if (host) host.calls.length = 0;
  const router = createMemoryRouter([{ path: '/worktools/*', element: <WorkToolsHome /> }], { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  return router;
}

/** The default view preferences with these tools' guides done. */
export function guidesDone(tools: string[]): UiPreferences {
  return { notesSidebarWidth: 250, timeTrackerHiddenShortcuts: [], completedToolGuides: tools };
}
