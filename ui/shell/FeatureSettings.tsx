// Route /settings until the full Settings page exists: the registered feature sections with their
// roster, opened on the Media section by `?section=media` as the Media pages link it.
import { CirclePlay, LayoutGrid } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { HeaderSlotProvider } from './headerSlots';
import { PageHeading } from './PageHeading';
import { Roster } from './Roster';
import { featureSettingsSections, type FeatureSettingsSection } from './settingsSections';
import '../worktools/WorkToolsHome.css';
import './FeatureSettings.css';

const ICON = { size: 30, strokeWidth: 1.6, 'aria-hidden': true } as const;

export function FeatureSettings() {
  const [params] = useSearchParams();
  const wantsMedia = params.get('section') === 'media';
  const enabled = useSettingsStore((s) => s.enabledModules);
  const shown = featureSettingsSections.filter((section) => enabled.includes(section.module));
  const [selected, setSelected] = useState<FeatureSettingsSection['id'] | null>(wantsMedia ? 'modules-jellyfin' : null);

  useEffect(() => {
    if (wantsMedia) setSelected('modules-jellyfin');
  }, [wantsMedia]);

  const current = featureSettingsSections.find((section) => section.id === selected) ?? shown[0] ?? null;
  const items = shown.map((section) => ({
    id: section.id,
    label: section.label,
    color: section.color,
    icon: section.module === 'jellyfin' ? <CirclePlay {...ICON} /> : <LayoutGrid {...ICON} />,
    active: section.id === current?.id,
    onClick: () => setSelected(section.id),
  }));

  return (
    <HeaderSlotProvider>
      <div className="worktools-home">
        <PageHeading title={current?.label ?? 'Settings'} />
        <div className="worktools-page feature-settings-page">{current && <current.Content />}</div>
        <Roster title="Settings" items={items} />
      </div>
    </HeaderSlotProvider>
  );
}
