import { useState, type CSSProperties } from 'react';
import { avatarGradient, avatarInitials, displayablePicture } from './teamsModel';
import './MemberAvatar.css';

export interface MemberAvatarProps {
  name: string;
  picture?: string | null;
  size?: number;
  className?: string;
}

/** A member's picture when it is shown and loads, else a disc with the initials of the name. */
export function MemberAvatar({ name, picture, size = 40, className }: MemberAvatarProps) {
  const shown = displayablePicture(picture);
  const [failed, setFailed] = useState<string | null>(null);
  const classes = className ? `team-avatar ${className}` : 'team-avatar';
  const box: CSSProperties = { width: size, height: size };
  if (shown && failed !== shown) {
    return <img className={classes} style={box} src={shown} alt="" onError={() => setFailed(shown)} />;
  }
  return (
    <span
      className={`${classes} team-avatar-initials`}
      style={{ ...box, background: avatarGradient(name), fontSize: Math.max(10, Math.round(size * 0.38)) }}
      aria-hidden
    >
      {avatarInitials(name)}
    </span>
  );
}
