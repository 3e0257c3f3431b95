import { fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { ModuleCycleButton } from './ModuleCycleButton';
import { setUpShellHost } from './testHost';

function renderAt(path: string) {
  const router = createMemoryRouter([{ path: '*', element: <ModuleCycleButton /> }], { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  return router;
}

describe('ModuleCycleButton', () => {
  beforeEach(() => void setUpShellHost());

  it('names the next module and goes there', () => {
    const router = renderAt('/search?q=x');
    const button = screen.getByRole('button', { name: 'Media. Switch to Tools' });
    expect(button.getAttribute('title')).toBe('Switch to Tools · click to cycle modules');
    expect(button.textContent).toBe('Media');

    fireEvent.click(button);
    expect(router.state.location.pathname).toBe('/worktools');
    expect(screen.getByRole('button', { name: 'Tools. Switch to Media' })).toBeTruthy();
  });

  it('reads only its text while disabled', () => {
    useSettingsStore.setState({ enabledModules: [] });
    renderAt('/worktools');
    const button = screen.getByRole('button', { name: 'Modules' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.getAttribute('title')).toBe('Modules');
  });
});
