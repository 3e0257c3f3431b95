import { act, fireEvent, render, screen } from '@testing-library/react';
import { vi } from 'vitest';
import { flushAllSaves } from '../persistence/saveQueue';
import { setUpShellHost, type ShellHost } from '../shell/testHost';
import { WorkToolsSettings } from '../worktools/WorkToolsSettings';
import { useTeamsStore } from './teamsStore';
import { subdomainInputText } from './TeamsSettings';

let shell: ShellHost;
const REFUSED = 'Enter only your BambooHR subdomain (for example: company).';

beforeEach(async () => {
  shell = setUpShellHost();
  useTeamsStore.setState(useTeamsStore.getInitialState(), true);
  shell.storage.documents.set('teams/teams.json', {
    content: JSON.stringify({ members: [], interactions: [], config: { teamName: 'My Team', bambooDomain: 'https://acme.bamboohr.com' } }),
  });
  shell.storage.stores.set('teams_secrets.json', { text: shell.storage.protect(JSON.stringify({ bambooApiKey: 'old-key' })) });
  await useTeamsStore.getState().initialize();
});
afterEach(() => vi.useRealTimers());

const config = () => useTeamsStore.getState().config;

it('is the last section of the Tools panel and starts from the stored connection', () => {
  render(<WorkToolsSettings />);
  const sections = Array.from(document.querySelectorAll('.worktools-settings > section h3')).map((h) => h.textContent);
  expect(sections[sections.length - 1]).toBe('BambooHR Integration');
  expect(screen.getByText('Connect to BambooHR to sync time-off and employee details.')).toBeTruthy();
  expect((screen.getByLabelText('Subdomain') as HTMLInputElement).value).toBe('acme');
  const key = screen.getByLabelText('API Key') as HTMLInputElement;
  expect([key.value, key.type, key.placeholder]).toEqual(['old-key', 'password', 'BambooHR API Key']);
  fireEvent.click(screen.getByRole('button', { name: 'Show key' }));
  expect(key.type).toBe('text');
  expect(subdomainInputText('acme.BambooHR.com')).toBe('acme');
});

it('saves the subdomain it takes from the input with the key, and says so for 2 seconds', async () => {
  render(<WorkToolsSettings />);
  const subdomain = screen.getByLabelText('Subdomain');
  const save = screen.getByRole('button', { name: 'Save Configuration' });
  vi.useFakeTimers();
  const typed: [string, string][] = [
    ['ACME', 'acme'],
    ['https://globex.bamboohr.com/home', 'globex'],
    ['   ', ''],
  ];
  for (const [text, saved] of typed) {
    fireEvent.change(subdomain, { target: { value: text } });
    fireEvent.click(save);
    expect(config().bambooDomain, text).toBe(saved);
  }
  fireEvent.change(screen.getByLabelText('API Key'), { target: { value: ' new key ' } });
  fireEvent.click(save);
  expect(config().bambooApiKey).toBe(' new key ');
  expect(screen.getByText('Saved securely.')).toBeTruthy();
  await act(async () => {
    await flushAllSaves();
  });
  expect(JSON.parse(shell.storage.unprotected('teams_secrets.json'))).toEqual({ bambooApiKey: ' new key ' });
  act(() => vi.advanceTimersByTime(2000));
  expect(screen.queryByText('Saved securely.')).toBeNull();
});

it('refuses anything but a subdomain and saves nothing', () => {
  render(<WorkToolsSettings />);
  for (const text of ['acme_inc', 'a'.repeat(64), 'acme.example.com']) {
    fireEvent.change(screen.getByLabelText('Subdomain'), { target: { value: text } });
    fireEvent.change(screen.getByLabelText('API Key'), { target: { value: 'other' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Configuration' }));
    expect(screen.getByRole('alert').textContent).toBe(REFUSED);
    expect(config()).toMatchObject({ bambooDomain: 'https://acme.bamboohr.com', bambooApiKey: 'old-key' });
    expect(screen.queryByText('Saved securely.')).toBeNull();
  }
});
