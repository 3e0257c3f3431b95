// Adding or editing a team member, with a search of the BambooHR directory when adding.

import { Loader2, Search, Upload } from 'lucide-react';
import { useId, useMemo, useRef, useState, type ChangeEvent, type ReactNode } from 'react';
import { ConfirmDialog } from '../shell/ConfirmDialog';
import { DialogActions, DialogHeader, ModalDialog } from '../shell/ModalDialog';
import { useWorkToolsStore } from '../worktools/workToolsStore';
import { cacheAvatar, readAvatarFile, searchDirectory } from './bamboo';
import { MemberAvatar } from './MemberAvatar';
import {
  HEALTH_COLORS,
  HEALTH_VALUES,
  MY_TEAM_TAG,
  savedTags,
  startingTags,
  type AvatarSource,
  type DirectoryEntry,
  type Health,
  type TeamMember,
} from './teamsModel';
import { useTeamsStore } from './teamsStore';

export const NO_KEY_MESSAGE = 'Configure a BambooHR API key in Settings before searching the directory.';
export const NO_DOMAIN_MESSAGE = 'Configure your BambooHR domain in Settings before searching the directory.';
export const SEARCH_FAILED_MESSAGE = 'Oxle could not search BambooHR. Verify the domain and API key, then try again.';
const TEAMS_GUIDE = 'Teams';

const HEALTH_NAMES: Record<Health, string> = { green: 'Green', yellow: 'Yellow', red: 'Red', gray: 'Gray' };

/** The directory entries whose names and job title contain the text, ignoring case. */
export function matchingEntries(entries: readonly DirectoryEntry[], text: string): DirectoryEntry[] {
  const wanted = text.toLowerCase();
  return entries.filter((e) => [e.displayName, e.lastName, e.firstName, e.jobTitle].join(' ').toLowerCase().includes(wanted));
}

function Field({ label, hint, children }: { label: string; hint?: ReactNode; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="teams-field">
      <label htmlFor={id}>{label}</label>
      {children(id)}
      {hint !== undefined && <span className="teams-hint">{hint}</span>}
    </div>
  );
}

export interface MemberDialogProps {
  /** The member to edit; a new member when absent. */
  member?: TeamMember;
  /** Opened from the watch list view: a new member starts on the watch list. */
  fromWatchlist: boolean;
  onClose(): void;
}

export function MemberDialog({ member, fromWatchlist, onClose }: MemberDialogProps) {
  const config = useTeamsStore((s) => s.config);
  const addMember = useTeamsStore((s) => s.addMember);
  const updateMember = useTeamsStore((s) => s.updateMember);
  const completeToolGuide = useWorkToolsStore((s) => s.completeToolGuide);
  const titleId = useId();
  const fileInput = useRef<HTMLInputElement>(null);
  const hasKey = config.bambooApiKey !== '';

  // Every field starts from the member (or the defaults): the dialog is mounted afresh each time.
  const [tags] = useState(() => startingTags(member?.tags, fromWatchlist));
  const [includeInMyTeam, setIncludeInMyTeam] = useState(() => tags.includes(MY_TEAM_TAG));
  const [fullName, setFullName] = useState(member?.fullName ?? '');
  const [firstName, setFirstName] = useState(member?.firstName ?? '');
  const [lastName, setLastName] = useState(member?.lastName ?? '');
  const [role, setRole] = useState(member?.role ?? '');
  const [email, setEmail] = useState(member?.email ?? '');
  const [bambooId, setBambooId] = useState(member?.bambooId ?? '');
  const [health, setHealth] = useState<Health>(member?.health ?? 'green');
  const [avatarUrl, setAvatarUrl] = useState(member?.avatarUrl ?? '');
  const [avatarRemoteUrl, setAvatarRemoteUrl] = useState(member?.avatarRemoteUrl ?? '');
  const [avatarSource, setAvatarSource] = useState<AvatarSource | undefined>(member?.avatarSource);
  const [avatarError, setAvatarError] = useState<string | null>(null);

  const [searching, setSearching] = useState(false);
  const [searchText, setSearchText] = useState('');
  const [directory, setDirectory] = useState<DirectoryEntry[]>([]);
  const [busy, setBusy] = useState(false);
  const [selecting, setSelecting] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const results = useMemo(() => matchingEntries(directory, searchText), [directory, searchText]);

  const search = async () => {
    if (busy) return;
    const { bambooApiKey: key, bambooDomain: domain } = useTeamsStore.getState().config;
    if (key === '') return setMessage(NO_KEY_MESSAGE);
    if (domain.trim() === '') return setMessage(NO_DOMAIN_MESSAGE);
    setBusy(true);
    try {
      setDirectory(await searchDirectory(domain.split('.')[0], key));
    } catch {
      setMessage(SEARCH_FAILED_MESSAGE);
    } finally {
      setBusy(false);
    }
  };

  const select = async (entry: DirectoryEntry) => {
    setSelecting(entry.id);
    setFullName(entry.displayName);
    setFirstName(entry.firstName);
    setLastName(entry.lastName);
    setRole(entry.jobTitle || 'Team Member');
    setEmail(entry.workEmail);
    setBambooId(entry.id);
    if (entry.photoUrl) {
      const picture = await cacheAvatar(entry.photoUrl, useTeamsStore.getState().config.bambooApiKey || undefined);
      setAvatarUrl(picture ?? entry.photoUrl);
      setAvatarRemoteUrl(entry.photoUrl);
      setAvatarSource('bamboo');
    }
    setSelecting(null);
    setSearching(false);
  };

  const upload = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    try {
      setAvatarUrl(await readAvatarFile(file));
      setAvatarRemoteUrl('');
      setAvatarSource('manual');
      setAvatarError(null);
    } catch (error) {
      setAvatarError(String(error));
    }
  };

  const save = () => {
    if (fullName.trim() === '') return;
    const fields = {
      fullName,
      firstName,
      lastName,
      role,
      email,
      tags: savedTags(tags, includeInMyTeam),
      bambooId: bambooId === '' ? undefined : bambooId,
      health,
      avatarUrl: avatarUrl === '' ? undefined : avatarUrl,
      avatarRemoteUrl: avatarRemoteUrl === '' ? undefined : avatarRemoteUrl,
      avatarSource,
    };
    if (member) updateMember(member.id, fields);
    else addMember(fields);
    completeToolGuide(TEAMS_GUIDE);
    onClose();
  };

  return (
    <ModalDialog
      className="oxle-dialog-stack teams-dialog"
      labelledBy={titleId}
      onClose={onClose}
      closeOnBackdrop
      onSubmit={() => {
        if (!searching) save();
      }}
      after={
        <ConfirmDialog
          isOpen={message !== null}
          title="BambooHR search"
          message={message ?? ''}
          confirmText="Close"
          cancelText=""
          onConfirm={() => setMessage(null)}
          onCancel={() => setMessage(null)}
        />
      }
    >
      <DialogHeader className="oxle-dialog-header teams-dialog-header" closeClassName="teams-icon-button" onClose={onClose}>
        <div>
          <div className="teams-dialog-caption">{member ? 'Edit Person' : 'Add Person'}</div>
          <h2 id={titleId}>{member ? member.fullName : 'New Team Member'}</h2>
        </div>
      </DialogHeader>

      {!member && (
        <button type="button" className="teams-text-button" onClick={() => setSearching((s) => !s)}>
          {searching ? 'Cancel Search' : 'Find in Bamboo'}
        </button>
      )}

      {searching ? (
        <div className="teams-search">
          <div className="teams-search-row">
            <input
              className="oxle-control teams-input"
              aria-label="Search by name"
              placeholder="Search by name..."
              autoFocus
              value={searchText}
              onChange={(e) => setSearchText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  void search();
                }
              }}
            />
            <button type="button" className="oxle-button oxle-button-primary" disabled={busy} onClick={() => void search()}>
              {busy ? <Loader2 size={16} className="teams-spin" aria-hidden /> : <Search size={16} aria-hidden />} Search
            </button>
          </div>
          {results.length > 0 ? (
            <ul className="teams-results">
              {results.map((entry) => (
                <li key={entry.id} className="teams-result">
                  <div className="teams-result-text">
                    <div className="teams-result-name">{entry.displayName}</div>
                    <div className="teams-result-title">{entry.jobTitle}</div>
                  </div>
                  <button type="button" className="oxle-button" disabled={selecting !== null} onClick={() => void select(entry)}>
                    {selecting === entry.id ? <Loader2 size={14} className="teams-spin" aria-hidden /> : null}
                    Select
                  </button>
                </li>
              ))}
            </ul>
          ) : (
            searchText !== '' && !busy && <p className="teams-muted">No results found (or press Search)</p>
          )}
        </div>
      ) : (
        <div className="teams-form">
          <Field label="Full Name">
            {(id) => (
              <input id={id} className="oxle-control teams-input" placeholder="e.g. Alex Morgan" autoFocus={!member} value={fullName} onChange={(e) => setFullName(e.target.value)} />
            )}
          </Field>
          <Field label="Role / Position">
            {(id) => (
              <input id={id} className="oxle-control teams-input" placeholder="e.g. Senior Frontend Engineer" value={role} onChange={(e) => setRole(e.target.value)} />
            )}
          </Field>
          <label className="teams-check">
            <input type="checkbox" checked={includeInMyTeam} onChange={(e) => setIncludeInMyTeam(e.target.checked)} />
            <span>
              Include in My Team
              <span className="teams-hint">Shows this member on the My Team roster and manager dashboard.</span>
            </span>
          </label>
          <div className="teams-field">
            <span>Avatar</span>
            <div className="teams-avatar-row">
              <MemberAvatar name={fullName} picture={avatarUrl} size={48} />
              <button type="button" className="oxle-button" onClick={() => fileInput.current?.click()}>
                <Upload size={16} aria-hidden /> Upload Avatar
              </button>
              <input ref={fileInput} type="file" accept="image/*" hidden aria-label="Avatar file" onChange={(e) => void upload(e)} />
            </div>
            <span className="teams-hint">
              {hasKey ? 'Manual upload overrides Bamboo when selected.' : 'Optional when BambooHR is not connected.'}
            </span>
            {avatarError && (
              <span className="teams-error" role="alert">
                {avatarError}
              </span>
            )}
          </div>
          <div className="teams-field">
            <span>Initial Status</span>
            <div className="teams-swatches" role="group" aria-label="Initial Status">
              {HEALTH_VALUES.map((value) => (
                <button
                  key={value}
                  type="button"
                  className="teams-swatch"
                  title={HEALTH_NAMES[value]}
                  aria-label={HEALTH_NAMES[value]}
                  aria-pressed={health === value}
                  style={{ background: HEALTH_COLORS[value] }}
                  onClick={() => setHealth(value)}
                />
              ))}
            </div>
          </div>
          <Field label="BambooHR Employee ID (Optional)" hint="Used to fetch vacation days and time-off requests.">
            {(id) => <input id={id} className="oxle-control teams-input" placeholder="e.g. 1045" value={bambooId} onChange={(e) => setBambooId(e.target.value)} />}
          </Field>
        </div>
      )}

      <DialogActions
        submitText={searching ? undefined : member ? 'Save Changes' : 'Add Person'}
        submitDisabled={fullName === ''}
        onCancel={onClose}
      />
    </ModalDialog>
  );
}
