import { act, render, screen, waitFor } from '@testing-library/react';
import { enqueueSave, FLUSH_FAILED } from '../persistence/saveQueue';
import { useSaveStatusStore } from '../persistence/saveStatusStore';
import { AppRoot } from './AppRoot';
import { exitAfterFlush } from './exit';
import { CLOSE_REQUESTED, setUpShellHost } from './testHost';

function deferred() {
  let resolve!: () => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('exitAfterFlush', () => {
  it('keeps the window open and shows why when a save still fails', async () => {
    const { host } = setUpShellHost();
    await enqueueSave('todos/todos.json', () => Promise.reject('disk full')).catch(() => {});

    await exitAfterFlush();

    expect(host.callsOf('plugin:process|exit')).toHaveLength(0);
    expect(useSaveStatusStore.getState().error).toBe(FLUSH_FAILED);
  });

  it('writes the kept failed save first and then exits with code 0', async () => {
    const { host } = setUpShellHost();
    const order: string[] = [];
    host.on('plugin:process|exit', () => void order.push('exit'));
    let attempts = 0;
    const save = () => (attempts++ === 0 ? Promise.reject('locked') : Promise.resolve(void order.push('save')));
    await enqueueSave('todos/todos.json', save).catch(() => {});

    await exitAfterFlush();

    expect(order).toEqual(['save', 'exit']);
    expect(host.callsOf('plugin:process|exit').map((call) => call.args)).toEqual([{ code: 0 }]);
    expect(useSaveStatusStore.getState().error).toBeNull();
  });

  it('reports a failing exit call in the banner', async () => {
    const { host } = setUpShellHost();
    host.fail('plugin:process|exit', 'exit refused');

    await exitAfterFlush();

    expect(useSaveStatusStore.getState().error).toBe('exit refused');
    // The running mark was cleared: a later request exits.
    await exitAfterFlush();
    expect(host.callsOf('plugin:process|exit')).toHaveLength(2);
  });
});

describe('window close request', () => {
  it('is cancelled and flushes once however often it arrives during the flush', async () => {
    const { host } = setUpShellHost();
    render(<AppRoot />);
    await waitFor(() => expect(host.callsOf('plugin:event|listen').map((c) => c.args.event)).toContain(CLOSE_REQUESTED));

    const slow = deferred();
    let runs = 0;
    await act(() => enqueueSave('todos/todos.json', () => Promise.reject('disk full')).catch(() => {}));
    // From now on the kept save's retry waits for the test.
    await act(() =>
      enqueueSave('todos/todos.json', () => {
        runs += 1;
        return runs === 1 ? Promise.reject('still failing') : slow.promise;
      }).catch(() => {}),
    );

    act(() => host.emit(CLOSE_REQUESTED, null));
    act(() => host.emit(CLOSE_REQUESTED, null));
    await waitFor(() => expect(runs).toBe(2));
    act(() => host.emit(CLOSE_REQUESTED, null));
    await act(async () => slow.resolve());

    await waitFor(() => expect(host.callsOf('plugin:process|exit')).toHaveLength(1));
    expect(runs).toBe(2);
    expect(host.callsOf('plugin:window|destroy')).toHaveLength(0);
  });

  it('leaves the window open with the banner while a save keeps failing', async () => {
    const { host } = setUpShellHost();
    render(<AppRoot />);
    await waitFor(() => expect(host.callsOf('plugin:event|listen')).not.toHaveLength(0));
    await act(() => enqueueSave('todos/todos.json', () => Promise.reject('disk full')).catch(() => {}));

    act(() => host.emit(CLOSE_REQUESTED, null));

    expect(await screen.findByText(FLUSH_FAILED)).toBeTruthy();
    expect(host.callsOf('plugin:process|exit')).toHaveLength(0);
    expect(host.callsOf('plugin:window|destroy')).toHaveLength(0);
  });
});
