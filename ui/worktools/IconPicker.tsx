// Picks a tool's icon from the icon packs in the data folder, or from a pasted address or path.

import { Image as ImageIcon, Layers, TriangleAlert } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { assetUrl, invoke } from '../bridge';
import { useSettingsStore } from '../persistence/settingsStore';
import { DialogHeader } from '../shell/ModalDialog';
import { matchPackIcons, type ToolDefinition } from './tools';
import './IconPicker.css';

export const ICON_MODULE = 'worktools';

export interface IconPack {
  name: string;
  previews: string[];
}

function fileName(path: string): string {
  return path.replace(/\\/g, '/').split('/').pop() ?? path;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function IconPicker({ tool, onClose }: { tool: ToolDefinition; onClose(): void }) {
  const dataFolderPath = useSettingsStore((s) => s.dataFolderPath);
  const current = useSettingsStore((s) => s.libraryIconOverrides[tool.id] ?? '');
  const setOverride = useSettingsStore((s) => s.setLibraryIconOverride);
  const setOverrides = useSettingsStore((s) => s.setLibraryIconOverrides);

  const [packs, setPacks] = useState<IconPack[]>([]);
  const [selected, setSelected] = useState<string | null>(null);
  const [icons, setIcons] = useState<string[]>([]);
  const [listing, setListing] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [pasted, setPasted] = useState('');
  // Bumped by every scan, so that a re-scan lists the selected pack's icons again too.
  const [scan, setScan] = useState(0);
  const selectedRef = useRef<string | null>(null);
  selectedRef.current = selected;

  const listPacks = useCallback(async () => {
    setError(null);
    setScan((n) => n + 1);
    setListing((n) => n + 1);
    try {
      const found = await invoke<IconPack[]>('get_icon_packs', { module: ICON_MODULE });
      setPacks(found);
      const keep = found.some((p) => p.name === selectedRef.current);
      if (!keep) {
        const fallback = found.find((p) => p.name.toLowerCase() === 'default') ?? found[0];
        setSelected(fallback ? fallback.name : null);
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      setListing((n) => n - 1);
    }
  }, []);

  useEffect(() => {
    if (dataFolderPath) void listPacks();
  }, [dataFolderPath, listPacks]);

  useEffect(() => {
    if (selected === null) {
      setIcons([]);
      return;
    }
    let live = true;
    setError(null);
    setListing((n) => n + 1);
    invoke<string[]>('get_icons_in_pack', { pack: selected, module: ICON_MODULE })
      .then((found) => live && setIcons(found))
      .catch((e) => live && setError(errorText(e)))
      .finally(() => setListing((n) => n - 1));
    return () => {
      live = false;
    };
  }, [selected, scan]);

  const choose = (value: string) => {
    setOverride(tool.id, value);
    onClose();
  };

  const applyToAll = async () => {
    if (selected === null) return;
    setNotice(null);
    try {
      const all = await invoke<string[]>('get_icons_in_pack', { pack: selected, module: ICON_MODULE });
      const matches = matchPackIcons(all);
      if (Object.keys(matches).length === 0) {
        setNotice(
          'No matching icons found in this pack. Filenames should match tool names (for example: notes.png, todo.png).',
        );
        return;
      }
      setOverrides(matches);
      onClose();
    } catch (e) {
      console.error('Apply Pack to All', e);
    }
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onClose]);

  const trimmed = pasted.trim();

  let grid;
  if (error !== null) {
    grid = (
      <div className="icon-picker-error" role="alert">
        <TriangleAlert size={28} aria-hidden />
        <div className="icon-picker-error-title">Access Restricted / Error</div>
        <div className="icon-picker-error-text">{error}</div>
        <button type="button" className="oxle-button" onClick={() => void listPacks()}>
          Click to Re-scan Folder
        </button>
      </div>
    );
  } else if (listing > 0) {
    grid = <div className="icon-picker-status">Searching folders...</div>;
  } else if (selected !== null && icons.length === 0) {
    grid = (
      <div className="icon-picker-status">
        <div>This pack is empty for {ICON_MODULE}</div>
        <div className="icon-picker-hint">
          Expected Folder: oxle/icons/{selected || '?'}/{ICON_MODULE}
        </div>
      </div>
    );
  } else {
    grid = (
      <div className="icon-picker-grid">
        {icons.map((path) => (
          <button
            key={path}
            type="button"
            className={path === current ? 'icon-picker-icon selected' : 'icon-picker-icon'}
            aria-pressed={path === current}
            title={fileName(path)}
            onClick={() => choose(path)}
          >
            <img src={assetUrl(path)} alt={fileName(path)} draggable={false} />
          </button>
        ))}
      </div>
    );
  }

  return (
    <div className="oxle-overlay icon-picker-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="oxle-dialog icon-picker" role="dialog" aria-modal="true" aria-label="Change Icon">
        <DialogHeader className="icon-picker-header" closeClassName="icon-picker-close" onClose={onClose}>
          <div>
            <h2>Change Icon</h2>
            <div className="icon-picker-subtitle">Picking for {tool.name}</div>
          </div>
        </DialogHeader>

        <div className="icon-picker-packs">
          {packs.map((pack) => (
            <button
              key={pack.name}
              type="button"
              className={pack.name === selected ? 'icon-picker-pack selected' : 'icon-picker-pack'}
              aria-pressed={pack.name === selected}
              onClick={() => setSelected(pack.name)}
            >
              <span className="icon-picker-previews">
                {pack.previews.length > 0 ? (
                  pack.previews.map((p) => <img key={p} src={assetUrl(p)} alt="" width={18} height={18} draggable={false} />)
                ) : (
                  <ImageIcon size={18} className="icon-picker-no-preview" aria-hidden />
                )}
              </span>
              <span>{pack.name}</span>
            </button>
          ))}
          {packs.length === 0 && error === null && listing === 0 && (
            <div className="icon-picker-status inline">No icon packs found</div>
          )}
        </div>

        <div className="icon-picker-body">{grid}</div>

        {notice !== null && <div className="icon-picker-notice">{notice}</div>}

        <footer className="icon-picker-footer">
          <button
            type="button"
            className="oxle-button"
            title="Apply this entire pack to all tools in this module"
            disabled={selected === null}
            onClick={() => void applyToAll()}
          >
            <Layers size={16} aria-hidden />
            Apply Pack to All
          </button>
          <input
            className="oxle-control icon-picker-input"
            type="text"
            value={pasted}
            placeholder="Paste Icon URL or full local path..."
            aria-label="Icon URL or local path"
            onChange={(e) => setPasted(e.target.value)}
          />
          <button
            type="button"
            className="oxle-button oxle-button-primary"
            disabled={trimmed === ''}
            onClick={() => choose(trimmed)}
          >
            Select Custom
          </button>
        </footer>
      </div>
    </div>
  );
}
