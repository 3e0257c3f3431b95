import type { MouseEvent } from 'react';
import { startWindowDrag } from '../bridge';
import { MiniPlayer } from '../player/MiniPlayer';
import { FilterForm, type VaultFilter } from './FilterForm';

const CONTROLS = 'button, input, select, textarea, a, label, [role="button"], [role="slider"]';

/** The bottom row: the window's drag region, holding the mini player and the filter form. */
export function BottomRow({ onSearchPage, vault }: { onSearchPage: boolean; vault: VaultFilter | null }) {
  const onMouseDown = (event: MouseEvent<HTMLDivElement>) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest(CONTROLS)) return;
    event.preventDefault();
    startWindowDrag().catch(() => {});
  };
  return (
    <div className="spike-bottom spike-search-row" data-drag-region onMouseDown={onMouseDown}>
      <MiniPlayer />
      <FilterForm onSearchPage={onSearchPage} vault={vault} />
    </div>
  );
}
