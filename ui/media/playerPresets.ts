// The external players the Media settings offer as preset cards. A preset only labels the choice:
// the program that runs is always the one the user approved in the file picker.

export interface PlayerPreset {
  id: string;
  name: string;
  /** Colour of the letter tile. */
  color: string;
}

export const CUSTOM_PRESET: PlayerPreset = { id: 'custom', name: 'Custom', color: '#666' };

// Common Linux players in place of players that exist only on Windows.
export const VIDEO_PLAYER_PRESETS: readonly PlayerPreset[] = [
  { id: 'vlc', name: 'VLC', color: '#f58220' },
  { id: 'mpv', name: 'MPV', color: '#333333' },
  { id: 'celluloid', name: 'Celluloid', color: '#3d8fd1' },
  CUSTOM_PRESET,
];

export const AUDIO_PLAYER_PRESETS: readonly PlayerPreset[] = [
  { id: 'vlc', name: 'VLC', color: '#f58220' },
  { id: 'audacious', name: 'Audacious', color: '#e06c2c' },
  { id: 'strawberry', name: 'Strawberry', color: '#c4262e' },
  { id: 'mpv', name: 'MPV', color: '#333333' },
  CUSTOM_PRESET,
];

export function playerPresets(video: boolean): readonly PlayerPreset[] {
  return video ? VIDEO_PLAYER_PRESETS : AUDIO_PLAYER_PRESETS;
}

/** The offered preset of this id; an id no longer offered (a Windows player) reads as Custom. */
export function presetById(video: boolean, id: string): PlayerPreset {
  return playerPresets(video).find((preset) => preset.id === id) ?? CUSTOM_PRESET;
}
