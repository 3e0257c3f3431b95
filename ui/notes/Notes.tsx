// The Notes tool: the active notes folder as a tree, the selected note in a preview or a plain
// editor, autosave with a conflict test against the file on disk, and the note actions. The page
// holds the state and the operations; its panes are NotesFileList, NoteView and NotesAlerts.

import { FilePlus, FolderOpen, PanelLeft, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { invoke } from '../bridge';
import { cancelSave, flushAllSaves, isSavePending, scheduleSave } from '../persistence/saveQueue';
import { ConfirmDialog } from '../shell/ConfirmDialog';
import { useRecentActivityStore } from '../worktools/recentActivityStore';
import { HeaderActionsPortal, HeaderLeadingPortal, ToolCreateAction, ToolMenuPortal, ToolQuickEntry } from '../worktools/toolShell';
import { useViewQuery } from '../worktools/viewQuery';
import { completedToolGuidesOf, expandedFoldersOf, useWorkToolsStore } from '../worktools/workToolsStore';
import { NotesAlerts } from './NotesAlerts';
import { NotesSetupCard } from './NotesFields';
import { NotesFileList } from './NotesFileList';
import { NoteView } from './NoteView';
import {
  chooseNotesEditor,
  chooseNotesFolder,
  draftCopyName,
  errorText,
  filterNoteTree,
  isPathLikeName,
  joinNotePath,
  loadNotesContext,
  loadNoteTree,
  NAME_NOT_PATH,
  newNoteContent,
  NOTE_CONFLICT,
  NOTE_NOT_FOUND,
  noteFileName,
  noteFolderOf,
  noteSaveKey,
  requestedNoteContent,
  TREE_LIMIT_NOTICE,
  treeHasFolder,
  type NotesContext,
  type NoteTreeNode,
} from './notesModel';
import '../shell/controls.css';
import './Notes.css';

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

  const expandedFolders = useWorkToolsStore((s) => expandedFoldersOf(s.notesConfig));
  const toggleNoteFolder = useWorkToolsStore((s) => s.toggleNoteFolder);
  const setNotesRootPath = useWorkToolsStore((s) => s.setNotesRootPath);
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
  const [fileListShown, setFileListShown] = useState(true);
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
  // Kept with the note it belongs to, so another note never shows this note's save time.
  const [lastSaved, setLastSaved] = useState<{ path: string; at: number } | null>(null);

  // Read by operations that run later (saves, loads); state would be stale in their closures.
  const contextRef = useRef<NotesContext | null>(null);
  const selectedRef = useRef<SelectedNote | null>(null);
  const loadedRef = useRef<LoadedCopy | null>(null);
  const loadCounter = useRef(0);
  const treeCounter = useRef(0);
  const pageRef = useRef<HTMLDivElement>(null);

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
        setLastSaved({ path, at: Date.now() });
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

  const filtered = useMemo(() => (filtering ? filterNoteTree(tree, query) : null), [filtering, tree, query]);
  const shownTree = filtered ? filtered.tree : tree;
  const shownExpanded = useMemo(() => filtered?.matchingFolders ?? new Set(expandedFolders), [filtered, expandedFolders]);
  const listShown = fileListShown || filtering;

  useLayoutEffect(() => {
    if (creationPlace === null) return;
    pageRef.current?.querySelector<HTMLInputElement>('.notes-name-entry input')?.focus();
  }, [creationPlace]);

  const newNoteLabel = destination ? `New note in ${destination.name}` : 'New note';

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

  return (
    <div className="notes-page" ref={pageRef}>
      <HeaderLeadingPortal>
        <button
          type="button"
          className="oxle-icon-button notes-header-button"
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

      <NotesAlerts
        actionError={actionError}
        treeError={treeError}
        saveError={saveError}
        conflict={conflict}
        limitNotice={limitNotice}
        onSaveCopy={() => void saveDraftCopy()}
        onDiscard={() => void discardAndReload()}
      />

      <div className="notes-body">
        <NotesFileList
          shown={listShown}
          rootPath={rootPath}
          reference={context?.reference ?? null}
          nodes={shownTree}
          loading={treeLoading}
          filtering={filtering}
          expanded={shownExpanded}
          selectedPath={selected?.path ?? null}
          destination={destination}
          creationPlace={creationPlace}
          nameEntry={nameEntry}
          onUseRoot={() => setDestination(null)}
          onOpenNote={(node) => void openNote(node)}
          onPressFolder={pressFolder}
          onToggleFolder={toggleFolder}
          onDelete={setPendingDelete}
        />
        <NoteView
          name={selected?.name ?? null}
          text={text}
          readMode={readMode}
          lastSaved={lastSaved && lastSaved.path === selected?.path ? lastSaved.at : null}
          hasNotes={tree.length > 0}
          setupShown={setupShown}
          canCreate={rootPath !== null}
          newNoteLabel={newNoteLabel}
          onTextChange={setText}
          onReadModeChange={setReadMode}
          onNewNote={startNewNote}
          onOpenExternally={() => void openExternally()}
          onReload={askReload}
          onError={setActionError}
        />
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
