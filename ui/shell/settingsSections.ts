// The feature sections of the Settings page, each with its roster entry. A feature's section joins
// with one entry here; the Settings page shows the entries whose module is enabled.
import type { ComponentType } from 'react';
import { MediaSettings } from '../media/MediaSettings';
import type { ModuleName } from '../persistence/settingsStore';
import { WorkToolsSettings } from '../worktools/WorkToolsSettings';

export interface FeatureSettingsSection {
  id: 'modules-jellyfin' | 'modules-worktools';
  /** The roster entry's label; also the section's heading. */
  label: string;
  color: string;
  /** Shown while this module is enabled. */
  module: ModuleName;
  Content: ComponentType;
}

export const featureSettingsSections: readonly FeatureSettingsSection[] = [
  { id: 'modules-jellyfin', label: 'Media', color: '#8b5cf6', module: 'jellyfin', Content: MediaSettings },
  { id: 'modules-worktools', label: 'Tools', color: '#00a97b', module: 'worktools', Content: WorkToolsSettings },
];
