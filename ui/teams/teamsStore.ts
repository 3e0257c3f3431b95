// The team roster: members, their interactions and the BambooHR connection. Saved in teams.json
// (folder teams) with the API key apart in the protected store teams_secrets.json; written at once
// through the save queue after every change, changes being seen by identity.

import { useMemo } from 'react';
import { create } from 'zustand';
import { invoke } from '../bridge';
import { loadAppConfigText, parseStoredText, saveAppConfig, workspaceRead, workspaceWrite } from '../persistence/storeAccess';
import { registerToolStoreInitializer } from '../persistence/toolStores';
import { newId } from '../worktools/ids';
import { registerRecentActivityWatcher, useRecentActivityStore } from '../worktools/recentActivityStore';
import {
  myTeamMembers,
  normalizeMember,
  type Interaction,
  type TeamMember,
  type TeamsConfig,
  type TimeOffRecord,
} from './teamsModel';

export const TEAMS_DOC = { folder: 'teams', file: 'teams.json' } as const;
export const TEAMS_SECRETS_STORE = 'teams_secrets.json';
export const DEFAULT_TEAM_NAME = 'My Team';

export type NewMember = Omit<TeamMember, 'id'>;
export type NewInteraction = Omit<Interaction, 'id' | 'timestamp'> & { timestamp?: number };

export interface TeamsState {
  isInitialized: boolean;
  members: TeamMember[];
  interactions: Interaction[];
  config: TeamsConfig;
  /** Who is out, as the roster last loaded it; not saved. */
  timeOffData: TimeOffRecord[];

  /** Appends the member with a new id, which it returns. */
  addMember(fields: NewMember): string;
  updateMember(id: string, changes: Partial<TeamMember>): void;
  /** Removes the member; its interactions stay. */
  deleteMember(id: string): void;
  addInteraction(fields: NewInteraction): void;
  deleteInteraction(id: string): void;
  setConfig(changes: Partial<TeamsConfig>): void;
  setTimeOffData(records: TimeOffRecord[]): void;
  initialize(): Promise<void>;
}

const INITIAL_CONFIG: TeamsConfig = { teamName: DEFAULT_TEAM_NAME, bambooDomain: '', bambooApiKey: '' };

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

/**
 * The key of the protected store; null when there is none or it cannot be read (a file copied
 * from another user or machine). Such a file stays as it is until a new key is saved.
 */
async function loadSecretKey(): Promise<string | null> {
  const stored = await loadAppConfigText(TEAMS_SECRETS_STORE);
  if (stored === null) return null;
  try {
    const secrets = parseStoredText(await invoke<string>('unprotect_data', { data: stored }));
    return isObject(secrets) && typeof secrets.bambooApiKey === 'string' ? secrets.bambooApiKey : null;
  } catch {
    return null;
  }
}

function documentOf(state: Pick<TeamsState, 'members' | 'interactions' | 'config'>) {
  return {
    members: state.members,
    interactions: state.interactions,
    config: { teamName: state.config.teamName, bambooDomain: state.config.bambooDomain },
  };
}

export const useTeamsStore = create<TeamsState>()((set, get) => ({
  isInitialized: false,
  members: [],
  interactions: [],
  config: INITIAL_CONFIG,
  timeOffData: [],

  addMember(fields) {
    const id = newId();
    set((s) => ({ members: [...s.members, { ...fields, id }] }));
    return id;
  },

  updateMember(id, changes) {
    set((s) => ({ members: s.members.map((m) => (m.id === id ? { ...m, ...changes, id } : m)) }));
  },

  deleteMember(id) {
    const { members } = get();
    if (members.some((m) => m.id === id)) set({ members: members.filter((m) => m.id !== id) });
  },

  addInteraction(fields) {
    const interaction: Interaction = { ...fields, id: newId(), timestamp: fields.timestamp ?? Date.now() };
    set((s) => ({ interactions: [interaction, ...s.interactions] }));
  },

  deleteInteraction(id) {
    const { interactions } = get();
    if (interactions.some((i) => i.id === id)) set({ interactions: interactions.filter((i) => i.id !== id) });
  },

  setConfig(changes) {
    set((s) => ({ config: { ...s.config, ...changes } }));
  },

  setTimeOffData(records) {
    set({ timeOffData: records });
  },

  async initialize() {
    set({ isInitialized: false });
    const stored = await workspaceRead(TEAMS_DOC.folder, TEAMS_DOC.file);
    const secretKey = await loadSecretKey();

    const next: Partial<TeamsState> = {};
    const document = isObject(stored) ? stored : null;
    const storedConfig = document && isObject(document.config) ? document.config : null;
    const storedMembers = document && Array.isArray(document.members) ? (document.members as TeamMember[]) : [];
    const storedInteractions =
      document && Array.isArray(document.interactions) ? (document.interactions as Interaction[]) : [];
    if (document) {
      next.members = storedMembers.filter(isObject).map(normalizeMember);
      next.interactions = storedInteractions;
      next.config = storedConfig ? ({ ...INITIAL_CONFIG, ...storedConfig } as TeamsConfig) : INITIAL_CONFIG;
    }
    const clearKey = storedConfig ? text(storedConfig.bambooApiKey) : undefined;
    const key = secretKey || clearKey;
    if (next.config || key) next.config = { ...(next.config ?? INITIAL_CONFIG), bambooApiKey: key ?? '' };

    if (storedConfig && 'bambooApiKey' in storedConfig) {
      try {
        // The protected store must hold the key before the clear copy goes.
        if (!secretKey && clearKey) await saveAppConfig(TEAMS_SECRETS_STORE, { bambooApiKey: clearKey }, true);
        const rewritten = {
          members: storedMembers,
          interactions: storedInteractions,
          config: { teamName: text(storedConfig.teamName) ?? DEFAULT_TEAM_NAME, bambooDomain: text(storedConfig.bambooDomain) ?? '' },
        };
        // Each save keeps the previous content as the backup: the second rewrite leaves no copy
        // of the key there.
        await workspaceWrite(TEAMS_DOC.folder, TEAMS_DOC.file, rewritten);
        await workspaceWrite(TEAMS_DOC.folder, TEAMS_DOC.file, rewritten);
      } catch {
        // The secret store could not be saved: the clear copy stays until it can be, and the
        // save queue keeps the failed save for its retry.
      }
    }
    set(next);
    set({ isInitialized: true });
  },
}));

// Writes once initialised, only between two initialised states.
useTeamsStore.subscribe((state, previous) => {
  if (!state.isInitialized || !previous.isInitialized) return;
  if (state.members !== previous.members || state.interactions !== previous.interactions || state.config !== previous.config) {
    void workspaceWrite(TEAMS_DOC.folder, TEAMS_DOC.file, documentOf(state));
  }
  if (state.config.bambooApiKey !== previous.config.bambooApiKey) {
    saveAppConfig(TEAMS_SECRETS_STORE, { bambooApiKey: state.config.bambooApiKey ?? '' }, true).catch(() => {});
  }
});

registerToolStoreInitializer('teams', () => useTeamsStore.getState().initialize());

const watchedFields = (m: TeamMember) => JSON.stringify([m.fullName, m.role, m.health, m.birthday, m.tags]);

// The recent activity records edits of members and new interactions, and forgets deleted members.
registerRecentActivityWatcher('teams', () =>
  useTeamsStore.subscribe((state, previous) => {
    if (!state.isInitialized || !previous.isInitialized) return;
    const { record, remove } = useRecentActivityStore.getState();
    if (state.members !== previous.members) {
      const before = new Map(previous.members.map((m) => [m.id, m]));
      const after = new Set(state.members.map((m) => m.id));
      for (const member of state.members) {
        const old = before.get(member.id);
        if (!old || watchedFields(old) !== watchedFields(member)) record('person', member.id, member.fullName, 'edited');
      }
      for (const member of previous.members) if (!after.has(member.id)) remove('person', member.id);
    }
    if (state.interactions !== previous.interactions) {
      const known = new Set(previous.interactions.map((i) => i.id));
      for (const interaction of state.interactions) {
        if (known.has(interaction.id)) continue;
        const member = state.members.find((m) => m.id === interaction.memberId);
        if (member) record('person', member.id, member.fullName, 'edited');
      }
    }
  }),
);

/** Whether both the BambooHR subdomain and the API key are set. */
export function isBambooConfigured(config: TeamsConfig): boolean {
  return config.bambooDomain.trim() !== '' && (config.bambooApiKey ?? '') !== '';
}

/** The members on the My Team roster (the dashboard and the projects' team picker). */
export function useMyTeam(): TeamMember[] {
  const members = useTeamsStore((s) => s.members);
  return useMemo(() => myTeamMembers(members), [members]);
}

/** The members with these ids, in the order of the ids; unknown ids are left out. */
export function membersByIds(members: readonly TeamMember[], ids: readonly string[]): TeamMember[] {
  const byId = new Map(members.map((m) => [m.id, m]));
  return ids.map((id) => byId.get(id)).filter((m): m is TeamMember => m !== undefined);
}

export function useMembersByIds(ids: readonly string[]): TeamMember[] {
  const members = useTeamsStore((s) => s.members);
  return useMemo(() => membersByIds(members, ids), [members, ids]);
}

/** Resets the store to its initial state; for tests. */
export function resetTeamsStoreForTests(): void {
  useTeamsStore.setState(useTeamsStore.getInitialState(), true);
}
