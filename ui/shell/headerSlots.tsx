import { createContext, useContext, useState, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

// The page heading offers three targets that the page below it fills: the leading slot, the
// actions slot and the application menu's tool section.
interface HeaderSlots {
  leading: HTMLElement | null;
  actions: HTMLElement | null;
  menu: HTMLElement | null;
  setLeading(el: HTMLElement | null): void;
  setActions(el: HTMLElement | null): void;
  setMenu(el: HTMLElement | null): void;
}

const HeaderSlotContext = createContext<HeaderSlots | null>(null);

export function HeaderSlotProvider({ children }: { children: ReactNode }) {
  const [leading, setLeading] = useState<HTMLElement | null>(null);
  const [actions, setActions] = useState<HTMLElement | null>(null);
  const [menu, setMenu] = useState<HTMLElement | null>(null);
  return (
    <HeaderSlotContext.Provider value={{ leading, actions, menu, setLeading, setActions, setMenu }}>
      {children}
    </HeaderSlotContext.Provider>
  );
}

export function useHeaderSlots(): HeaderSlots | null {
  return useContext(HeaderSlotContext);
}

export function HeaderLeadingPortal({ children }: { children: ReactNode }) {
  const target = useHeaderSlots()?.leading;
  return target ? createPortal(children, target) : null;
}

export function HeaderActionsPortal({ children, style }: { children: ReactNode; style?: CSSProperties }) {
  const target = useHeaderSlots()?.actions;
  return target
    ? createPortal(
        <div className="tool-header-actions" style={style}>
          {children}
        </div>,
        target,
      )
    : null;
}

export function ToolMenuPortal({ children }: { children: ReactNode }) {
  const target = useHeaderSlots()?.menu;
  return target ? createPortal(children, target) : null;
}
