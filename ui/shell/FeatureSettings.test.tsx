import { fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { FeatureSettings } from './FeatureSettings';
import { setUpShellHost } from './testHost';

function open(path: string) {
  const router = createMemoryRouter([{ path: '/settings/*', element: <FeatureSettings /> }], { initialEntries: [path] });
  render(<RouterProvider router={router} />);
}

const roster = () => screen.getByRole('navigation', { name: 'Settings navigation' });

describe('settings sections', () => {
  it('opens the Media section from ?section=media and switches sections from the roster', () => {
    setUpShellHost();
    open('/settings?section=media');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Media');
    expect(screen.getByRole('button', { name: 'Save Connection' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Tools' }));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Tools');
    expect(screen.queryByRole('button', { name: 'Save Connection' })).toBeNull();
  });

  it('lists only the sections of enabled modules', () => {
    setUpShellHost();
    useSettingsStore.setState({ enabledModules: ['worktools'] });
    open('/settings');
    expect(roster().textContent).not.toContain('Media');
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Tools');
  });
});
