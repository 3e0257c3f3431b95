// The World clock widget: the cities two at a time with their local time, and the dialog that adds
// a city from a list of representative time zones.

import { ChevronDown, ChevronLeft, ChevronRight, Plus, X } from 'lucide-react';
import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { DialogActions } from '../shell/ModalDialog';
import { newId } from '../worktools/ids';
import { MAX_CITIES, useDashboardStore } from './dashboardStore';
import { CLOCKS_PER_PAGE, offsetLabel, pageCount, pageOf, WORLD_CLOCK_ZONES, zoneDate, zoneTime, type ZoneChoice } from './clocks';
import { useNow, WidgetHeading } from './widgetParts';

export function ClockWidget() {
  const now = useNow(1000);
  const cities = useDashboardStore((s) => s.cities);
  const addCity = useDashboardStore((s) => s.addCity);
  const removeCity = useDashboardStore((s) => s.removeCity);
  const [page, setPage] = useState(0);
  const [adding, setAdding] = useState(false);
  const addButton = useRef<HTMLButtonElement>(null);
  const wasAdding = useRef(false);

  const pages = pageCount(cities.length);
  const current = Math.min(page, pages - 1);
  const shown = cities.slice(current * CLOCKS_PER_PAGE, (current + 1) * CLOCKS_PER_PAGE);
  const full = cities.length >= MAX_CITIES;

  // The focus goes back to the add button once the dialog has gone.
  useEffect(() => {
    if (wasAdding.current && !adding) addButton.current?.focus();
    wasAdding.current = adding;
  }, [adding]);

  const add = (name: string, zone: ZoneChoice) => {
    if (full) return;
    addCity({ id: newId(), name, timezone: zone.timezone });
    setPage(pageOf(cities.length));
    setAdding(false);
  };

  return (
    <div className="dash-widget dash-clock">
      <WidgetHeading
        actions={
          <button ref={addButton} type="button" className="oxle-icon-button dash-icon-button" aria-label="Add city" disabled={full} onClick={() => setAdding(true)}>
            <Plus size={16} aria-hidden />
          </button>
        }
      >
        World clock
      </WidgetHeading>
      {cities.length === 0 ? (
        <p className="dash-empty">Add a city to see its local time.</p>
      ) : (
        <div className="dash-clock-tiles">
          {shown.map((city) => (
            <div key={city.id} className="dash-clock-tile">
              <button type="button" className="oxle-icon-button dash-icon-button dash-clock-remove" aria-label={`Remove ${city.name}`} onClick={() => removeCity(city.id)}>
                <X size={12} aria-hidden />
              </button>
              <span className="dash-clock-name" title={city.name}>
                {city.name}
              </span>
              <span className="dash-clock-time">{zoneTime(city.timezone, now)}</span>
              <span className="dash-clock-date">{zoneDate(city.timezone, now)}</span>
            </div>
          ))}
        </div>
      )}
      {cities.length > CLOCKS_PER_PAGE && (
        <div className="dash-pager dash-clock-pager">
          <button type="button" className="oxle-icon-button dash-icon-button" aria-label="Previous clocks" disabled={current === 0} onClick={() => setPage(current - 1)}>
            <ChevronLeft size={14} aria-hidden />
          </button>
          <span className="dash-pager-count">
            {current + 1} / {pages}
          </span>
          <button type="button" className="oxle-icon-button dash-icon-button" aria-label="Next clocks" disabled={current >= pages - 1} onClick={() => setPage(current + 1)}>
            <ChevronRight size={14} aria-hidden />
          </button>
        </div>
      )}
      {adding && <AddClockDialog onAdd={add} onClose={() => setAdding(false)} />}
    </div>
  );
}

/** Where the zone list opens: 248 pixels above its button, never closer than 8 to the window's top. */
export const ZONE_LIST_RISE = 248;
export const ZONE_LIST_MARGIN = 8;

interface AddClockDialogProps {
  onAdd(name: string, zone: ZoneChoice): void;
  onClose(): void;
}

function enabledControls(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>('button, input')].filter((el) => !(el as HTMLButtonElement).disabled);
}

export function AddClockDialog({ onAdd, onClose }: AddClockDialogProps) {
  const titleId = useId();
  const descriptionId = useId();
  const now = useNow(60_000);
  const [name, setName] = useState('');
  const [zone, setZone] = useState<ZoneChoice | null>(null);
  const [listOpen, setListOpen] = useState(false);
  const dialogRef = useRef<HTMLDivElement>(null);
  const zoneButton = useRef<HTMLButtonElement>(null);
  const canAdd = name.trim() !== '' && zone !== null;

  const choose = (choice: ZoneChoice) => {
    setZone(choice);
    setName((typed) => (typed.trim() === '' ? choice.city : typed));
    setListOpen(false);
    zoneButton.current?.focus();
  };

  const submit = () => {
    if (canAdd) onAdd(name.trim(), zone);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.stopPropagation();
      if (listOpen) setListOpen(false);
      else onClose();
      return;
    }
    if (event.key !== 'Tab' || !dialogRef.current) return;
    const controls = enabledControls(dialogRef.current);
    if (controls.length === 0) return;
    event.preventDefault();
    const at = controls.indexOf(document.activeElement as HTMLElement);
    const step = event.shiftKey ? -1 : 1;
    controls[(at + step + controls.length) % controls.length].focus();
  };

  return createPortal(
    <div className="oxle-overlay" onPointerDown={(e) => e.target === e.currentTarget && onClose()}>
      <div
        ref={dialogRef}
        className="oxle-dialog dash-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={descriptionId}
        onKeyDown={onKeyDown}
      >
        <header className="dash-dialog-head">
          <h2 id={titleId}>Add a world clock</h2>
          <p id={descriptionId}>Choose a time zone and give your clock a city name.</p>
        </header>
        <form
          className="dash-dialog-body"
          onSubmit={(e) => {
            e.preventDefault();
            submit();
          }}
        >
          <label className="dash-field">
            <span>City name</span>
            <input className="oxle-control dash-input" placeholder="e.g. London" autoFocus autoComplete="off" value={name} onChange={(e) => setName(e.target.value)} />
          </label>
          <div className="dash-field">
            <span id={`${titleId}-zone`}>Time zone</span>
            <button
              ref={zoneButton}
              type="button"
              className="oxle-control dash-input dash-zone-button"
              aria-labelledby={`${titleId}-zone ${titleId}-zone-value`}
              aria-haspopup="listbox"
              aria-expanded={listOpen}
              onClick={() => setListOpen((o) => !o)}
            >
              <span id={`${titleId}-zone-value`}>{zone ? `${zone.city} (${offsetLabel(zone.timezone, now)})` : 'Choose a representative city'}</span>
              <ChevronDown size={14} aria-hidden />
            </button>
          </div>
          {listOpen && zoneButton.current && (
            <ZoneList anchor={zoneButton.current} now={now} selected={zone} onChoose={choose} onClose={() => setListOpen(false)} />
          )}
          <DialogActions className="oxle-dialog-footer-bar dash-dialog-foot" submitText="Add city" submitDisabled={!canAdd} onCancel={onClose} />
        </form>
      </div>
    </div>,
    document.body,
  );
}

interface ZoneListProps {
  anchor: HTMLElement;
  now: number;
  selected: ZoneChoice | null;
  onChoose(zone: ZoneChoice): void;
  onClose(): void;
}

function ZoneList({ anchor, now, selected, onChoose, onClose }: ZoneListProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState(() => placeFor(anchor));

  useLayoutEffect(() => setPlace(placeFor(anchor)), [anchor]);

  useEffect(() => {
    const onPress = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!ref.current?.contains(target) && !anchor.contains(target)) onClose();
    };
    document.addEventListener('pointerdown', onPress, true);
    window.addEventListener('resize', onClose);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('resize', onClose);
    };
  }, [anchor, onClose]);

  return (
    <div ref={ref} className="oxle-flyout dash-zone-list" role="listbox" aria-label="Representative time zone cities" style={place}>
      {WORLD_CLOCK_ZONES.map((choice) => (
        <button
          key={choice.timezone}
          type="button"
          role="option"
          aria-selected={selected?.timezone === choice.timezone}
          className="dash-zone-option"
          onClick={() => onChoose(choice)}
        >
          <span className="dash-zone-city">
            {offsetLabel(choice.timezone, now)} · {choice.city}
          </span>
          <span className="dash-zone-id">{choice.timezone.replace(/_/g, ' ')}</span>
        </button>
      ))}
    </div>
  );
}

function placeFor(anchor: HTMLElement) {
  const rect = anchor.getBoundingClientRect();
  return { top: Math.max(ZONE_LIST_MARGIN, rect.top - ZONE_LIST_RISE), left: rect.left, width: rect.width };
}
