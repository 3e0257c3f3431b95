import type { LucideIcon } from 'lucide-react';

// The tools draw their line icons as duotone: the outline plus a faint fill of the same colour.
export function Duotone({ icon: Icon, size, className }: { icon: LucideIcon; size: number; className?: string }) {
  return (
    <Icon
      size={size}
      strokeWidth={size >= 28 ? 1.6 : 1.9}
      fill="currentColor"
      fillOpacity={0.18}
      className={className}
      aria-hidden
    />
  );
}
