// "Save Connection": binds the media server at an address to a user with an access key, reporting
// each step as the status line of the Media settings. Nothing is stored unless a user was bound.
import { useSettingsStore } from '../persistence/settingsStore';
import { getCurrentUser, getSystemInfo, getUsers, type ServerUser } from './mediaServerApi';

export const UNABLE_TO_CONNECT = 'Unable to connect to the server.';

const isUser = (value: unknown): value is ServerUser =>
  typeof value === 'object' &&
  value !== null &&
  typeof (value as ServerUser).Id === 'string' &&
  (value as ServerUser).Id !== '' &&
  typeof (value as ServerUser).Name === 'string';

// A failed fetch rejects with a TypeError whose text is the engine's own ("Load failed"), which
// tells the user nothing; it counts as a failure without a message.
function failureText(error: unknown): string {
  if (error instanceof TypeError) return UNABLE_TO_CONNECT;
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return message || UNABLE_TO_CONNECT;
}

/**
 * Runs the connection flow for `address` (kept as typed) and `key`; `report` receives each status.
 * Resolves with the bound user, or null when none was bound.
 */
export async function saveConnection(
  address: string,
  key: string,
  report: (status: string) => void,
): Promise<ServerUser | null> {
  if (address.trim() === '' || key.trim() === '') {
    report('Please enter URL and API Key');
    return null;
  }
  report('Verifying Key...');
  const bind = (user: ServerUser) => {
    useSettingsStore.getState().setConnection(address, key, user.Id);
    report(`Bound to: ${user.Name}`);
    return user;
  };

  // A key that belongs to a user names that user.
  try {
    const me = await getCurrentUser(address, key);
    if (isUser(me)) return bind(me);
  } catch {
    // A server-wide API key has no user of its own: look for one below.
  }

  try {
    await getSystemInfo(address, key);
    report('Key Valid. Fetching Users...');
    const answer = await getUsers(address, key);
    const users = Array.isArray(answer) ? answer.filter(isUser) : [];
    const chosen = users.find((user) => user.Policy?.IsAdministrator === true) ?? users[0];
    if (!chosen) {
      report('No users found on server.');
      return null;
    }
    return bind(chosen);
  } catch (error) {
    report(`Failed: ${failureText(error)}`);
    return null;
  }
}
