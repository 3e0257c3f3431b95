// The pieces every settings section is built from: the section card, labelled fields, text and
// secret inputs, check boxes, the drop-down and the save row with its short-lived notice.

import { ChevronDown, Eye, EyeOff, Save } from 'lucide-react';
import { useCallback, useEffect, useId, useRef, useState, type InputHTMLAttributes, type ReactNode } from 'react';
import './controls.css';
import './SettingsFields.css';

/** How long "Saved securely." stays after a save. */
export const SAVED_NOTICE_MS = 2000;

interface SettingsSectionProps {
  title: string;
  /** The line under the heading. */
  lead?: ReactNode;
  /** Shown at the end of the heading's row (an add button). */
  headingAction?: ReactNode;
  className?: string;
  children?: ReactNode;
}

/** A settings card, named by its heading's text. */
export function SettingsSection({ title, lead, headingAction, className, children }: SettingsSectionProps) {
  const heading = <h3>{title}</h3>;
  return (
    <section className={className ? `settings-section ${className}` : 'settings-section'} aria-label={title}>
      {headingAction === undefined ? (
        heading
      ) : (
        <div className="settings-section-heading">
          {heading}
          {headingAction}
        </div>
      )}
      {lead !== undefined && <p className="settings-lead">{lead}</p>}
      {children}
    </section>
  );
}

/** A label above its control (which takes the given id) with an optional hint below. */
export function Field({ label, hint, children }: { label: string; hint?: ReactNode; children: (id: string) => ReactNode }) {
  const id = useId();
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      {children(id)}
      {hint !== undefined && <div className="settings-hint">{hint}</div>}
    </div>
  );
}

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'id' | 'value' | 'onChange' | 'className'>;

interface TextFieldProps extends InputProps {
  label: string;
  hint?: ReactNode;
  value: string;
  onChange(text: string): void;
}

/** A labelled one-line input; the other input attributes pass through as given. */
export function TextField({ label, hint, value, onChange, type = 'text', ...input }: TextFieldProps) {
  return (
    <Field label={label} hint={hint}>
      {(id) => (
        <input id={id} className="oxle-control settings-input" type={type} {...input} value={value} onChange={(event) => onChange(event.target.value)} />
      )}
    </Field>
  );
}

interface SecretInputProps {
  id: string;
  value: string;
  placeholder: string;
  /** What the reveal button names: "Show key" / "Hide key". */
  secretName: string;
  onChange(text: string): void;
}

/** A password input with a button that shows and hides what it holds. */
export function SecretInput({ id, value, placeholder, secretName, onChange }: SecretInputProps) {
  const [shown, setShown] = useState(false);
  return (
    <div className="settings-secret">
      <input
        id={id}
        className="oxle-control settings-input"
        type={shown ? 'text' : 'password'}
        autoComplete="off"
        spellCheck={false}
        placeholder={placeholder}
        value={value}
        onChange={(event) => onChange(event.target.value)}
      />
      <button
        type="button"
        className="settings-reveal"
        aria-label={`${shown ? 'Hide' : 'Show'} ${secretName}`}
        aria-pressed={shown}
        onClick={() => setShown((was) => !was)}
      >
        {shown ? <EyeOff size={16} aria-hidden /> : <Eye size={16} aria-hidden />}
      </button>
    </div>
  );
}

/** A check box with its label beside it. */
export function SettingsCheck({ label, checked, onChange }: { label: string; checked: boolean; onChange(on: boolean): void }) {
  return (
    <label className="settings-check">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

/** Whether the saved notice shows, and the calls that show it for a while or hide it at once. */
export function useSavedNotice(): { saved: boolean; showSaved(): void; hideSaved(): void } {
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const showSaved = useCallback(() => {
    setSaved(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setSaved(false), SAVED_NOTICE_MS);
  }, []);
  const hideSaved = useCallback(() => setSaved(false), []);
  return { saved, showSaved, hideSaved };
}

/** The primary save button of a section and, after a save, its notice. */
export function SaveRow({ label, saved, onSave }: { label: string; saved: boolean; onSave(): void }) {
  return (
    <div className="settings-actions">
      <button type="button" className="oxle-button oxle-button-primary" onClick={onSave}>
        <Save size={16} aria-hidden /> {label}
      </button>
      {saved && (
        <span className="settings-saved" role="status">
          Saved securely.
        </span>
      )}
    </div>
  );
}

export interface DropdownOption<V extends string> {
  value: V;
  label: string;
}

export interface DropdownProps<V extends string> {
  value: V;
  options: readonly DropdownOption<V>[];
  onChange(value: V): void;
  label?: string;
  className?: string;
}

/** A button showing the chosen option that opens the list of options. */
export function Dropdown<V extends string>({ value, options, onChange, label, className }: DropdownProps<V>) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const listId = useId();
  const shown = options.find((option) => option.value === value)?.label ?? value;

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress, true);
    return () => document.removeEventListener('mousedown', onPress, true);
  }, [open]);

  return (
    <div ref={rootRef} className={className ? `oxle-dropdown ${className}` : 'oxle-dropdown'}>
      <button
        type="button"
        className="oxle-control oxle-dropdown-button"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-label={label ? `${label}: ${shown}` : undefined}
        onClick={() => setOpen((was) => !was)}
        onKeyDown={(event) => event.key === 'Escape' && setOpen(false)}
      >
        <span className="oxle-dropdown-value">{shown}</span>
        <ChevronDown size={14} aria-hidden />
      </button>
      {open && (
        <ul className="oxle-flyout oxle-dropdown-list" role="listbox" id={listId} aria-label={label}>
          {options.map((option) => (
            <li key={option.value} role="presentation">
              <button
                type="button"
                role="option"
                aria-selected={option.value === value}
                className={option.value === value ? 'oxle-menu-item selected oxle-marked' : 'oxle-menu-item'}
                onClick={() => {
                  onChange(option.value);
                  setOpen(false);
                }}
              >
                {option.label}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
