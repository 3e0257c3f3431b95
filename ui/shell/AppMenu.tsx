import { ArrowUpCircle, Ellipsis, Monitor, Moon, Power, Settings, Sun } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { useSettingsStore } from '../persistence/settingsStore';
import { offersUpdate, useUpdateStore } from '../update/updateStore';
import { ConfirmDialog } from './ConfirmDialog';
import { exitAfterFlush } from './exit';
import { useHeaderSlots } from './headerSlots';
import './controls.css';
import './AppMenu.css';

type Theme = 'light' | 'dark' | 'system';

const THEMES: readonly { value: Theme; label: string; Icon: typeof Sun }[] = [
  { value: 'light', label: 'Light', Icon: Sun },
  { value: 'dark', label: 'Dark', Icon: Moon },
  { value: 'system', label: 'System', Icon: Monitor },
];

const FOCUSABLE = 'button:not([disabled]), summary';

function visibleFocusables(panel: HTMLElement): HTMLElement[] {
  return Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) =>
      !el.closest('[hidden]') &&
      (el.tagName === 'SUMMARY' ? !el.parentElement?.closest('details:not([open])') : !el.closest('details:not([open])')),
  );
}

export function AppMenu({ menuTitle }: { menuTitle: string }) {
  const [open, setOpen] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const slots = useHeaderSlots();
  const navigate = useNavigate();
  const theme = useSettingsStore((s) => s.theme);
  const setTheme = useSettingsStore((s) => s.setTheme);
  const confirmExit = useSettingsStore((s) => s.confirmExit);
  const updateOffered = useUpdateStore((s) => offersUpdate(s.status));

  const toolTarget = slots?.menu ?? null;

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      setOpen(false);
      buttonRef.current?.focus();
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('pointerdown', onPointerDown, true);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, [open]);

  // The page's tool actions arrive one render after the panel (through the portal), so focus
  // moves again once their target exists.
  useEffect(() => {
    const panel = panelRef.current;
    if (open && panel) visibleFocusables(panel)[0]?.focus();
  }, [open, toolTarget]);

  // Tool actions are portalled in, so their clicks bubble through the page, not through this
  // component: listen on the element itself. A plain action has done its work; toggles keep the
  // menu open.
  useEffect(() => {
    if (!toolTarget) return;
    const onClick = (event: Event) => {
      const button = (event.target as HTMLElement).closest('button');
      if (button && toolTarget.contains(button) && !button.hasAttribute('aria-pressed')) {
        setOpen(false);
        buttonRef.current?.focus();
      }
    };
    toolTarget.addEventListener('click', onClick);
    return () => toolTarget.removeEventListener('click', onClick);
  }, [toolTarget]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Tab' || !panelRef.current) return;
    const items = visibleFocusables(panelRef.current);
    if (items.length === 0) return;
    event.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const step = event.shiftKey ? -1 : 1;
    items[(at + step + items.length) % items.length].focus();
  };

  const exit = () => {
    setOpen(false);
    if (confirmExit) setConfirming(true);
    else void exitAfterFlush();
  };

  return (
    <div className="app-menu" ref={rootRef}>
      <button
        ref={buttonRef}
        type="button"
        className="oxle-icon-button app-menu-button"
        aria-label={updateOffered ? 'Oxle menu, update available' : 'Oxle menu'}
        aria-expanded={open}
        aria-haspopup="dialog"
        onClick={() => setOpen((was) => !was)}
      >
        <Ellipsis size={18} aria-hidden />
        {updateOffered && <span className="app-menu-update-dot" aria-hidden />}
      </button>
      {open && (
        <div ref={panelRef} className="oxle-flyout app-menu-panel" role="dialog" aria-label="Oxle menu" onKeyDown={onKeyDown}>
          {slots && (
            <>
              <div className="app-menu-tool" role="group" aria-label={menuTitle}>
                <div className="app-menu-label">{menuTitle}</div>
                <div className="app-menu-tool-actions" ref={slots.setMenu} />
              </div>
              <hr className="app-menu-separator" />
            </>
          )}
          <button
            type="button"
            className="app-menu-item"
            onClick={() => {
              setOpen(false);
              navigate('/settings');
            }}
          >
            <Settings size={16} aria-hidden />
            <span>Settings</span>
          </button>
          {updateOffered && (
            <button
              type="button"
              className="app-menu-item"
              onClick={() => {
                setOpen(false);
                useUpdateStore.getState().setOpen(true);
              }}
            >
              <ArrowUpCircle size={16} aria-hidden />
              <span>Oxle update available</span>
            </button>
          )}
          <hr className="app-menu-separator" />
          <div className="app-menu-label">Appearance</div>
          <div className="app-menu-themes" role="group" aria-label="Theme">
            {THEMES.map(({ value, label, Icon }) => (
              <button
                key={value}
                type="button"
                className="app-menu-theme"
                aria-pressed={theme === value}
                onClick={() => setTheme(value)}
              >
                <Icon size={16} aria-hidden />
                <span>{label}</span>
              </button>
            ))}
          </div>
          <hr className="app-menu-separator" />
          <button type="button" className="app-menu-item" onClick={exit}>
            <Power size={16} aria-hidden />
            <span>Exit Oxle</span>
          </button>
        </div>
      )}
      <ConfirmDialog
        isOpen={confirming}
        title="Exit Oxle"
        message="Are you sure you want to exit Oxle?"
        confirmText="Exit"
        cancelText="Cancel"
        type="warning"
        onConfirm={() => {
          setConfirming(false);
          void exitAfterFlush();
        }}
        onCancel={() => {
          setConfirming(false);
          buttonRef.current?.focus();
        }}
      />
    </div>
  );
}
