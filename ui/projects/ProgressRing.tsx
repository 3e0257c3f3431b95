// A ring whose arc is a share of 100, in a given colour, with the percentage inside.

import './ProgressRing.css';

export interface ProgressRingProps {
  progress: number;
  color: string;
  size?: number;
  /** The text inside; the rounded percentage by default. */
  label?: string;
}

export function clampProgress(progress: number): number {
  return Number.isFinite(progress) ? Math.max(0, Math.min(100, progress)) : 0;
}

export function ProgressRing({ progress, color, size = 40, label }: ProgressRingProps) {
  const stroke = Math.max(3, Math.round(size / 10));
  const radius = (size - stroke) / 2;
  const circumference = 2 * Math.PI * radius;
  const share = clampProgress(progress) / 100;
  return (
    <span className="prj-ring" style={{ width: size, height: size }} aria-hidden>
      <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`}>
        <circle cx={size / 2} cy={size / 2} r={radius} fill="none" stroke="var(--win-divider)" strokeWidth={stroke} />
        <circle
          cx={size / 2}
          cy={size / 2}
          r={radius}
          fill="none"
          stroke={color}
          strokeWidth={stroke}
          strokeLinecap="round"
          strokeDasharray={`${circumference * share} ${circumference}`}
          transform={`rotate(-90 ${size / 2} ${size / 2})`}
        />
      </svg>
      <span className="prj-ring-label">{label ?? `${Math.round(clampProgress(progress))}%`}</span>
    </span>
  );
}
