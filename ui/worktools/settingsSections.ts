import type { ComponentType } from 'react';
import { NotesSettingsSection } from '../notes/NotesFields';
import { TeamsSettings } from '../teams/TeamsSettings';
import { ProjectStatusSettings } from '../projects/ProjectStatusSettings';
import { PomodoroSettings } from '../time/PomodoroSettings';

// The sections of the Tools settings panel that other tools supply. Each joins with one line
// here, for example
//   pomodoro: PomodoroSettings,
// and the panel shows the sections that exist, in its fixed order.
export interface ToolSettingsSections {
  projectStatuses?: ComponentType;
  notes?: ComponentType;
  pomodoro?: ComponentType;
  teams?: ComponentType;
}

export const toolSettingsSections: ToolSettingsSections = {
  projectStatuses: ProjectStatusSettings,
  notes: NotesSettingsSection,
  pomodoro: PomodoroSettings,
  teams: TeamsSettings,
};
