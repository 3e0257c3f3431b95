// The team widgets: My team with its attendance bar, Who's out and the coming birthdays.

import { CalendarHeart, CircleCheck, TreePalm } from 'lucide-react';
import { countOutToday, displayablePicture, matchTimeOffMember, upcomingBirthdays, type TimeOffRecord } from '../teams/teamsModel';
import { isBambooConfigured, useMyTeam, useTeamsStore } from '../teams/teamsStore';
import { isHoliday, longMonthDay, timeOffBadge } from './teamModel';
import { Avatar, CarouselPager, useCarousel, useNow, WidgetFooter, WidgetHeading } from './widgetParts';

// Day-based widgets only need to notice that the day has changed.
const DAY_CHECK_MS = 60_000;

export function CompositionWidget() {
  const now = useNow(DAY_CHECK_MS);
  const team = useMyTeam();
  const timeOffData = useTeamsStore((s) => s.timeOffData);
  const bambooConfigured = useTeamsStore((s) => isBambooConfigured(s.config));
  const out = countOutToday(team, timeOffData, now);
  const present = team.length - out;
  const share = team.length === 0 ? 0 : (present / team.length) * 100;

  return (
    <div className="dash-widget dash-composition">
      <WidgetHeading>My team</WidgetHeading>
      <div className="dash-big-number">{team.length} Members</div>
      {bambooConfigured ? (
        <div className="dash-attendance">
          <div className="dash-bar dash-attendance-bar" aria-hidden>
            <span className="dash-bar-fill present" style={{ width: `${share}%` }} />
            <span className="dash-bar-fill absent" style={{ width: `${team.length === 0 ? 0 : 100 - share}%` }} />
          </div>
          <div className="dash-legend">
            <span className="present">{present} Not marked out</span>
            <span className="absent">{out} Time off recorded</span>
          </div>
        </div>
      ) : (
        <p className="dash-empty">People you keep in view. Attendance is not connected.</p>
      )}
      <WidgetFooter to="/worktools/teams">View team</WidgetFooter>
    </div>
  );
}

export function OutWidget() {
  const now = useNow(DAY_CHECK_MS);
  const members = useTeamsStore((s) => s.members);
  const timeOffData = useTeamsStore((s) => s.timeOffData);
  const bambooConfigured = useTeamsStore((s) => isBambooConfigured(s.config));
  const carousel = useCarousel(timeOffData.length);
  const record: TimeOffRecord | undefined = timeOffData[carousel.index];

  let body;
  if (!bambooConfigured) body = <p className="dash-empty">Availability is not connected.</p>;
  else if (!record) {
    body = (
      <p className="dash-empty dash-all-in">
        <CircleCheck size={16} aria-hidden /> No time off recorded. Attendance is not verified.
      </p>
    );
  } else {
    const member = matchTimeOffMember(record, members);
    const name = member ? member.fullName : record.name;
    body = (
      <div className="dash-card-row" key={`${carousel.index}:${record.id}`}>
        {displayablePicture(member?.avatarUrl) || !isHoliday(record) ? (
          <Avatar name={name} picture={member?.avatarUrl} size={40} />
        ) : (
          <span className="dash-avatar dash-avatar-icon" style={{ width: 40, height: 40 }} aria-hidden>
            <TreePalm size={20} />
          </span>
        )}
        <div className="dash-card-text">
          <span className="dash-card-title">{name}</span>
          <span className="dash-badge">{timeOffBadge(record, now)}</span>
        </div>
      </div>
    );
  }

  return (
    <div className="dash-widget dash-out" {...carousel.hover}>
      <WidgetHeading
        actions={
          <CarouselPager carousel={carousel} count={bambooConfigured ? timeOffData.length : 0} previousLabel="Previous time off" nextLabel="Next time off" />
        }
      >
        Who's out
      </WidgetHeading>
      <div className="dash-carousel">{body}</div>
      <WidgetFooter to="/worktools/teams">View availability</WidgetFooter>
    </div>
  );
}

export function BirthdaysWidget() {
  const now = useNow(DAY_CHECK_MS);
  const members = useTeamsStore((s) => s.members);
  const coming = upcomingBirthdays(members, now);
  const carousel = useCarousel(coming.length);
  const current = coming[carousel.index];

  return (
    <div className="dash-widget dash-birthdays" {...carousel.hover}>
      <WidgetHeading actions={<CarouselPager carousel={carousel} count={coming.length} previousLabel="Previous birthday" nextLabel="Next birthday" />}>
        Birthdays
      </WidgetHeading>
      <div className="dash-carousel">
        {current ? (
          <div className="dash-card-row" key={`${carousel.index}:${current.member.id}`}>
            <Avatar name={current.member.fullName} picture={current.member.avatarUrl} size={40} />
            <div className="dash-card-text">
              <span className="dash-card-date">
                <CalendarHeart size={14} aria-hidden /> {longMonthDay(current.date)}
              </span>
              <span className="dash-card-title">{current.member.fullName}</span>
            </div>
          </div>
        ) : (
          <p className="dash-empty">No birthdays coming up.</p>
        )}
      </div>
      <WidgetFooter to="/worktools/teams">View team</WidgetFooter>
    </div>
  );
}
