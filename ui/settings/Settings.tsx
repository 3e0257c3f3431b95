// The Settings page: a roster of sections (General, the feature panels of enabled modules, About)
// and the selected section below the heading.
import { CirclePlay, Info, LayoutGrid, Settings as Gear, type LucideIcon } from 'lucide-react';
import { useEffect, useState, type ComponentType } from 'react';
import { useLocation } from 'react-router-dom';
import { useSettingsStore, type ModuleName } from '../persistence/settingsStore';
import { HeaderSlotProvider } from '../shell/headerSlots';
import { PageHeading } from '../shell/PageHeading';
import { Roster } from '../shell/Roster';
import { featureSettingsSections } from '../shell/settingsSections';
import { Duotone } from '../worktools/duotone';
import { FluentArt } from '../worktools/toolIcons';
import { matchSearch } from '../worktools/viewQuery';
import { AboutSection } from './AboutSection';
import { GeneralSection } from './GeneralSection';
import '../worktools/WorkToolsHome.css';
import './Settings.css';

export type SettingsSectionId = 'general' | 'modules-jellyfin' | 'modules-worktools' | 'about';

interface SectionDefinition {
  id: SettingsSectionId;
  label: string;
  color: string;
  icon: LucideIcon;
  art: string;
  /** Shown in the roster only while this module is enabled; always when absent. */
  module?: ModuleName;
  Content: ComponentType;
}

function featureContent(id: SettingsSectionId): ComponentType {
  const section = featureSettingsSections.find((entry) => entry.id === id);
  return section?.Content ?? (() => null);
}

const SECTIONS: readonly SectionDefinition[] = [
  { id: 'general', label: 'General', color: '#0078d4', icon: Gear, art: 'settings-general', Content: GeneralSection },
  {
    id: 'modules-jellyfin',
    label: 'Media',
    color: '#8b5cf6',
    icon: CirclePlay,
    art: 'settings-media',
    module: 'jellyfin',
    Content: featureContent('modules-jellyfin'),
  },
  {
    id: 'modules-worktools',
    label: 'Tools',
    color: '#00a97b',
    icon: LayoutGrid,
    art: 'settings-tools',
    module: 'worktools',
    Content: featureContent('modules-worktools'),
  },
  { id: 'about', label: 'About', color: '#008db8', icon: Info, art: 'settings-about', Content: AboutSection },
];

/** The section that a location asks for: About by its path, Media by `?section=media`. */
export function sectionOfLocation(pathname: string, search: string): SettingsSectionId | null {
  if (pathname.includes('about')) return 'about';
  if (new URLSearchParams(search).get('section') === 'media') return 'modules-jellyfin';
  return null;
}

export function Settings() {
  const { pathname, search } = useLocation();
  const asked = sectionOfLocation(pathname, search);
  const enabled = useSettingsStore((s) => s.enabledModules);
  const iconTheme = useSettingsStore((s) => s.toolIconTheme);
  const [selected, setSelected] = useState<SettingsSectionId>(asked ?? 'general');
  const query = new URLSearchParams(search).get('q')?.trim() ?? '';

  // A later location that asks for About or Media selects it; other changes (the filter text
  // among them) keep the section the user chose.
  useEffect(() => {
    if (asked !== null) setSelected(asked);
  }, [asked]);

  const current = SECTIONS.find((section) => section.id === selected)!;
  const items = SECTIONS.filter((section) => !section.module || enabled.includes(section.module))
    .filter((section) => matchSearch(query, section.label))
    .map((section) => ({
      id: section.id,
      label: section.label,
      color: section.color,
      icon: iconTheme === 'windows-fluent' ? <FluentArt name={section.art} /> : <Duotone icon={section.icon} size={32} />,
      active: section.id === current.id,
      onClick: () => setSelected(section.id),
    }));

  return (
    <HeaderSlotProvider>
      <div className="worktools-home">
        <PageHeading title={current.label} />
        <div className="worktools-page settings-page">
          <current.Content />
        </div>
        <Roster title="Settings" items={items} />
      </div>
    </HeaderSlotProvider>
  );
}
