import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { installFakeStorage } from './fakeStorage';
import { SaveBanner } from './SaveBanner';
import { resetSaveQueueForTests } from './saveQueue';
import { workspaceRead, workspaceWrite } from './storeAccess';

let host: FakeHost;

beforeEach(() => {
  resetSaveQueueForTests();
  host = installFakeHost();
  installFakeStorage(host);
});

afterEach(() => {
  cleanup();
  host.uninstall();
});

const notices = () => screen.queryAllByRole('alert').map((alert) => alert.textContent);

describe('SaveBanner', () => {
  it('shows nothing while every save succeeded and nothing was recovered', () => {
    render(<SaveBanner />);
    expect(notices()).toEqual([]);
  });

  it('names the failing save and clears once a retry succeeds', async () => {
    render(<SaveBanner />);
    host.failAlways('workspace_write', 'denied');
    await act(() => workspaceWrite('todos', 'todos.json', []));
    await act(() => workspaceWrite('links', 'links.json', []));
    expect(notices()).toEqual([
      'Could not save links/links.json. Your changes remain in memory. Retry before closing.Retry save',
    ]);

    host.recover('workspace_write');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Retry save' })));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(notices()).toEqual([]);
    expect(host.callsOf('workspace_write')).toHaveLength(4);
  });

  it('keeps the notice when the retry still fails', async () => {
    render(<SaveBanner />);
    host.failAlways('workspace_write', 'denied');
    await act(() => workspaceWrite('todos', 'todos.json', []));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Retry save' })));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(notices()).toEqual([
      'Could not save todos/todos.json. Your changes remain in memory. Retry before closing.Retry save',
    ]);
  });

  it('lists recovered documents beside a failure and dismisses them', async () => {
    host.on('workspace_read', () => ({ content: '[]', recovered: true }));
    render(<SaveBanner />);
    await act(async () => {
      await workspaceRead('time', 'time.json');
      await workspaceRead('todos', 'todos.json');
    });
    host.fail('workspace_write', 'denied');
    await act(() => workspaceWrite('dashboard', 'dashboard.json', {}));
    expect(notices()).toEqual([
      'Could not save dashboard/dashboard.json. Your changes remain in memory. Retry before closing.Retry save',
      'Recovered from an earlier backup: time/time.json, todos/todos.json. The latest changes may be missing. Invalid originals are preserved when repaired.Dismiss',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(notices()).toHaveLength(1);
  });
});
