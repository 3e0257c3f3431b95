// The links tool: a tree of saved links and folders, moved by drag and drop, with Jira Cloud
// issue details for issue addresses; links arrive by pasting, by dropping from another program
// or through the add dialog, and open in the default browser.

import {
  ChevronDown,
  ChevronRight,
  ChevronsDownUp,
  ChevronsUpDown,
  ExternalLink,
  Folder,
  FolderOpen,
  FolderPlus,
  Globe,
  Info,
  Link2,
  Plus,
  SearchX,
  Trash2,
  X,
} from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type CSSProperties, type DragEvent, type ReactElement } from 'react';
import { useSearchParams } from 'react-router-dom';
import { openExternal } from '../bridge';
import { useRecentActivityStore } from '../worktools/recentActivityStore';
import { HeaderActionsPortal, ToolCreateAction, ToolEmptyState, ToolGuide, ToolMenuPortal, ToolQuickEntry } from '../worktools/toolShell';
import { useViewQuery } from '../worktools/viewQuery';
import { useWorkToolsStore, type LinkRecord } from '../worktools/workToolsStore';
import { fetchJiraIssue, isOpenableAddress, isStale, isWebAddress, jiraIssueKey } from './jiraIssue';
import { AddLinkDialog, LinkInfoDialog, type AddMode, type AddRequest } from './LinkDialogs';
import {
  canDropInto,
  childrenOf,
  dropFolderOf,
  droppedAddress,
  expandedForItem,
  indexLinks,
  rowAccent,
  searchLinks,
  topLevel,
} from './linkTree';
import '../shell/controls.css';
import './Links.css';

const LINK_ID = 'application/link-id';

function open(address: string) {
  if (isOpenableAddress(address)) void openExternal(address.trim()).catch(() => {});
}

function carriesOutsideLink(types: readonly string[]): boolean {
  return types.includes('text/plain') || types.includes('text/uri-list');
}

export function Links() {
  const [params] = useSearchParams();
  const itemId = params.get('item');
  const query = useViewQuery();
  const links = useWorkToolsStore((s) => s.links);
  const deleteLink = useWorkToolsStore((s) => s.deleteLink);
  const moveLink = useWorkToolsStore((s) => s.moveLink);
  const updateLink = useWorkToolsStore((s) => s.updateLink);
  const record = useRecentActivityStore((s) => s.record);

  const index = useMemo(() => indexLinks(links), [links]);
  const [expanded, setExpanded] = useState<Set<string>>(() => expandedForItem(index, itemId));
  const [searchExpanded, setSearchExpanded] = useState<Map<string, Set<string>>>(new Map());
  const [selected, setSelected] = useState<string | null>(itemId);
  const [adding, setAdding] = useState<AddRequest | null>(null);
  const [infoId, setInfoId] = useState<string | null>(() => (itemId !== null && index.get(itemId)?.isFolder === false ? itemId : null));
  const [refreshing, setRefreshing] = useState(false);
  const [overlay, setOverlay] = useState(false);
  const [entry, setEntry] = useState('');
  const serial = useRef(0);
  const seenProjectFolders = useRef(new Set<string>());
  const dragDepth = useRef(0);

  // A record asked for by another tool (the dashboard, the search) while the page is open.
  const shownItem = useRef(itemId);
  useEffect(() => {
    if (itemId === shownItem.current) return;
    shownItem.current = itemId;
    if (itemId === null) return;
    setSelected(itemId);
    setExpanded((current) => new Set([...current, ...expandedForItem(index, itemId)]));
    if (index.get(itemId)?.isFolder === false) setInfoId(itemId);
  }, [itemId, index]);

  // Project folders open the first time the page sees them.
  useEffect(() => {
    const fresh = links.filter((l) => l.isFolder && l.projectId && !seenProjectFolders.current.has(l.id));
    if (fresh.length === 0) return;
    for (const l of fresh) seenProjectFolders.current.add(l.id);
    setExpanded((current) => new Set([...current, ...fresh.map((l) => l.id)]));
  }, [links]);

  const searching = query !== '';
  const search = useMemo(() => (searching ? searchLinks(links, index, query) : null), [searching, links, index, query]);
  const openFolders = searching ? (searchExpanded.get(query) ?? search!.ancestors) : expanded;
  const isShown = (l: LinkRecord) => !search || search.shown.has(l.id);
  const folders = useMemo(() => links.filter((l) => l.isFolder), [links]);
  const foldersInView = folders.filter(isShown);

  const setOpenFolders = (next: Set<string>) => {
    if (searching) setSearchExpanded((m) => new Map(m).set(query, next));
    else setExpanded(next);
  };
  const toggleFolder = (id: string) => {
    const next = new Set(openFolders);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setOpenFolders(next);
  };

  const openAdd = (mode: AddMode, options: { url?: string; parentId?: string; fetchNow?: boolean } = {}) => {
    const selectedRecord = selected !== null ? index.get(selected) : undefined;
    const parentId = 'parentId' in options ? options.parentId : selectedRecord?.isFolder ? selectedRecord.id : undefined;
    serial.current += 1;
    setAdding({ mode, url: options.url, parentId, fetchNow: options.fetchNow, serial: serial.current });
  };

  const info = infoId !== null ? index.get(infoId) : undefined;

  const refresh = async (link: LinkRecord) => {
    setRefreshing(true);
    const { jiraEmail, jiraToken } = useWorkToolsStore.getState();
    try {
      const result = await fetchJiraIssue(link.url, jiraEmail, jiraToken);
      if (result) updateLink(link.id, { description: result.summary, status: result.status, ...result.details });
    } finally {
      setRefreshing(false);
    }
  };

  const showInfo = (link: LinkRecord) => {
    setInfoId(link.id);
    record('link', link.id, link.title);
    if (jiraIssueKey(link.url) !== null && isStale(link, Date.now())) void refresh(link);
  };

  // Links dragged in from another program.
  useEffect(() => {
    const enter = (e: globalThis.DragEvent) => {
      const types = [...(e.dataTransfer?.types ?? [])];
      if (types.includes(LINK_ID) || !carriesOutsideLink(types)) return;
      dragDepth.current += 1;
      setOverlay(true);
    };
    const leave = (e: globalThis.DragEvent) => {
      const types = [...(e.dataTransfer?.types ?? [])];
      if (types.includes(LINK_ID) || !carriesOutsideLink(types)) return;
      dragDepth.current = Math.max(0, dragDepth.current - 1);
      if (dragDepth.current === 0) setOverlay(false);
    };
    const over = (e: globalThis.DragEvent) => {
      if (!e.dataTransfer || [...e.dataTransfer.types].includes(LINK_ID)) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    };
    const drop = (e: globalThis.DragEvent) => {
      dragDepth.current = 0;
      setOverlay(false);
      const data = e.dataTransfer;
      if (!data || [...data.types].includes(LINK_ID)) return;
      e.preventDefault();
      const address = droppedAddress(data.getData('text/plain'), data.getData('text/uri-list'));
      if (address.startsWith('http')) openAdd('link', { url: address, fetchNow: true });
    };
    document.addEventListener('dragenter', enter);
    document.addEventListener('dragleave', leave);
    document.addEventListener('dragover', over);
    document.addEventListener('drop', drop);
    return () => {
      document.removeEventListener('dragenter', enter);
      document.removeEventListener('dragleave', leave);
      document.removeEventListener('dragover', over);
      document.removeEventListener('drop', drop);
    };
  });

  const dropOnRow = (e: DragEvent, rowId: string) => {
    const dragged = e.dataTransfer.getData(LINK_ID);
    if (!dragged) return;
    e.preventDefault();
    e.stopPropagation();
    const folder = dropFolderOf(index, rowId);
    if (folder === undefined) moveLink(dragged, undefined);
    else if (canDropInto(index, dragged, folder)) moveLink(dragged, folder);
  };

  const renderRows = (records: LinkRecord[], depth: number, path: ReadonlySet<string>): ReactElement[] =>
    records.filter(isShown).map((l) => {
      const isOpen = l.isFolder && openFolders.has(l.id);
      const inner = new Set(path).add(l.id);
      return (
        <li key={`${l.id}-${depth}`} className="links-node">
          <LinkRow
            link={l}
            depth={depth}
            open={isOpen}
            selected={selected === l.id}
            draggable={!l.isFolder || depth > 0}
            onPress={() => {
              setSelected(l.id);
              if (l.isFolder) toggleFolder(l.id);
              else showInfo(l);
            }}
            onDoubleOpen={() => l.url && open(l.url)}
            onAddFolder={() => openAdd('folder', { parentId: l.id })}
            onAddLink={() => openAdd('link', { parentId: l.id })}
            onInfo={() => showInfo(l)}
            onOpenLink={() => open(l.url)}
            onDelete={() => deleteLink(l.id)}
            onDrop={(e) => dropOnRow(e, l.id)}
          />
          {isOpen && (
            <ul className="links-children">
              {renderRows(
                childrenOf(links, l.id).filter((c) => !inner.has(c.id)),
                depth + 1,
                inner,
              )}
            </ul>
          )}
        </li>
      );
    });

  const roots = topLevel(links, index).filter(isShown);

  return (
    <div className="links-page">
      <ToolMenuPortal>
        <button
          type="button"
          className="tool-menu-row"
          disabled={foldersInView.every((f) => openFolders.has(f.id))}
          onClick={() => setOpenFolders(new Set([...openFolders, ...foldersInView.map((f) => f.id)]))}
        >
          <ChevronsUpDown size={16} aria-hidden /> Expand all
        </button>
        <button
          type="button"
          className="tool-menu-row"
          disabled={!foldersInView.some((f) => openFolders.has(f.id))}
          onClick={() => setOpenFolders(new Set())}
        >
          <ChevronsDownUp size={16} aria-hidden /> Collapse all
        </button>
        <button type="button" className="tool-menu-row" onClick={() => openAdd('folder')}>
          <FolderPlus size={16} aria-hidden /> New folder
        </button>
      </ToolMenuPortal>
      <HeaderActionsPortal>
        <ToolCreateAction icon={Plus} title="New Link" onClick={() => openAdd('link')}>
          Add link
        </ToolCreateAction>
      </HeaderActionsPortal>
      <ToolGuide tool="Links" title="Keep useful links close to your work." description="Paste or drop a link to save it." />
      <ToolQuickEntry
        icon={Link2}
        action="Add URL"
        disabled={!isWebAddress(entry)}
        onSubmit={() => {
          openAdd('link', { url: entry.trim() });
          setEntry('');
        }}
      >
        <input
          name="url"
          aria-label="Link URL"
          placeholder="Paste a web link…"
          inputMode="url"
          autoComplete="off"
          spellCheck={false}
          value={entry}
          onChange={(e) => setEntry(e.target.value)}
        />
      </ToolQuickEntry>

      <div
        className="links-tree"
        onDragOver={(e) => {
          if ([...e.dataTransfer.types].includes(LINK_ID)) {
            e.preventDefault();
            e.dataTransfer.dropEffect = 'move';
          }
        }}
        onDrop={(e) => {
          const dragged = e.dataTransfer.getData(LINK_ID);
          if (!dragged) return;
          e.preventDefault();
          moveLink(dragged, undefined);
        }}
      >
        {roots.length === 0 ? (
          searching ? (
            <ToolEmptyState icon={SearchX} title="No matching links" />
          ) : (
            <ToolEmptyState icon={Globe} title="No saved links yet" description="Paste a URL above or drop a link here." />
          )
        ) : (
          <ul className="links-list">{renderRows(roots, 0, new Set())}</ul>
        )}
      </div>

      {overlay && (
        <div className="links-drop-overlay" onPointerDown={() => setOverlay(false)}>
          <button type="button" className="oxle-icon-button links-icon-button links-drop-close" aria-label="Close" onClick={() => setOverlay(false)}>
            <X size={18} aria-hidden />
          </button>
          <div className="links-drop-text">Drop Link Here</div>
          <div className="links-drop-hint">(Click anywhere to cancel)</div>
        </div>
      )}

      {adding && (
        <AddLinkDialog
          request={adding}
          folders={folders}
          onSaved={(parentId) => {
            if (parentId !== undefined) setExpanded((current) => new Set(current).add(parentId));
          }}
          onClose={() => setAdding(null)}
        />
      )}
      {info && (
        <LinkInfoDialog
          link={info}
          refreshing={refreshing}
          onRefresh={() => void refresh(info)}
          onOpen={open}
          onClose={() => setInfoId(null)}
        />
      )}
    </div>
  );
}

interface LinkRowProps {
  link: LinkRecord;
  depth: number;
  open: boolean;
  selected: boolean;
  draggable: boolean;
  onPress(): void;
  onDoubleOpen(): void;
  onAddFolder(): void;
  onAddLink(): void;
  onInfo(): void;
  onOpenLink(): void;
  onDelete(): void;
  onDrop(e: DragEvent): void;
}

function LinkRow(props: LinkRowProps) {
  const { link, depth, open: isOpen, selected } = props;
  const accent = rowAccent(link.status);
  const style = { paddingLeft: 8 + depth * 12, ...(accent ? { '--links-row-accent': accent } : {}) } as CSSProperties;
  const action = (label: string, icon: ReactElement, run: () => void) => (
    <button
      type="button"
      className="oxle-icon-button links-row-action"
      title={label}
      aria-label={label}
      onClick={(e) => {
        e.stopPropagation();
        run();
      }}
      onDoubleClick={(e) => e.stopPropagation()}
    >
      {icon}
    </button>
  );
  return (
    <div
      className={selected ? 'links-row selected oxle-marked' : 'links-row'}
      style={style}
      role="button"
      tabIndex={0}
      aria-label={link.title}
      aria-expanded={link.isFolder ? isOpen : undefined}
      draggable={props.draggable}
      onClick={props.onPress}
      onKeyDown={(e) => {
        if (e.target === e.currentTarget && (e.key === 'Enter' || e.key === ' ')) {
          e.preventDefault();
          props.onPress();
        }
      }}
      onDoubleClick={() => !link.isFolder && props.onDoubleOpen()}
      onDragStart={(e) => {
        e.dataTransfer.setData(LINK_ID, link.id);
        e.dataTransfer.effectAllowed = 'move';
      }}
      onDragOver={(e) => {
        if ([...e.dataTransfer.types].includes(LINK_ID)) {
          e.preventDefault();
          e.dataTransfer.dropEffect = 'move';
        }
      }}
      onDrop={props.onDrop}
    >
      {link.isFolder ? (
        <>
          <span className="links-caret" aria-hidden>
            {isOpen ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
          </span>
          {isOpen ? <FolderOpen size={16} className="links-row-icon" aria-hidden /> : <Folder size={16} className="links-row-icon" aria-hidden />}
        </>
      ) : (
        <Globe size={16} className="links-row-icon" aria-hidden />
      )}
      <div className="links-row-text">
        <div className="links-row-title">
          <span>{link.title}</span>
          {link.isFolder && link.projectId && <span className="links-badge">Project</span>}
          {!link.isFolder && link.status && <span className="links-badge">{link.status}</span>}
        </div>
        {link.description && <div className="links-row-description">{link.description}</div>}
      </div>
      <div className="links-row-actions">
        {link.isFolder ? (
          <>
            {action('Add Sub-folder', <FolderPlus size={14} aria-hidden />, props.onAddFolder)}
            {action('Add Link here', <Plus size={14} aria-hidden />, props.onAddLink)}
          </>
        ) : (
          <>
            {action('Info', <Info size={14} aria-hidden />, props.onInfo)}
            {action('Open Link', <ExternalLink size={14} aria-hidden />, props.onOpenLink)}
          </>
        )}
        {action('Delete', <Trash2 size={14} aria-hidden />, props.onDelete)}
      </div>
    </div>
  );
}
