// A member's dossier: the profile, the interaction score, a new event and the timeline.

import {
  ArrowLeft,
  Building2,
  Cake,
  Frown,
  Mail,
  MapPin,
  Meh,
  MessageSquare,
  Plane,
  Smile,
  StickyNote,
  Target,
  Upload,
  Users,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState, type ChangeEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { HeaderLeadingPortal } from '../worktools/toolShell';
import { useRecentActivityStore } from '../worktools/recentActivityStore';
import { matchSearch, useViewQuery } from '../worktools/viewQuery';
import { readAvatarFile } from './bamboo';
import { MemberAvatar } from './MemberAvatar';
import {
  healthColor,
  interactionScore,
  scoreBarWidth,
  shortMonthDay,
  timelineDays,
  timeOffByName,
  timeOfDay,
  type InteractionType,
  type Sentiment,
  type TeamMember,
} from './teamsModel';
import { useTeamsStore } from './teamsStore';

const TYPE_LABELS: Record<InteractionType, string> = {
  note: 'Note',
  '1:1': '1:1',
  feedback: 'Feedback',
  goal: 'Goal',
  vacation: 'Vacation',
};
const TYPE_ICONS: Record<InteractionType, LucideIcon> = {
  note: StickyNote,
  '1:1': Users,
  feedback: MessageSquare,
  goal: Target,
  vacation: Plane,
};
const NEW_EVENT_TYPES: readonly InteractionType[] = ['note', '1:1', 'feedback'];
const SENTIMENTS: readonly [Sentiment, string, LucideIcon][] = [
  ['positive', 'Positive', Smile],
  ['neutral', 'Neutral', Meh],
  ['negative', 'Negative', Frown],
];

export function MemberDossier({ memberId }: { memberId: string }) {
  const navigate = useNavigate();
  const member = useTeamsStore((s) => s.members.find((m) => m.id === memberId));
  const recorded = useRef(false);

  useEffect(() => {
    if (!member || recorded.current) return;
    recorded.current = true;
    useRecentActivityStore.getState().record('person', member.id, member.fullName, 'viewed');
  }, [member]);

  return (
    <>
      <HeaderLeadingPortal>
        <button type="button" className="teams-back" onClick={() => navigate('/worktools/teams')}>
          <ArrowLeft size={16} aria-hidden /> Back to team
        </button>
      </HeaderLeadingPortal>
      {member && <Dossier member={member} />}
    </>
  );
}

function Dossier({ member }: { member: TeamMember }) {
  const query = useViewQuery();
  const interactions = useTeamsStore((s) => s.interactions);
  const timeOffData = useTeamsStore((s) => s.timeOffData);
  const hasKey = useTeamsStore((s) => s.config.bambooApiKey !== '');
  const updateMember = useTeamsStore((s) => s.updateMember);
  const fileInput = useRef<HTMLInputElement>(null);
  const [avatarError, setAvatarError] = useState<string | null>(null);

  const out = timeOffByName(timeOffData, member.fullName);
  const score = interactionScore(interactions, member.id);
  const own = useMemo(
    () => interactions.filter((i) => i.memberId === member.id && matchSearch(query, i.content, i.type)),
    [interactions, member.id, query],
  );
  const days = useMemo(() => timelineDays(own), [own]);

  const upload = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    try {
      const picture = await readAvatarFile(file);
      updateMember(member.id, { avatarUrl: picture, avatarRemoteUrl: undefined, avatarSource: 'manual' });
      setAvatarError(null);
    } catch (error) {
      setAvatarError(String(error));
    }
  };

  return (
    <div className="teams-dossier">
      <section className="teams-profile">
        <div className="teams-profile-head">
          <MemberAvatar name={member.fullName} picture={member.avatarUrl} size={64} />
          <div className="teams-profile-name">
            <h2>
              <span className="team-health-dot" style={{ background: healthColor(member.health) }} title={`Health: ${member.health}`} />
              {member.fullName}
            </h2>
            <div className="teams-muted">{member.jobTitle || member.role}</div>
            {!hasKey && (
              <>
                <button type="button" className="teams-text-button" onClick={() => fileInput.current?.click()}>
                  <Upload size={14} aria-hidden /> Upload Avatar
                </button>
                <input ref={fileInput} type="file" accept="image/*" hidden aria-label="Avatar file" onChange={(e) => void upload(e)} />
              </>
            )}
            {avatarError && (
              <span className="teams-error" role="alert">
                {avatarError}
              </span>
            )}
          </div>
        </div>
        <ul className="teams-profile-rows">
          {out && (
            <li className="teams-out">
              <Plane size={14} aria-hidden /> Out: {out.type} (until {shortMonthDay(out.end)})
            </li>
          )}
          <li>
            <Building2 size={14} aria-hidden /> {member.department || 'No Dept'}
          </li>
          {member.email && (
            <li>
              <Mail size={14} aria-hidden /> {member.email}
            </li>
          )}
          <li>
            <MapPin size={14} aria-hidden /> {member.location || 'Remote'}
          </li>
          <li>
            <Cake size={14} aria-hidden /> <BirthdayField member={member} />
          </li>
        </ul>
      </section>

      <section className="teams-score" title="Net score of positive vs negative interactions">
        <div className="teams-score-head">
          <span>Interaction Score</span>
          <span className={score > 0 ? 'teams-score-value positive' : score < 0 ? 'teams-score-value negative' : 'teams-score-value'}>
            {score > 0 ? `+${score}` : score}
          </span>
        </div>
        <div className="teams-score-bar">
          <div className={score < 0 ? 'teams-score-fill negative' : 'teams-score-fill'} style={{ width: `${scoreBarWidth(score)}%` }} />
        </div>
      </section>

      <EventCreator memberId={member.id} />

      <section className="teams-timeline" aria-label="Timeline">
        {days.length === 0 ? (
          <p className="teams-muted teams-timeline-empty">{query !== '' ? 'No matching events' : 'No events recorded.'}</p>
        ) : (
          days.map((day) => (
            <div key={day.label} className="teams-day">
              <h3 className="teams-day-label">{day.label}</h3>
              <ul>
                {day.entries.map((entry) => {
                  const Icon = TYPE_ICONS[entry.type] ?? StickyNote;
                  return (
                    <li key={entry.id} className={`teams-event teams-event-${entry.sentiment}`}>
                      <Icon size={16} aria-hidden />
                      <div className="teams-event-body">
                        <div className="teams-event-meta">
                          <span className="teams-event-type">{TYPE_LABELS[entry.type] ?? String(entry.type)}</span>
                          <span className="teams-muted">{timeOfDay(entry.timestamp)}</span>
                        </div>
                        <div className="teams-event-content">{entry.content}</div>
                      </div>
                    </li>
                  );
                })}
              </ul>
            </div>
          ))
        )}
      </section>
    </div>
  );
}

function BirthdayField({ member }: { member: TeamMember }) {
  const updateMember = useTeamsStore((s) => s.updateMember);
  const [editing, setEditing] = useState(false);
  const [value, setValue] = useState('');
  const done = useRef(false);

  const start = () => {
    done.current = false;
    setValue(member.birthday ?? '');
    setEditing(true);
  };
  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    if (save) updateMember(member.id, { birthday: value });
    setEditing(false);
  };

  if (editing) {
    return (
      <input
        className="oxle-control teams-input teams-birthday-input"
        aria-label="Birthday"
        placeholder="MM-DD"
        autoFocus
        value={value}
        onChange={(e) => setValue(e.target.value)}
        onBlur={() => finish(true)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') finish(true);
          else if (e.key === 'Escape') finish(false);
        }}
      />
    );
  }
  return (
    <button type="button" className="teams-link-button" onClick={start}>
      {member.birthday || 'Add Birthday...'}
    </button>
  );
}

function EventCreator({ memberId }: { memberId: string }) {
  const addInteraction = useTeamsStore((s) => s.addInteraction);
  const [text, setText] = useState('');
  const [type, setType] = useState<InteractionType>('note');
  const [sentiment, setSentiment] = useState<Sentiment>('neutral');
  const textId = useId();

  const add = () => {
    if (text.trim() === '') return;
    addInteraction({ memberId, type, content: text, sentiment, timestamp: Date.now() });
    setText('');
    setSentiment('neutral');
  };

  return (
    <section className="teams-creator">
      <label htmlFor={textId} className="teams-visually-hidden">
        New event
      </label>
      <textarea
        id={textId}
        className="oxle-control teams-input teams-creator-text"
        placeholder="What's happening?"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && e.ctrlKey) {
            e.preventDefault();
            add();
          }
        }}
      />
      <div className="teams-creator-row">
        <div className="teams-segment" role="group" aria-label="Event type">
          {NEW_EVENT_TYPES.map((value) => (
            <button key={value} type="button" aria-pressed={type === value} onClick={() => setType(value)}>
              {TYPE_LABELS[value]}
            </button>
          ))}
        </div>
        <div className="teams-segment" role="group" aria-label="Sentiment">
          {SENTIMENTS.map(([value, label, Icon]) => (
            <button
              key={value}
              type="button"
              className={`teams-sentiment-${value}`}
              title={label}
              aria-label={label}
              aria-pressed={sentiment === value}
              onClick={() => setSentiment(value)}
            >
              <Icon size={16} aria-hidden />
            </button>
          ))}
        </div>
        <button type="button" className="oxle-button oxle-button-primary" disabled={text.trim() === ''} onClick={add}>
          Add
        </button>
      </div>
    </section>
  );
}
