// The Media section of the settings: local media, the optional server connection, the content
// switches and how video and audio play (the internal player or an approved external one).
import { useRef, useState, type ReactNode } from 'react';
import { invoke } from '../bridge';
import { useSettingsStore, type PlayerType } from '../persistence/settingsStore';
import { Field, SettingsCheck, SettingsSection, TextField } from '../shell/SettingsFields';
import { playerPresets, presetById } from './playerPresets';
import { saveConnection } from './serverConnection';
import './MediaSettings.css';

export const SERVER_URL_PLACEHOLDER = 'http://192.168.1.20:8096';

function ServerSection({ setStatus, status }: { status: string; setStatus(text: string): void }) {
  const [address, setAddress] = useState(() => useSettingsStore.getState().serverUrl);
  const [key, setKey] = useState(() => useSettingsStore.getState().accessToken);
  const [busy, setBusy] = useState(false);
  const run = useRef(0);

  const save = async () => {
    const mine = ++run.current;
    setBusy(true);
    try {
      // Only the latest press reports; an earlier one still running stays silent.
      await saveConnection(address, key, (text) => mine === run.current && setStatus(text));
    } finally {
      if (mine === run.current) setBusy(false);
    }
  };

  return (
    <SettingsSection title="Optional server · Jellyfin / Emby">
      <div className="settings-grid">
        <TextField
          label="Server URL"
          hint="HTTPS works with any server. Plain HTTP is accepted only for localhost or a private LAN server."
          inputMode="url"
          spellCheck={false}
          autoComplete="off"
          placeholder={SERVER_URL_PLACEHOLDER}
          value={address}
          onChange={setAddress}
        />
        <TextField
          label="API Key"
          hint="Stored in an encrypted local file. Generate this in Jellyfin Dashboard > API Keys."
          type="password"
          spellCheck={false}
          autoComplete="off"
          placeholder="Enter your Jellyfin API Key"
          value={key}
          onChange={setKey}
        />
      </div>
      <div className="settings-actions">
        <button type="button" className="oxle-button oxle-button-primary" disabled={busy} onClick={() => void save()}>
          Save Connection
        </button>
        <span className="media-settings-status" role="status">
          {status}
        </span>
      </div>
    </SettingsSection>
  );
}

function ContentSection() {
  const s = useSettingsStore();
  const minutes = `${Math.floor(s.cacheRefreshInterval / 60)} min`;
  return (
    <SettingsSection title="Content & Features">
      <div className="media-settings-checks">
        <SettingsCheck label="Show Latest Media" checked={s.showLatest} onChange={s.setShowLatest} />
        <SettingsCheck label="Show Continue Watching" checked={s.showContinueWatching} onChange={s.setShowContinueWatching} />
        <SettingsCheck label="Show Favorites" checked={s.showFavorites} onChange={s.setShowFavorites} />
        <SettingsCheck label="Show Discover (Random)" checked={s.showDiscover} onChange={s.setShowDiscover} />
        <SettingsCheck label="Show Filename in Gallery" checked={s.showGalleryFilename} onChange={s.setShowGalleryFilename} />
      </div>
      <Field label="Data Refresh Interval (seconds)">
        {(id) => (
          <div className="media-settings-slider">
            <input
              id={id}
              type="range"
              min={60}
              max={3600}
              step={60}
              value={s.cacheRefreshInterval}
              aria-valuetext={minutes}
              onChange={(event) => s.setCacheRefreshInterval(Number(event.target.value))}
            />
            <span>{minutes}</span>
          </div>
        )}
      </Field>
    </SettingsSection>
  );
}

function ChoiceCard({ pressed, onClick, children }: { pressed: boolean; onClick(): void; children: ReactNode }) {
  return (
    <button type="button" className="media-settings-card" aria-pressed={pressed} onClick={onClick}>
      {children}
    </button>
  );
}

function PlayerChoice({ video, setStatus }: { video: boolean; setStatus(text: string): void }) {
  const s = useSettingsStore();
  const type = video ? s.videoPlayerType : s.audioPlayerType;
  const setType: (type: PlayerType) => void = video ? s.setVideoPlayerType : s.setAudioPlayerType;
  const path = video ? s.externalVideoPlayerPath : s.externalAudioPlayerPath;
  const setPath = video ? s.setExternalVideoPlayerPath : s.setExternalAudioPlayerPath;
  const preset = presetById(video, video ? s.videoPlayerPreset : s.audioPlayerPreset);
  const setPreset = video ? s.setVideoPlayerPreset : s.setAudioPlayerPreset;
  const kind = video ? 'Video' : 'Audio';
  const custom = preset.id === 'custom';

  const choose = (id: string) => {
    if (id === preset.id) return;
    setPreset(id);
    // A named preset asks for its own approval; Custom keeps whatever was approved.
    if (id !== 'custom') setPath('');
  };

  const locate = async () => {
    try {
      const chosen = await invoke<string | null>('choose_external_player', { video });
      if (chosen !== null) setPath(chosen);
    } catch (error) {
      setStatus(typeof error === 'string' ? error : error instanceof Error ? error.message : String(error));
    }
  };

  return (
    <div className="media-settings-player" role="group" aria-label={`${kind} Player`}>
      <div className="media-settings-player-title">{kind} Player</div>
      <div className="media-settings-cards">
        <ChoiceCard pressed={type === 'internal'} onClick={() => setType('internal')}>
          Internal Player
        </ChoiceCard>
        <ChoiceCard pressed={type === 'external'} onClick={() => setType('external')}>
          External Player
        </ChoiceCard>
      </div>
      {type === 'external' && (
        <>
          <div className="media-settings-caption">SELECT PRESET</div>
          <div className="media-settings-presets">
            {playerPresets(video).map((option) => (
              <ChoiceCard key={option.id} pressed={option.id === preset.id} onClick={() => choose(option.id)}>
                <span className="media-settings-tile" style={{ background: option.color }} aria-hidden>
                  {option.name[0]}
                </span>
                <span>{option.name}</span>
              </ChoiceCard>
            ))}
          </div>
          <div className="media-settings-locate">
            <input
              className="oxle-control settings-input"
              type="text"
              readOnly
              aria-label={`${kind} player program`}
              placeholder={custom ? 'Browse for executable...' : `Locate ${preset.name}...`}
              value={path}
            />
            <button type="button" className="oxle-button" onClick={() => void locate()}>
              {path ? 'Change' : 'Locate'}
            </button>
          </div>
          {!path && !custom && <div className="media-settings-approve">Locate {preset.name} to approve it.</div>}
        </>
      )}
    </div>
  );
}

/** The Media settings section. */
export function MediaSettings() {
  const [status, setStatus] = useState('');
  return (
    <div className="settings-stack media-settings">
      <SettingsSection
        title="Local Media"
        lead="Music and Videos use your user folders. Add more folders from the Media browser. Audio, video and saved playlists work without a server."
      />
      <ServerSection status={status} setStatus={setStatus} />
      <ContentSection />
      <SettingsSection title="Playback">
        <PlayerChoice video setStatus={setStatus} />
        <PlayerChoice video={false} setStatus={setStatus} />
      </SettingsSection>
    </div>
  );
}
