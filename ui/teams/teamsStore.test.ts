import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeStorage, type FakeStorage } from '../persistence/fakeStorage';
import { flushAllSaves, resetSaveQueueForTests } from '../persistence/saveQueue';
import { installFakeHost, type FakeHost } from '../test/fakeHost';
import { teamMember as member } from '../test/records';
import { resetRecentActivityForTests, startRecentActivityWatchers, useRecentActivityStore } from '../worktools/recentActivityStore';
import { membersByIds, resetTeamsStoreForTests, useTeamsStore } from './teamsStore';

let host: FakeHost;
let storage: FakeStorage;
const store = () => useTeamsStore.getState();
const DOC = 'teams/teams.json';
const SECRETS = 'teams_secrets.json';


const seedDocument = (value: unknown) => storage.documents.set(DOC, { content: JSON.stringify(value) });
const documentOf = () => JSON.parse(storage.documents.get(DOC)!.content);
const seedSecrets = (value: unknown) => storage.stores.set(SECRETS, { text: storage.protect(JSON.stringify(value)) });
const writes = () =>
  host.calls
    .filter((c) => c.cmd === 'workspace_write' || c.cmd === 'save_app_config')
    .map((c) => (c.cmd === 'workspace_write' ? `${c.args.subPath}/${c.args.filename}` : (c.args.key as string)));

async function initialize() {
  await store().initialize();
  await flushAllSaves();
}

beforeEach(() => {
  resetSaveQueueForTests();
  resetTeamsStoreForTests();
  host = installFakeHost();
  storage = installFakeStorage(host);
});
afterEach(() => host.uninstall());

describe('loading', () => {
  it('starts empty on a first start and writes nothing', async () => {
    await initialize();
    expect(store().isInitialized).toBe(true);
    expect(store().config).toEqual({ teamName: 'My Team', bambooDomain: '', bambooApiKey: '' });
    expect(writes()).toEqual([]);
  });

  it('reads members (normalised), interactions, the config and the protected key', async () => {
    const stored = member('a', { bambooId: '7', avatarUrl: 'https://images.bamboohr.com/a.jpg' });
    const note = { id: 'i', memberId: 'a', type: 'note', content: 'x', sentiment: 'neutral', timestamp: 1 };
    seedDocument({ members: [stored], interactions: [note], config: { teamName: 'Platform', bambooDomain: 'acme' } });
    seedSecrets({ bambooApiKey: 'key-1' });
    await initialize();
    expect(store().members).toEqual([{ ...stored, avatarRemoteUrl: stored.avatarUrl, avatarSource: 'bamboo' }]);
    expect(store().interactions).toEqual([note]);
    expect(store().config).toEqual({ teamName: 'Platform', bambooDomain: 'acme', bambooApiKey: 'key-1' });
    expect(writes()).toEqual([]);
  });

  it('moves a key left in teams.json: the protected store first, then teams.json twice without it', async () => {
    const stored = { members: [member('a')], interactions: [], config: { bambooDomain: 'acme', bambooApiKey: 'clear-key' } };
    seedDocument(stored);
    await initialize();
    expect(writes()).toEqual([SECRETS, DOC, DOC]);
    expect(JSON.parse(storage.unprotected(SECRETS))).toEqual({ bambooApiKey: 'clear-key' });
    expect(documentOf()).toEqual({ members: stored.members, interactions: [], config: { teamName: 'My Team', bambooDomain: 'acme' } });
    expect(store().config.bambooApiKey).toBe('clear-key');
  });

  it('keeps the protected key over a clear one, which is still removed', async () => {
    seedDocument({ members: [], interactions: [], config: { teamName: 'T', bambooDomain: 'acme', bambooApiKey: 'old' } });
    seedSecrets({ bambooApiKey: 'current' });
    await initialize();
    expect(writes()).toEqual([DOC, DOC]);
    expect(store().config.bambooApiKey).toBe('current');
    expect(documentOf().config).toEqual({ teamName: 'T', bambooDomain: 'acme' });
  });

  it('leaves the clear key in place when the protected store cannot be saved', async () => {
    seedDocument({ members: [], interactions: [], config: { teamName: 'T', bambooDomain: 'acme', bambooApiKey: 'clear-key' } });
    host.fail('save_app_config', 'Disk full');
    await store().initialize();
    expect(store().isInitialized).toBe(true);
    expect(writes()).toEqual([SECRETS]);
    expect(documentOf().config.bambooApiKey).toBe('clear-key');
  });

  it('treats a protected store it cannot decrypt as no key and keeps it until a new key is saved', async () => {
    storage.stores.set(SECRETS, { text: 'from-another-machine' });
    seedDocument({ members: [member('a')], interactions: [], config: { teamName: 'T', bambooDomain: 'acme' } });
    await initialize();
    expect(store().isInitialized).toBe(true);
    expect(store().config.bambooApiKey).toBe('');
    store().updateMember('a', { role: 'Lead' });
    store().setConfig({ bambooDomain: 'acme' });
    await flushAllSaves();
    expect(storage.stores.get(SECRETS)!.text).toBe('from-another-machine');
    store().setConfig({ bambooApiKey: 'new-key' });
    await flushAllSaves();
    expect(JSON.parse(storage.unprotected(SECRETS))).toEqual({ bambooApiKey: 'new-key' });
  });
});

describe('saving and actions', () => {
  beforeEach(async () => {
    seedDocument({ members: [member('a')], interactions: [], config: { teamName: 'T', bambooDomain: 'acme' } });
    await initialize();
    host.calls.length = 0;
  });

  it('writes teams.json on every change and never the key there; the key goes protected', async () => {
    const id = store().addMember({ fullName: 'New', role: '', tags: ['Watchlist'], health: 'gray' });
    store().setConfig({ bambooApiKey: 'secret-key' });
    await flushAllSaves();
    // Different keys are saved side by side, in no fixed order.
    expect(writes().sort()).toEqual([DOC, DOC, SECRETS]);
    expect(store().members.map((m) => m.id)).toEqual(['a', id]);
    const saved = storage.documents.get(DOC)!.content;
    expect(saved).not.toContain('secret-key');
    expect(JSON.parse(saved).config).toEqual({ teamName: 'T', bambooDomain: 'acme' });
    expect(storage.stores.get(SECRETS)!.text).not.toContain('secret-key');
    expect(JSON.parse(storage.unprotected(SECRETS))).toEqual({ bambooApiKey: 'secret-key' });
  });

  it('keeps interactions of a deleted member and puts new ones first', async () => {
    store().addInteraction({ memberId: 'a', type: 'note', content: 'first', sentiment: 'neutral', timestamp: 5 });
    store().addInteraction({ memberId: 'a', type: '1:1', content: 'second', sentiment: 'positive' });
    store().deleteMember('a');
    await flushAllSaves();
    const saved = documentOf();
    expect(saved.members).toEqual([]);
    expect(saved.interactions.map((i: { content: string }) => i.content)).toEqual(['second', 'first']);
    expect(saved.interactions[1].timestamp).toBe(5);
    expect(typeof saved.interactions[0].timestamp).toBe('number');
  });

  it('gives the projects page members by id, in the order asked', () => {
    store().addMember({ fullName: 'B', role: '', tags: [], health: 'green' });
    const [a, b] = store().members;
    expect(membersByIds(store().members, [b.id, 'gone', a.id]).map((m) => m.fullName)).toEqual(['B', 'Person a']);
  });

  it('feeds the recent activity with edited members and new interactions, and forgets deleted members', () => {
    resetRecentActivityForTests();
    useRecentActivityStore.setState({ initialized: true });
    const stop = startRecentActivityWatchers();
    try {
      store().updateMember('a', { email: 'ignored@x' });
      expect(useRecentActivityStore.getState().entries).toEqual([]);
      store().updateMember('a', { role: 'Lead' });
      store().addInteraction({ memberId: 'a', type: 'note', content: 'x', sentiment: 'neutral' });
      store().addInteraction({ memberId: 'nobody', type: 'note', content: 'x', sentiment: 'neutral' });
      expect(useRecentActivityStore.getState().entries.map((e) => [e.kind, e.id, e.title, e.action])).toEqual([
        ['person', 'a', 'Person a', 'edited'],
      ]);
      store().deleteMember('a');
      expect(useRecentActivityStore.getState().entries).toEqual([]);
    } finally {
      stop();
    }
  });
});
