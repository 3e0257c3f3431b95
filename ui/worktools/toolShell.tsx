// Pieces every tool page shares: the header slots, the create button, the getting-started card,
// the quick-entry form, the empty state and the view switch.

import { CircleHelp, X, type LucideIcon } from 'lucide-react';
import { Fragment, useEffect, useState, type ButtonHTMLAttributes, type FormEvent, type ReactNode } from 'react';
import { Duotone } from './duotone';
import { completedToolGuidesOf, useWorkToolsStore } from './workToolsStore';
import '../shell/controls.css';
import './toolShell.css';

export { HeaderActionsPortal, HeaderLeadingPortal, ToolMenuPortal } from '../shell/headerSlots';
import { ToolMenuPortal } from '../shell/headerSlots';

export interface ToolCreateActionProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  icon: LucideIcon;
}

export function ToolCreateAction({ icon, className, type = 'button', children, ...rest }: ToolCreateActionProps) {
  return (
    <button type={type} className={className ? `oxle-control tool-create-action ${className}` : 'oxle-control tool-create-action'} {...rest}>
      <Duotone icon={icon} size={20} />
      {children}
    </button>
  );
}

export interface ToolGuideProps {
  tool: string;
  title: ReactNode;
  description: ReactNode;
  children?: ReactNode | ((dismiss: () => void) => ReactNode);
  onOpen?(): void;
  onVisibilityChange?(visible: boolean): void;
}

export function ToolGuide({ tool, title, description, children, onOpen, onVisibilityChange }: ToolGuideProps) {
  const [openedByHand, setOpenedByHand] = useState(false);
  const isInitialized = useWorkToolsStore((s) => s.isInitialized);
  const completed = useWorkToolsStore((s) => completedToolGuidesOf(s.uiPreferences).includes(tool));
  const completeToolGuide = useWorkToolsStore((s) => s.completeToolGuide);
  const visible = openedByHand || (isInitialized && !completed);

  useEffect(() => {
    onVisibilityChange?.(visible);
    // Report changes of visibility only, not new callback identities.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [visible]);

  const dismiss = () => {
    completeToolGuide(tool);
    setOpenedByHand(false);
  };

  const onMenuRow = () => {
    if (visible) dismiss();
    else {
      onOpen?.();
      setOpenedByHand(true);
    }
  };

  return (
    <>
      <ToolMenuPortal>
        <button type="button" className="tool-menu-row" aria-expanded={visible} onClick={onMenuRow}>
          <CircleHelp size={16} aria-hidden />
          <span>Help with {tool}</span>
        </button>
      </ToolMenuPortal>
      {visible && (
        <section className="tool-guide" aria-label={`${tool} getting started`}>
          <div className="tool-guide-head">
            <h2 className="tool-guide-title">{title}</h2>
            <button type="button" className="oxle-icon-button tool-guide-dismiss" aria-label="Dismiss getting started" onClick={dismiss}>
              <X size={16} aria-hidden />
            </button>
          </div>
          <div className="tool-guide-description">{description}</div>
          {children !== undefined && (
            <div className="tool-guide-actions">{typeof children === 'function' ? children(dismiss) : children}</div>
          )}
        </section>
      )}
    </>
  );
}

export interface ToolQuickEntryProps {
  children: ReactNode;
  icon: LucideIcon;
  action: ReactNode;
  disabled?: boolean;
  onSubmit(data: FormData): void;
}

export function ToolQuickEntry({ children, icon, action, disabled = false, onSubmit }: ToolQuickEntryProps) {
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!disabled) onSubmit(new FormData(event.currentTarget));
  };
  return (
    <form className="oxle-control tool-quick-entry" onSubmit={submit}>
      {children}
      <button type="submit" className="tool-primary-action" disabled={disabled}>
        <Duotone icon={icon} size={22} />
        <span>{action}</span>
      </button>
    </form>
  );
}

export interface ToolEmptyStateProps {
  icon: LucideIcon;
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
}

export function ToolEmptyState({ icon, title, description, children }: ToolEmptyStateProps) {
  return (
    <div className="tool-empty-state">
      <div className="tool-empty-tile">
        <Duotone icon={icon} size={24} />
      </div>
      <div className="tool-empty-title">{title}</div>
      {description !== undefined && <div className="tool-empty-description">{description}</div>}
      {children}
    </div>
  );
}

export interface ToolViewSwitchProps<V extends string> {
  label: string;
  options: readonly (readonly [V, string])[];
  value: V;
  onChange(value: V): void;
  trailing?: ReactNode;
}

export function ToolViewSwitch<V extends string>({ label, options, value, onChange, trailing }: ToolViewSwitchProps<V>) {
  return (
    <div className="tool-view-switch">
      <div className="tool-view-switch-group" role="group" aria-label={label}>
        {options.map(([optionValue, optionLabel], index) => (
          <Fragment key={optionValue}>
            {index > 0 && (
              <span className="tool-view-switch-mark" aria-hidden>
                |
              </span>
            )}
            <button
              type="button"
              className={optionValue === value ? 'tool-view-switch-option active' : 'tool-view-switch-option'}
              aria-pressed={optionValue === value}
              onClick={() => onChange(optionValue)}
            >
              {optionLabel}
            </button>
          </Fragment>
        ))}
      </div>
      {trailing !== undefined && <div className="tool-view-switch-trailing">{trailing}</div>}
    </div>
  );
}
