import { AppMenu } from './AppMenu';
import { useHeaderSlots } from './headerSlots';
import './PageHeading.css';

export function PageHeading({ title, menuTitle = title }: { title: string; menuTitle?: string }) {
  const slots = useHeaderSlots();
  return (
    <header className="page-heading">
      <div className="page-heading-start">
        <div className="page-heading-leading" ref={slots?.setLeading} />
        <h1 className="page-heading-title">{title}</h1>
      </div>
      <div className="page-heading-end">
        <div className="page-heading-actions" ref={slots?.setActions} />
        {/* Keyed by the title so that the menu starts closed on every page. */}
        <AppMenu key={title} menuTitle={menuTitle} />
      </div>
    </header>
  );
}
