// The roster's three icon themes: the built-in duotone line icons, the Windows-style artwork of
// the interface's own assets, and custom icons (named multicolour pictures, pack images, web
// addresses and data URLs).

import {
  Aperture, AudioLines, BookOpen, BookText, Box, Camera, ChartColumn, ChartGantt, ChartPie, Clapperboard, Clock,
  Contact, Cpu, Database, Disc3, Drama, Film, Folder, Globe, Heart, History, House, Image, Images, Info, Layers,
  LayoutDashboard, Library, LifeBuoy, Link, ListChecks, ListTodo, Lock, Mic, MonitorSmartphone, Mountain, Music,
  NotebookPen, Phone, Popcorn, Projector, Rocket, ScanFace, Search, Settings, ShieldCheck, SlidersHorizontal,
  Smartphone, Speaker, SquarePen, SquarePlay, Tv, UserRound, Users, Video, Webcam, Wrench, Zap, type LucideIcon,
} from 'lucide-react';
import { useEffect, useId, useState } from 'react';
import { assetUrl, invoke } from '../bridge';
import type { ToolIconTheme } from '../persistence/settingsStore';
import { Duotone } from './duotone';
import type { ToolDefinition } from './tools';

interface Art {
  glyph: LucideIcon;
  from: string;
  to: string;
}

// Windows-style artwork: a gradient tile with a white glyph, one per tool and per Settings entry.
const FLUENT_ART: Record<string, Art> = {
  dashboard: { glyph: ChartPie, from: '#2bc4f0', to: '#0063b1' },
  notes: { glyph: NotebookPen, from: '#ffd35c', to: '#e08a00' },
  projects: { glyph: Rocket, from: '#b594ff', to: '#6b3fd4' },
  links: { glyph: Link, from: '#5eb5ff', to: '#0058b0' },
  time: { glyph: Clock, from: '#ff8aa8', to: '#c7325a' },
  teams: { glyph: Users, from: '#7cb8ff', to: '#3252c7' },
  todo: { glyph: ListChecks, from: '#ffb35c', to: '#d9600a' },
  vault: { glyph: ShieldCheck, from: '#4fe0b0', to: '#00855f' },
  'settings-general': { glyph: Settings, from: '#a8b4c4', to: '#5a6778' },
  'settings-media': { glyph: Clapperboard, from: '#ff9a7a', to: '#d0402a' },
  'settings-tools': { glyph: Wrench, from: '#6cc6ff', to: '#1a6fd0' },
  'settings-about': { glyph: Info, from: '#8fd6c8', to: '#218c7a' },
};

export function FluentArt({ name, size = 32 }: { name: string; size?: number }) {
  const art = FLUENT_ART[name] ?? FLUENT_ART.dashboard;
  return <ArtTile art={art} size={size} shape="tile" />;
}

// Named icons of the custom theme. Four keys draw another key's picture.
const NAMED_ALIASES: Record<string, string> = { cd: 'music', dvd: 'film', projects: 'flash', compass: 'people' };

const NAMED_ART: Record<string, Art> = {
  music: { glyph: Music, from: '#ff6f91', to: '#c2185b' },
  movies: { glyph: Clapperboard, from: '#ff8a65', to: '#d84315' },
  tv: { glyph: Tv, from: '#64b5f6', to: '#1565c0' },
  photos: { glyph: Images, from: '#ffd54f', to: '#f57f17' },
  folder: { glyph: Folder, from: '#ffe082', to: '#f9a825' },
  box: { glyph: Box, from: '#bcaaa4', to: '#6d4c41' },
  cam: { glyph: Camera, from: '#90a4ae', to: '#37474f' },
  'cam-modern': { glyph: Aperture, from: '#80deea', to: '#00838f' },
  camcorder: { glyph: Video, from: '#9fa8da', to: '#3949ab' },
  mic: { glyph: Mic, from: '#ef9a9a', to: '#c62828' },
  speaker: { glyph: Speaker, from: '#b0bec5', to: '#455a64' },
  actor: { glyph: Drama, from: '#ce93d8', to: '#7b1fa2' },
  people: { glyph: Users, from: '#81d4fa', to: '#0277bd' },
  contacts: { glyph: Contact, from: '#a5d6a7', to: '#2e7d32' },
  history: { glyph: History, from: '#f48fb1', to: '#ad1457' },
  timeline: { glyph: ChartGantt, from: '#80cbc4', to: '#00695c' },
  film: { glyph: Film, from: '#9e9e9e', to: '#424242' },
  reel: { glyph: Disc3, from: '#b39ddb', to: '#512da8' },
  video: { glyph: SquarePlay, from: '#ef5350', to: '#b71c1c' },
  image: { glyph: Image, from: '#4dd0e1', to: '#00838f' },
  panorama: { glyph: Mountain, from: '#aed581', to: '#558b2f' },
  library: { glyph: Library, from: '#a1887f', to: '#5d4037' },
  home: { glyph: House, from: '#4fc3f7', to: '#0288d1' },
  devices: { glyph: MonitorSmartphone, from: '#90caf9', to: '#1976d2' },
  audio: { glyph: AudioLines, from: '#f06292', to: '#880e4f' },
  video_call: { glyph: Webcam, from: '#4db6ac', to: '#00796b' },
  flash: { glyph: Zap, from: '#ffe57f', to: '#ff8f00' },
  globe: { glyph: Globe, from: '#4fc3f7', to: '#01579b' },
  lock: { glyph: Lock, from: '#69f0ae', to: '#00a152' },
  phone: { glyph: Phone, from: '#81c784', to: '#1b5e20' },
  support: { glyph: LifeBuoy, from: '#ff8a80', to: '#d50000' },
  db: { glyph: Database, from: '#7986cb', to: '#283593' },
  settings: { glyph: Settings, from: '#b0bec5', to: '#546e7a' },
  projector: { glyph: Projector, from: '#ffab91', to: '#bf360c' },
  stack: { glyph: Layers, from: '#9fa8da', to: '#303f9f' },
  reading: { glyph: BookOpen, from: '#ffcc80', to: '#e65100' },
  selfie: { glyph: ScanFace, from: '#f8bbd0', to: '#c2185b' },
  portrait: { glyph: UserRound, from: '#d1c4e9', to: '#5e35b1' },
  'cam-addon': { glyph: Webcam, from: '#b2dfdb', to: '#00897b' },
  electronics: { glyph: Cpu, from: '#80d8ff', to: '#0091ea' },
  'film-alt': { glyph: Popcorn, from: '#ff8a80', to: '#c62828' },
  kindle: { glyph: BookText, from: '#a7ffeb', to: '#00897b' },
  cell: { glyph: Smartphone, from: '#b3e5fc', to: '#0277bd' },
  config: { glyph: SlidersHorizontal, from: '#cfd8dc', to: '#607d8b' },
  heart: { glyph: Heart, from: '#ff80ab', to: '#f50057' },
  links: { glyph: Link, from: '#82b1ff', to: '#2962ff' },
  edit: { glyph: SquarePen, from: '#ffe082', to: '#ff8f00' },
  tasklist: { glyph: ListTodo, from: '#ffcc80', to: '#ef6c00' },
  dashboard: { glyph: LayoutDashboard, from: '#80d8ff', to: '#0277bd' },
  search: { glyph: Search, from: '#b388ff', to: '#6200ea' },
  stats: { glyph: ChartColumn, from: '#b9f6ca', to: '#00c853' },
};

export function isNamedIcon(key: string): boolean {
  return key in NAMED_ALIASES || key in NAMED_ART;
}

export function NamedIcon({ name, size = 32 }: { name: string; size?: number }) {
  const art = NAMED_ART[NAMED_ALIASES[name] ?? name] ?? NAMED_ART.folder;
  return <ArtTile art={art} size={size} shape="disc" label={name} />;
}

function ArtTile({ art, size, shape, label }: { art: Art; size: number; shape: 'tile' | 'disc'; label?: string }) {
  const gradient = useId();
  const Glyph = art.glyph;
  return (
    <svg width={size} height={size} viewBox="0 0 48 48" aria-hidden data-icon={label}>
      <defs>
        <linearGradient id={gradient} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor={art.from} />
          <stop offset="1" stopColor={art.to} />
        </linearGradient>
      </defs>
      {shape === 'tile' ? (
        <rect x="3" y="3" width="42" height="42" rx="11" fill={`url(#${gradient})`} />
      ) : (
        <circle cx="24" cy="24" r="21" fill={`url(#${gradient})`} />
      )}
      <path d={shape === 'tile' ? 'M14 3h20a11 11 0 0 1 11 11v6H3v-6A11 11 0 0 1 14 3z' : 'M3 24a21 21 0 0 1 42 0z'} fill="#ffffff" opacity="0.14" />
      <Glyph x={12} y={12} width={24} height={24} color="#ffffff" strokeWidth={2} />
    </svg>
  );
}

const IMAGE_ENDINGS = ['.png', '.jpg', '.jpeg', '.webp', '.svg'];

/** Whether an override names an image (an address, a data URL or an image file) rather than a named icon. */
export function isImageOverride(value: string): boolean {
  const lower = value.toLowerCase();
  return lower.startsWith('http') || lower.startsWith('data:') || IMAGE_ENDINGS.some((end) => lower.endsWith(end));
}

/** An image override; a local file is approved first. A failure shows the named icon `fallback`. */
function OverrideImage({ value, fallback, size }: { value: string; fallback: string; size: number }) {
  const direct = /^(http|data:)/i.test(value);
  const [src, setSrc] = useState<string | null>(direct ? value : null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    setFailed(false);
    if (direct) {
      setSrc(value);
      return;
    }
    setSrc(null);
    let current = true;
    invoke<string>('approve_icon_asset', { path: value })
      .then((approved) => current && setSrc(assetUrl(approved)))
      .catch(() => current && setFailed(true));
    return () => {
      current = false;
    };
  }, [value, direct]);

  if (failed) return <NamedIcon name={fallback} size={size} />;
  if (src === null) return <span style={{ display: 'inline-block', width: size, height: size }} aria-hidden />;
  return (
    <img src={src} alt="" width={size} height={size} style={{ objectFit: 'contain' }} draggable={false} onError={() => setFailed(true)} />
  );
}

/** The custom icon of an override value for a tool whose named icon key is `key`. */
export function CustomIcon({ value, iconKey, size = 32 }: { value: string | undefined; iconKey: string; size?: number }) {
  const v = value ?? '';
  if (v !== '' && isImageOverride(v)) return <OverrideImage value={v} fallback={iconKey} size={size} />;
  if (v !== '' && isNamedIcon(v)) return <NamedIcon name={v} size={size} />;
  return <NamedIcon name={iconKey} size={size} />;
}

export function ToolIcon({ tool, theme, override }: { tool: ToolDefinition; theme: ToolIconTheme; override?: string }) {
  if (theme === 'windows-fluent') return <FluentArt name={tool.id} />;
  if (theme === 'custom') return <CustomIcon value={override} iconKey={tool.iconKey} />;
  return <Duotone icon={tool.icon} size={32} />;
}
