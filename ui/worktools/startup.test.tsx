import { render, screen, waitFor } from '@testing-library/react';
import { AppRoot } from '../shell/AppRoot';
import { setUpShellHost } from '../shell/testHost';
import { useWorkToolsStore } from './workToolsStore';

it('start-up loads the Tools store with the settings and opens the Tools module at /worktools', async () => {
  const { storage } = setUpShellHost('/');
  useWorkToolsStore.setState(useWorkToolsStore.getInitialState(), true);
  storage.documents.set('todos/todos.json', {
    content: JSON.stringify([{ id: 'a', text: 'From disk', completed: false, progress: 0, createdAt: 1, priority: 'medium' }]),
  });
  render(<AppRoot />);
  await screen.findByRole('navigation', { name: 'Tools navigation' });
  expect(window.location.pathname).toBe('/worktools');
  await waitFor(() => expect(useWorkToolsStore.getState().isInitialized).toBe(true));
  expect(useWorkToolsStore.getState().todos[0].text).toBe('From disk');
});
