// The teams tool: the roster at /worktools/teams and a member's dossier one segment below it.

import { LayoutGrid, List, MoreHorizontal, SearchX, UserPlus, Users } from 'lucide-react';
import { useEffect, useMemo, useState, type MouseEvent } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { ConfirmDialog } from '../shell/ConfirmDialog';
import { HeaderActionsPortal, ToolCreateAction, ToolEmptyState, ToolGuide, ToolMenuPortal, ToolViewSwitch } from '../worktools/toolShell';
import { matchSearch, useViewQuery } from '../worktools/viewQuery';
import { cacheAvatar, whosOut } from './bamboo';
import { MemberAvatar } from './MemberAvatar';
import { MemberDialog } from './MemberDialog';
import { MemberDossier } from './MemberDossier';
import {
  hasTag,
  healthColor,
  isVacation,
  MY_TEAM_TAG,
  shortMonthDay,
  timeOffForMember,
  WATCHLIST_TAG,
  type TeamMember,
  type TimeOffRecord,
} from './teamsModel';
import { useTeamsStore } from './teamsStore';
import '../shell/controls.css';
import './Teams.css';

export const TEAMS_GUIDE = 'Teams';
export const TEAMS_ROUTE = '/worktools/teams';

type RosterView = 'team' | 'watchlist' | 'all';
type Layout = 'grid' | 'list';

const VIEWS = [
  ['team', 'My Team'],
  ['watchlist', 'Watchlist'],
  ['all', 'All Members'],
] as const;

/** The member id of a dossier route, or null on the roster. */
export function dossierId(pathname: string): string | null {
  const prefix = `${TEAMS_ROUTE}/`;
  if (!pathname.startsWith(prefix)) return null;
  const segment = pathname.slice(prefix.length).split('/')[0];
  if (segment === '') return null;
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

export function dossierPath(id: string): string {
  return `${TEAMS_ROUTE}/${encodeURIComponent(id)}`;
}

export function TeamsHome() {
  const { pathname } = useLocation();
  const id = dossierId(pathname);
  return id === null ? <TeamRoster /> : <MemberDossier key={id} memberId={id} />;
}

function inView(member: TeamMember, view: RosterView): boolean {
  if (view === 'team') return hasTag(member, MY_TEAM_TAG);
  if (view === 'watchlist') return hasTag(member, WATCHLIST_TAG);
  return true;
}

function emptyTitle(view: RosterView, query: string): string {
  if (query !== '') return 'No matching people in this view';
  return view === 'watchlist' ? 'Your watchlist is empty' : 'No people in this view';
}

/** Members whose BambooHR picture is still to be cached, with the address to cache. */
function picturesToRefresh(members: readonly TeamMember[]): { member: TeamMember; remote: string }[] {
  const out: { member: TeamMember; remote: string }[] = [];
  for (const member of members) {
    if (member.avatarSource !== 'bamboo') continue;
    const picture = member.avatarUrl;
    const remote = member.avatarRemoteUrl || (picture && /^http/i.test(picture) ? picture : '');
    if (!remote) continue;
    if (!picture || picture === member.avatarRemoteUrl || /^https?:\/\//i.test(picture)) out.push({ member, remote });
  }
  return out;
}

interface DialogRequest {
  member?: TeamMember;
  fromWatchlist: boolean;
}

function TeamRoster() {
  const navigate = useNavigate();
  const query = useViewQuery();
  const members = useTeamsStore((s) => s.members);
  const config = useTeamsStore((s) => s.config);
  const timeOffData = useTeamsStore((s) => s.timeOffData);
  const setTimeOffData = useTeamsStore((s) => s.setTimeOffData);
  const updateMember = useTeamsStore((s) => s.updateMember);
  const deleteMember = useTeamsStore((s) => s.deleteMember);
  const [view, setView] = useState<RosterView>('team');
  const [layout, setLayout] = useState<Layout>('grid');
  const [dialog, setDialog] = useState<DialogRequest | null>(null);
  const [removing, setRemoving] = useState<TeamMember | null>(null);
  const apiKey = config.bambooApiKey;
  const domain = config.bambooDomain;
  const hasKey = apiKey !== '';

  useEffect(() => {
    if (domain.trim() === '' || apiKey === '') return;
    let current = true;
    void whosOut(domain, apiKey).then((records) => {
      if (current) setTimeOffData(records);
    });
    return () => {
      current = false;
    };
  }, [domain, apiKey, setTimeOffData]);

  // One member after another; a newer run (members or key changed) or leaving the page drops
  // the results still to come.
  useEffect(() => {
    if (apiKey === '') return;
    const pending = picturesToRefresh(members);
    if (pending.length === 0) return;
    let current = true;
    void (async () => {
      for (const { member, remote } of pending) {
        const picture = await cacheAvatar(remote, apiKey);
        if (!current) return;
        if (picture && picture.startsWith('data:') && picture !== member.avatarUrl) {
          updateMember(member.id, { avatarUrl: picture, avatarRemoteUrl: remote, avatarSource: 'bamboo' });
        }
      }
    })();
    return () => {
      current = false;
    };
  }, [members, apiKey, updateMember]);

  const shown = useMemo(
    () =>
      members.filter(
        (m) => inView(m, view) && matchSearch(query, m.fullName, m.role, m.jobTitle, m.department, ...(Array.isArray(m.tags) ? m.tags : [])),
      ),
    [members, view, query],
  );

  const openAdd = () => setDialog({ fromWatchlist: view === 'watchlist' });

  return (
    <div className="teams-page">
      <HeaderActionsPortal>
        {hasKey && (
          <span className="teams-status">
            <span className="teams-status-dot" style={{ background: timeOffData.length > 0 ? '#00cc6a' : 'gray' }} aria-hidden />
            {timeOffData.length > 0 ? `${timeOffData.length} time-off records` : 'BambooHR configured'}
          </span>
        )}
        <ToolCreateAction icon={UserPlus} title="Add Person" onClick={openAdd}>
          Add person
        </ToolCreateAction>
      </HeaderActionsPortal>
      <ToolMenuPortal>
        <div className="teams-menu-group" role="group" aria-label="Collection view">
          <div className="teams-menu-heading">Collection view</div>
          <button type="button" className="tool-menu-row" aria-pressed={layout === 'grid'} onClick={() => setLayout('grid')}>
            <LayoutGrid size={16} aria-hidden /> Thumbnails
          </button>
          <button type="button" className="tool-menu-row" aria-pressed={layout === 'list'} onClick={() => setLayout('list')}>
            <List size={16} aria-hidden /> List
          </button>
        </div>
      </ToolMenuPortal>

      <ToolViewSwitch<RosterView> label="Team roster views" options={VIEWS} value={view} onChange={setView} />
      <ToolGuide tool={TEAMS_GUIDE} title="Keep the people context you need." description="Add someone to keep their notes and follow-ups together.">
        <button type="button" className="oxle-button oxle-button-primary" onClick={openAdd}>
          Add a person
        </button>
      </ToolGuide>

      {shown.length === 0 ? (
        <ToolEmptyState
          icon={query !== '' ? SearchX : Users}
          title={emptyTitle(view, query)}
          description={members.length > 0 ? 'Try another roster view.' : 'Add someone to start your roster.'}
        />
      ) : (
        <ul className={`teams-roster teams-roster-${layout}`}>
          {shown.map((member) => (
            <MemberCard
              key={member.id}
              member={member}
              timeOff={hasKey ? timeOffForMember(timeOffData, member) : undefined}
              onOpen={() => navigate(dossierPath(member.id))}
              onEdit={() => setDialog({ member, fromWatchlist: view === 'watchlist' })}
              onDelete={() => setRemoving(member)}
            />
          ))}
        </ul>
      )}

      {dialog && <MemberDialog member={dialog.member} fromWatchlist={dialog.fromWatchlist} onClose={() => setDialog(null)} />}
      <ConfirmDialog
        isOpen={removing !== null}
        type="error"
        title="Remove Member"
        message={`Are you sure you want to remove ${removing?.fullName ?? ''} from the team? This cannot be undone.`}
        confirmText="Remove"
        cancelText="Cancel"
        onConfirm={() => {
          if (removing) deleteMember(removing.id);
          setRemoving(null);
        }}
        onCancel={() => setRemoving(null)}
      />
    </div>
  );
}

interface MemberCardProps {
  member: TeamMember;
  timeOff?: TimeOffRecord;
  onOpen(): void;
  onEdit(): void;
  onDelete(): void;
}

function MemberCard({ member, timeOff, onOpen, onEdit, onDelete }: MemberCardProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const act = (action: () => void) => (event: MouseEvent) => {
    event.stopPropagation();
    setMenuOpen(false);
    action();
  };
  return (
    <li className="team-card" onClick={onOpen} onMouseLeave={() => setMenuOpen(false)}>
      <span className="team-health-dot" style={{ background: healthColor(member.health) }} title={`Health: ${member.health}`} />
      <div className="team-card-menu">
        <button
          type="button"
          className="oxle-icon-button team-card-menu-button"
          aria-label={`Options for ${member.fullName}`}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={(event) => {
            event.stopPropagation();
            setMenuOpen((open) => !open);
          }}
        >
          <MoreHorizontal size={16} aria-hidden />
        </button>
        {menuOpen && (
          <div className="oxle-flyout team-card-menu-list" role="menu">
            <button type="button" role="menuitem" className="oxle-menu-item" onClick={act(onEdit)}>
              Edit Member
            </button>
            <button type="button" role="menuitem" className="oxle-menu-item team-danger" onClick={act(onDelete)}>
              Delete Member
            </button>
          </div>
        )}
      </div>
      <MemberAvatar name={member.fullName} picture={member.avatarUrl} size={48} />
      <div className="team-card-text">
        <button
          type="button"
          className="team-card-name"
          onClick={(event) => {
            event.stopPropagation();
            onOpen();
          }}
        >
          {member.fullName}
        </button>
        <div className="team-card-role">{member.role}</div>
        {timeOff && (
          <span className={isVacation(timeOff.type) ? 'team-chip team-chip-vacation' : 'team-chip'}>
            {timeOff.type} until {shortMonthDay(timeOff.end)}
          </span>
        )}
      </div>
    </li>
  );
}
