// The Notes tool: the active notes folder as a tree, the selected note in a preview or a plain
// editor, autosave with a conflict test against the file on disk, and the note actions.

import {
  Copy,
  ExternalLink,
  Eye,
  FilePlus,
  FileText,
  FolderOpen,
  Hash,
  PanelLeft,
  Pencil,
  RefreshCw,
  RotateCcw,
  WrapText,
} from 'lucide-react';
import { lazy, Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { invoke, openExternal } from '../bridge';
import { cancelSave, flushAllSaves, isSavePending, scheduleSave } from '../persistence/saveQueue';
import { ConfirmDialog } from '../shell/ConfirmDialog';
import { useRecentActivityStore } from '../worktools/recentActivityStore';
import {
  HeaderActionsPortal,
  HeaderLeadingPortal,
  ToolCreateAction,
  ToolEmptyState,
  ToolMenuPortal,
  ToolQuickEntry,
} from '../worktools/toolShell';
import { useViewQuery } from '../worktools/viewQuery';
import { completedToolGuidesOf, expandedFoldersOf, notesSidebarWidthOf, useWorkToolsStore } from '../worktools/workToolsStore';
import { NoteTree } from './NoteTree';
import { NotesSetupCard } from './NotesFields';
import {
  chooseNotesEditor,
  chooseNotesFolder,
  draftCopyName,
  errorText,
  filterNoteTree,
  isPathLikeName,
  joinNotePath,
  lastPathSegment,
  loadNotesContext,
  loadNoteTree,
  NAME_NOT_PATH,
  newNoteContent,
  NOTE_CONFLICT,
  NOTE_NOT_FOUND,
  noteExtension,
  noteFileName,
  noteFolderOf,
  noteSaveKey,
  requestedNoteContent,
  TREE_LIMIT_NOTICE,
  treeHasFolder,
  type NotesContext,
  type NoteTreeNode,
} from './notesModel';
import './Notes.css';

const MarkdownPreview = lazy(() => import('./MarkdownPreview').then((m) => ({ default: m.MarkdownPreview })));

const DEFAULT_SIDEBAR_WIDTH = 250;
const MIN_SIDEBAR_WIDTH = 150;
const MAX_SIDEBAR_WIDTH = 600;

const RELOAD_MESSAGE =
  'Your unsaved Oxle draft will be discarded. The file on disk will not be changed. Save a copy first if you want to keep both versions.';

interface SelectedNote {
  name: string;
  path: string;
}

interface LoadedCopy {
  path: string;
  text: string;
}

function useDarkTheme(): boolean {
  const read = () => document.documentElement.getAttribute('data-theme') === 'dark';
  const [dark, setDark] = useState(read);
  useEffect(() => {
    const observer = new MutationObserver(() => setDark(read()));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    return () => observer.disconnect();
  }, []);
  return dark;
}


const UNAVAILABLE = 'Notes folder is unavailable: ';

// The back end already says "Notes folder is unavailable: …" for a folder it cannot reach;
// the prefix is added only where its text does not carry it.
function folderUnavailable(failure: unknown): string {
  const text = errorText(failure);
  return text.startsWith(UNAVAILABLE) ? text : UNAVAILABLE + text;
}

export function Notes() {
  const query = useViewQuery();
  const location = useLocation();
  const navigate = useNavigate();
  const isDark = useDarkTheme();

  const expandedFolders = useWorkToolsStore((s) => expandedFoldersOf(s.notesConfig));
  const toggleNoteFolder = useWorkToolsStore((s) => s.toggleNoteFolder);
  const setNotesRootPath = useWorkToolsStore((s) => s.setNotesRootPath);
  const storedWidth = useWorkToolsStore((s) => notesSidebarWidthOf(s.uiPreferences));
  const setNotesSidebarWidth = useWorkToolsStore((s) => s.setNotesSidebarWidth);
  const guideDone = useWorkToolsStore((s) => completedToolGuidesOf(s.uiPreferences).includes('Notes'));
  const completeToolGuide = useWorkToolsStore((s) => s.completeToolGuide);
  const requestedNotePath = useWorkToolsStore((s) => s.requestedNotePath);
  const requestedNoteInitialContent = useWorkToolsStore((s) => s.requestedNoteInitialContent);
  const setRequestedNotePath = useWorkToolsStore((s) => s.setRequestedNotePath);
  const recordActivity = useRecentActivityStore((s) => s.record);
  const removeActivity = useRecentActivityStore((s) => s.remove);

  const [context, setContext] = useState<NotesContext | null>(null);
  const [tree, setTree] = useState<NoteTreeNode[]>([]);
  const [treeLoading, setTreeLoading] = useState(false);
  const [treeReload, setTreeReload] = useState(0);
  const [selected, setSelectedState] = useState<SelectedNote | null>(null);
  const [text, setText] = useState('');
  const [readMode, setReadMode] = useState(true);
  const [wordWrap, setWordWrap] = useState(true);
  const [lineNumbers, setLineNumbers] = useState(false);
  const [fileListShown, setFileListShown] = useState(true);
  const [liveWidth, setLiveWidth] = useState<number | null>(null);
  const [creationPlace, setCreationPlace] = useState<string | null>(null);
  const [destination, setDestination] = useState<NoteTreeNode | null>(null);
  const [pendingDelete, setPendingDelete] = useState<NoteTreeNode | null>(null);
  const [conflict, setConflict] = useState(false);
  const [reloadConfirmOpen, setReloadConfirmOpen] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);
  const [treeError, setTreeError] = useState<string | null>(null);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [limitNotice, setLimitNotice] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [setupShown, setSetupShown] = useState(!guideDone);
  const [lastSaved, setLastSaved] = useState<number | null>(null);

  // Read by operations that run later (saves, loads); state would be stale in their closures.
  const contextRef = useRef<NotesContext | null>(null);
  const selectedRef = useRef<SelectedNote | null>(null);
  const loadedRef = useRef<LoadedCopy | null>(null);
  const loadCounter = useRef(0);
  const treeCounter = useRef(0);
  const pageRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLElement>(null);
  const endDrag = useRef<(() => void) | null>(null);

  const rootPath = context?.path ?? null;
  const filtering = query !== '';

  const select = useCallback((note: SelectedNote | null) => {
    selectedRef.current = note;
    setSelectedState(note);
  }, []);

  const takeContext = useCallback(
    (answer: NotesContext) => {
      contextRef.current = answer;
      setContext(answer);
      setNotesRootPath(answer.path);
    },
    [setNotesRootPath],
  );

  const refresh = useCallback(async () => {
    const ticket = ++treeCounter.current;
    setTreeLoading(true);
    try {
      let current = contextRef.current;
      if (!current) {
        try {
          current = await loadNotesContext();
          takeContext(current);
        } catch (failure) {
          setTreeError(folderUnavailable(failure));
          return;
        }
      }
      const loaded = await loadNoteTree(current.reference);
      if (ticket !== treeCounter.current) return;
      setTree(loaded.tree);
      setDestination((folder) => (folder && treeHasFolder(loaded.tree, folder.path) ? folder : null));
      setTreeError(loaded.error);
      setLimitNotice(loaded.limited ? TREE_LIMIT_NOTICE : null);
    } catch (failure) {
      if (ticket === treeCounter.current) setTreeError(folderUnavailable(failure));
    } finally {
      if (ticket === treeCounter.current) setTreeLoading(false);
    }
  }, [takeContext]);

  useEffect(() => {
    loadNotesContext().then(takeContext, (failure) => setTreeError(folderUnavailable(failure)));
  }, [takeContext]);

  useEffect(() => {
    if (rootPath !== null) void refresh();
  }, [rootPath, context?.reference, treeReload, refresh]);

  // Another tool asks for a note (a project's note): open it, creating it when it is missing.
  const requestInFlight = useRef<string | null>(null);
  useEffect(() => {
    if (!requestedNotePath || rootPath === null || requestInFlight.current === requestedNotePath) return;
    const path = requestedNotePath;
    const initialContent = requestedNoteInitialContent;
    requestInFlight.current = path;
    const ticket = ++loadCounter.current;
    const slash = path.lastIndexOf('/');
    const fileName = slash < 0 ? path : path.slice(slash + 1);
    const folder = slash < 0 ? '' : path.slice(0, slash);
    void (async () => {
      try {
        await flushAllSaves();
        if (folder !== '') await invoke('notes_create_dir', { relativePath: folder });
        try {
          await invoke<string>('notes_read', { relativePath: path });
        } catch (failure) {
          if (!errorText(failure).includes(NOTE_NOT_FOUND)) throw failure;
          await invoke('notes_write', { relativePath: path, content: requestedNoteContent(fileName, initialContent), createOnly: true });
        }
        await refresh();
        const content = await invoke<string>('notes_read', { relativePath: path });
        if (ticket !== loadCounter.current) return;
        loadedRef.current = { path, text: content };
        select({ name: fileName, path });
        setDestination(null);
        setText(content);
        recordActivity('note', path, fileName);
        setReadMode(true);
        setFileListShown(false);
        setRequestedNotePath(null);
      } catch {
        // The request stays set; the page stays as it was.
      } finally {
        requestInFlight.current = null;
      }
    })();
  }, [requestedNotePath, requestedNoteInitialContent, rootPath, refresh, select, recordActivity, setRequestedNotePath]);

  // Autosave: a changed text (or a save still queued for the note) schedules a write whose
  // conflict test is the loaded copy at the time the write runs.
  useEffect(() => {
    if (!selected || conflict) return;
    const { path, name } = selected;
    const key = noteSaveKey(path);
    const loaded = loadedRef.current;
    if (loaded && loaded.path === path && loaded.text === text && !isSavePending(key)) return;
    const content = text;
    scheduleSave(key, async () => {
      const base = loadedRef.current;
      const args: Record<string, unknown> = { relativePath: path, content };
      if (base && base.path === path) args.expectedContent = base.text;
      try {
        await invoke('notes_write', args);
      } catch (failure) {
        const message = errorText(failure);
        setSaveError(message);
        if (message.includes(NOTE_CONFLICT)) setConflict(true);
        throw failure;
      }
      const after = loadedRef.current;
      if (after && after.path === path) {
        if (after.text !== content) recordActivity('note', path, name, 'edited');
        loadedRef.current = { path, text: content };
        setLastSaved(Date.now());
        setSaveError(null);
      }
    });
  }, [text, selected, conflict, recordActivity]);

  const openNote = async (node: NoteTreeNode) => {
    setDestination(null);
    if (selectedRef.current?.path === node.path) return;
    const ticket = ++loadCounter.current;
    try {
      await flushAllSaves();
      const content = await invoke<string>('notes_read', { relativePath: node.path });
      if (ticket !== loadCounter.current) return;
      loadedRef.current = { path: node.path, text: content };
      select({ name: node.name, path: node.path });
      recordActivity('note', node.path, node.name);
      setText(content);
      setReadMode(true);
      setFileListShown(false);
    } catch (failure) {
      if (ticket === loadCounter.current) setActionError(errorText(failure));
    }
  };

  const startNewNote = () => {
    if (new URLSearchParams(location.search).has('q')) {
      const params = new URLSearchParams(location.search);
      params.delete('q');
      const search = params.toString();
      navigate({ pathname: location.pathname, search: search ? `?${search}` : '' }, { replace: true, state: location.state });
    }
    setFileListShown(true);
    if (destination && !expandedFolders.includes(destination.path)) toggleNoteFolder(destination.path);
    setCreationPlace(destination ? destination.path : (context?.reference ?? ''));
  };

  const submitName = async (data: FormData) => {
    const name = String(data.get('name') ?? '').trim();
    const place = creationPlace;
    if (name === '' || place === null || contextRef.current === null) {
      setCreationPlace(null);
      return;
    }
    if (isPathLikeName(name)) {
      setActionError(NAME_NOT_PATH);
      return;
    }
    setCreationPlace(null);
    const fileName = noteFileName(name);
    const path = joinNotePath(place, fileName);
    try {
      await flushAllSaves();
      await invoke('notes_write', { relativePath: path, content: newNoteContent(name), createOnly: true });
      recordActivity('note', path, name, 'edited');
      await refresh();
      const content = await invoke<string>('notes_read', { relativePath: path });
      loadedRef.current = { path, text: content };
      select({ name: fileName, path });
      setDestination(null);
      setText(content);
      completeToolGuide('Notes');
      setReadMode(false);
    } catch (failure) {
      setActionError(`Could not create this item: ${errorText(failure)}`);
    }
  };

  const saveDraftCopy = async () => {
    const note = selectedRef.current;
    if (!note) return;
    const copyName = draftCopyName(note.name, Date.now());
    const copyPath = joinNotePath(noteFolderOf(note.path), copyName);
    const content = text;
    try {
      await invoke('notes_write', { relativePath: copyPath, content, createOnly: true });
      await cancelSave(noteSaveKey(note.path));
      loadedRef.current = { path: copyPath, text: content };
      select({ name: copyName, path: copyPath });
      setConflict(false);
      setActionError(null);
      setSaveError(null);
      void refresh();
    } catch (failure) {
      setActionError(errorText(failure));
    }
  };

  const discardAndReload = async () => {
    setReloadConfirmOpen(false);
    const note = selectedRef.current;
    if (!note) return;
    try {
      const content = await invoke<string>('notes_read', { relativePath: note.path });
      await cancelSave(noteSaveKey(note.path));
      loadedRef.current = { path: note.path, text: content };
      setText(content);
      setConflict(false);
      setActionError(null);
      setSaveError(null);
    } catch (failure) {
      setActionError(errorText(failure));
    }
  };

  const askReload = () => {
    const loaded = loadedRef.current;
    const unchanged = loaded !== null && loaded.path === selectedRef.current?.path && loaded.text === text;
    if (!unchanged || conflict) setReloadConfirmOpen(true);
    else void discardAndReload();
  };

  const confirmDelete = async () => {
    const node = pendingDelete;
    setPendingDelete(null);
    if (!node) return;
    try {
      await flushAllSaves();
      await invoke('notes_remove', { relativePath: node.path });
      removeActivity('note', node.path);
      const current = selectedRef.current;
      if (current && (current.path === node.path || current.path.startsWith(`${node.path}/`))) {
        select(null);
        setText('');
      }
      await refresh();
    } catch {
      // A failed delete changes nothing and is not shown.
    }
  };

  const openExternally = async () => {
    const note = selectedRef.current;
    if (!note) return;
    try {
      await flushAllSaves();
      await invoke('notes_open_external', { relativePath: note.path });
    } catch (failure) {
      setActionError(errorText(failure));
    }
  };

  const openFolder = async () => {
    try {
      await invoke('open_notes_folder');
    } catch (failure) {
      setActionError(errorText(failure));
    }
  };

  const changeFolder = async (createNew: boolean | null): Promise<boolean> => {
    setBusy(true);
    setActionError(null);
    try {
      const answer = await chooseNotesFolder(createNew);
      if (!answer) return false;
      loadCounter.current += 1;
      loadedRef.current = null;
      select(null);
      setText('');
      setTree([]);
      setCreationPlace(null);
      setDestination(null);
      setFileListShown(true);
      takeContext(answer);
      // Reload the tree even when the folder is the one already shown.
      setTreeReload((n) => n + 1);
      return true;
    } catch (failure) {
      setActionError(errorText(failure));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const changeEditor = async (useDefault: boolean) => {
    setBusy(true);
    setActionError(null);
    try {
      takeContext(await chooseNotesEditor(useDefault));
    } catch (failure) {
      setActionError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const pressFolder = (node: NoteTreeNode) => {
    setDestination((current) => (current?.path === node.path ? null : node));
  };

  const toggleFolder = (node: NoteTreeNode) => {
    const open = shownExpanded.has(node.path);
    if (open && destination && destination.path.startsWith(`${node.path}/`)) setDestination(null);
    toggleNoteFolder(node.path);
  };

  // Sidebar resizing: follows the pointer from a primary-button press on the handle.
  const startResize = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    endDrag.current?.();
    const startX = event.clientX;
    const measured = listRef.current?.getBoundingClientRect().width ?? 0;
    const startWidth = measured > 0 ? measured : (storedWidth ?? DEFAULT_SIDEBAR_WIDTH);
    let width = startWidth;
    setLiveWidth(startWidth);
    const move = (e: PointerEvent) => {
      width = Math.min(MAX_SIDEBAR_WIDTH, Math.max(MIN_SIDEBAR_WIDTH, startWidth + e.clientX - startX));
      setLiveWidth(width);
    };
    const finish = (save: boolean) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('blur', blur);
      endDrag.current = null;
      setLiveWidth(null);
      if (save && width !== startWidth) setNotesSidebarWidth(Math.round(width));
    };
    const up = () => finish(true);
    const blur = () => finish(false);
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('blur', blur);
    endDrag.current = () => finish(false);
  };
  useEffect(() => () => endDrag.current?.(), []);

  // Links in the preview never navigate the window; web addresses open in the system browser.
  const onPreviewClick = (event: MouseEvent<HTMLDivElement>) => {
    const anchor = (event.target as Element).closest?.('a');
    if (!anchor) return;
    event.preventDefault();
    const href = anchor.getAttribute('href') ?? '';
    if (/^https?:\/\//i.test(href)) void openExternal(href).catch((failure) => setActionError(errorText(failure)));
  };

  const filtered = useMemo(() => (filtering ? filterNoteTree(tree, query) : null), [filtering, tree, query]);
  const shownTree = filtered ? filtered.tree : tree;
  const shownExpanded = useMemo(() => filtered?.matchingFolders ?? new Set(expandedFolders), [filtered, expandedFolders]);
  const listShown = fileListShown || filtering;
  const baseWidth = liveWidth ?? storedWidth ?? DEFAULT_SIDEBAR_WIDTH;

  useLayoutEffect(() => {
    if (creationPlace === null) return;
    pageRef.current?.querySelector<HTMLInputElement>('.notes-name-entry input')?.focus();
  }, [creationPlace]);

  const newNoteLabel = destination ? `New note in ${destination.name}` : 'New note';
  const rootLabel = rootPath ? lastPathSegment(rootPath) : 'FILE MANAGER';

  const nameEntry = (
    <div
      className="notes-name-entry"
      onKeyDown={(event) => event.key === 'Escape' && setCreationPlace(null)}
      // Pressing "Create" must not take the focus from the field, or the entry would close first.
      onMouseDown={(event) => (event.target as Element).closest('button') && event.preventDefault()}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setCreationPlace(null);
      }}
    >
      <ToolQuickEntry icon={FilePlus} action="Create" onSubmit={(data) => void submitName(data)}>
        <input name="name" aria-label="Note name" placeholder="Note name" required autoComplete="off" spellCheck={false} />
      </ToolQuickEntry>
    </div>
  );

  const isMarkdown = selected?.name.endsWith('.md') ?? false;
  const hasErrors = actionError !== null || treeError !== null || saveError !== null || conflict;

  return (
    <div className="notes-page" ref={pageRef}>
      <HeaderLeadingPortal>
        <button
          type="button"
          className="notes-header-button"
          aria-label="Toggle file list"
          aria-controls="notes-file-list"
          aria-expanded={listShown}
          title={filtering ? 'File list is open while filtering' : fileListShown ? 'Hide file list' : 'Show file list'}
          disabled={filtering}
          onClick={() => setFileListShown((shown) => !shown)}
        >
          <PanelLeft size={18} aria-hidden />
        </button>
      </HeaderLeadingPortal>
      {!setupShown && (
        <HeaderActionsPortal>
          <ToolCreateAction icon={FilePlus} disabled={rootPath === null || busy} onClick={startNewNote}>
            {newNoteLabel}
          </ToolCreateAction>
        </HeaderActionsPortal>
      )}
      <ToolMenuPortal>
        <button type="button" className="tool-menu-row" onClick={() => void refresh()}>
          <RefreshCw size={16} aria-hidden /> Refresh file list
        </button>
        <button type="button" className="tool-menu-row" onClick={() => void openFolder()}>
          <FolderOpen size={16} aria-hidden /> Open Notes folder
        </button>
      </ToolMenuPortal>

      <NotesSetupCard
        context={context}
        busy={busy}
        onChooseFolder={changeFolder}
        onChooseEditor={(useDefault) => void changeEditor(useDefault)}
        onVisibilityChange={setSetupShown}
      />

      {hasErrors && (
        <div className="notes-errors" role="alert">
          {actionError && <p>{actionError}</p>}
          {treeError && <p>{treeError}</p>}
          {saveError && <p>{saveError}</p>}
          {conflict && (
            <div className="notes-conflict-actions">
              <button type="button" className="oxle-button oxle-button-primary" onClick={() => void saveDraftCopy()}>
                <Copy size={16} aria-hidden />
                Save draft as a copy
              </button>
              <button type="button" className="oxle-button" onClick={() => void discardAndReload()}>
                <RotateCcw size={16} aria-hidden />
                Discard draft and reload
              </button>
            </div>
          )}
        </div>
      )}
      {limitNotice && (
        <p className="notes-limit" role="status">
          {limitNotice}
        </p>
      )}

      <div className="notes-body">
        <aside
          id="notes-file-list"
          ref={listRef}
          className={`notes-list${listShown ? '' : ' hidden'}${liveWidth !== null ? ' dragging' : ''}`}
          style={{ width: listShown ? baseWidth : 0, maxWidth: '45%' }}
          inert={!listShown}
          aria-label="Notes files"
        >
          <div className="notes-list-inner">
            <div className="notes-list-head">
              <button
                type="button"
                className={`notes-root-button${destination === null ? ' active' : ''}`}
                aria-label="Use Notes root for new notes"
                aria-pressed={destination === null}
                title={rootPath ?? 'File manager'}
                onClick={() => setDestination(null)}
              >
                {rootLabel}
              </button>
            </div>
            <div className="notes-list-scroll">
              {creationPlace !== null && creationPlace === context?.reference && nameEntry}
              {rootPath === null ? (
                <ToolEmptyState icon={FolderOpen} title="Notes folder unavailable" />
              ) : shownTree.length === 0 && !treeLoading ? (
                <ToolEmptyState icon={FileText} title={filtering ? 'No matching notes' : 'Folder is empty'} />
              ) : (
                <NoteTree
                  nodes={shownTree}
                  expanded={shownExpanded}
                  selectedPath={selected?.path ?? null}
                  destinationPath={destination?.path ?? null}
                  creationPlace={creationPlace}
                  nameEntry={nameEntry}
                  onOpenNote={(node) => void openNote(node)}
                  onPressFolder={pressFolder}
                  onToggleFolder={toggleFolder}
                  onDelete={setPendingDelete}
                />
              )}
            </div>
          </div>
          {listShown && <div className="notes-resize" title="Drag to resize" onPointerDown={startResize} />}
        </aside>

        <section className="notes-main">
          {selected ? (
            <>
              <div className="notes-toolbar">
                <div className="notes-toolbar-title">
                  <span className="notes-note-name" title={selected.name}>
                    {selected.name.toUpperCase()}
                  </span>
                  {lastSaved !== null && <span className="notes-saved">Saved {new Date(lastSaved).toLocaleTimeString()}</span>}
                </div>
                <div className="notes-toolbar-buttons">
                  <button type="button" className="notes-tool" aria-label="Open externally" title="Open in your external editor" onClick={() => void openExternally()}>
                    <ExternalLink size={16} aria-hidden />
                  </button>
                  <button type="button" className="notes-tool" aria-label="Reload from disk" title="Reload from disk" onClick={askReload}>
                    <RotateCcw size={16} aria-hidden />
                  </button>
                  {readMode && !isMarkdown && (
                    <button
                      type="button"
                      className={`notes-tool${lineNumbers ? ' on' : ''}`}
                      aria-label="Toggle Line Numbers"
                      title="Toggle Line Numbers"
                      aria-pressed={lineNumbers}
                      onClick={() => setLineNumbers((on) => !on)}
                    >
                      <Hash size={16} aria-hidden />
                    </button>
                  )}
                  <button
                    type="button"
                    className={`notes-tool${wordWrap ? ' on' : ''}`}
                    aria-label="Toggle Word Wrap"
                    title="Toggle Word Wrap"
                    aria-pressed={wordWrap}
                    onClick={() => setWordWrap((on) => !on)}
                  >
                    <WrapText size={16} aria-hidden />
                  </button>
                  <button
                    type="button"
                    className="notes-tool notes-mode"
                    aria-label={readMode ? 'Edit Mode' : 'Read Mode'}
                    title={readMode ? 'Edit Mode' : 'Read Mode'}
                    onClick={() => setReadMode((read) => !read)}
                  >
                    {readMode ? <Pencil size={16} aria-hidden /> : <Eye size={16} aria-hidden />}
                  </button>
                </div>
              </div>
              {readMode ? (
                <div className="notes-preview" onClick={onPreviewClick}>
                  <Suspense fallback={<div className="notes-preview-loading">Loading preview…</div>}>
                    <MarkdownPreview
                      content={text}
                      extension={noteExtension(selected.name)}
                      isMarkdown={isMarkdown}
                      isDark={isDark}
                      showLineNumbers={lineNumbers}
                      wordWrap={wordWrap}
                    />
                  </Suspense>
                </div>
              ) : (
                <textarea
                  className={`notes-editor${wordWrap ? ' wrap' : ''}`}
                  aria-label="Note content"
                  spellCheck={false}
                  wrap={wordWrap ? 'soft' : 'off'}
                  value={text}
                  onChange={(event) => setText(event.target.value)}
                />
              )}
            </>
          ) : (
            <ToolEmptyState
              icon={FileText}
              title={tree.length > 0 ? 'Select a note' : 'No notes yet'}
              description={setupShown ? 'Choose a note from the list, or finish setup above.' : undefined}
            >
              {!setupShown && (
                <button type="button" className="oxle-button oxle-button-primary notes-empty-new" disabled={rootPath === null} onClick={startNewNote}>
                  <FilePlus size={16} aria-hidden />
                  {newNoteLabel}
                </button>
              )}
            </ToolEmptyState>
          )}
        </section>
      </div>

      <ConfirmDialog
        isOpen={reloadConfirmOpen}
        title="Reload this note?"
        message={RELOAD_MESSAGE}
        confirmText="Discard draft and reload"
        type="warning"
        onConfirm={() => void discardAndReload()}
        onCancel={() => setReloadConfirmOpen(false)}
      />
      <ConfirmDialog
        isOpen={pendingDelete !== null}
        title="Delete note"
        message={`Permanently delete ${pendingDelete?.name || 'this item'}? This cannot be undone.`}
        confirmText="Delete"
        cancelText="Cancel"
        type="error"
        onConfirm={() => void confirmDelete()}
        onCancel={() => setPendingDelete(null)}
      />
    </div>
  );
}

export default Notes;
