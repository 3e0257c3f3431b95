// The two dialogs of the links tool: adding a link or folder (with the Jira details of an issue
// address), and a link's information with its Jira details and refresh.

import { ExternalLink, Globe, RefreshCw } from 'lucide-react';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { DialogActions, DialogHeader, ModalDialog } from '../shell/ModalDialog';
import { useWorkToolsStore, type LinkRecord } from '../worktools/workToolsStore';
import {
  fetchJiraIssue,
  httpsImage,
  isIssueKey,
  jiraIssueKey,
  parentIssueAddress,
  presetTitle,
  relativeAge,
  type JiraDetails,
} from './jiraIssue';

export type AddMode = 'link' | 'folder';

export interface AddRequest {
  mode: AddMode;
  url?: string;
  parentId?: string;
  fetchNow?: boolean;
  /** Changes with every opening, so the dialog starts afresh. */
  serial: number;
}

interface AddLinkDialogProps {
  request: AddRequest;
  folders: readonly LinkRecord[];
  onSaved(parentId: string | undefined): void;
  onClose(): void;
}

export function AddLinkDialog({ request, folders, onSaved, onClose }: AddLinkDialogProps) {
  const email = useWorkToolsStore((s) => s.jiraEmail);
  const token = useWorkToolsStore((s) => s.jiraToken);
  const addLink = useWorkToolsStore((s) => s.addLink);
  const completeToolGuide = useWorkToolsStore((s) => s.completeToolGuide);
  const titleId = useId();

  const [title, setTitle] = useState('');
  const [url, setUrl] = useState('');
  const [description, setDescription] = useState('');
  const [status, setStatus] = useState<string | undefined>(undefined);
  const [parentId, setParentId] = useState<string | undefined>(undefined);
  const [details, setDetails] = useState<JiraDetails | null>(null);
  const [fetching, setFetching] = useState(false);
  // Every opening and every address change takes a new number; an answer for an older number is
  // dropped, and only the fetch of the current number counts as running.
  const counter = useRef(0);
  const running = useRef<number | null>(null);

  const fetchDetails = async (address: string) => {
    const ticket = counter.current;
    if (running.current === ticket || jiraIssueKey(address) === null) return;
    running.current = ticket;
    setFetching(true);
    try {
      const result = await fetchJiraIssue(address, email, token);
      if (ticket !== counter.current || result === null) return;
      setDescription(result.summary);
      if (result.status !== '') setStatus(result.status);
      if (result.key !== 'UNKNOWN') setTitle((t) => (t.trim() === '' ? result.key : t));
      setDetails(result.details);
    } finally {
      if (running.current === ticket) {
        running.current = null;
        setFetching(false);
      }
    }
  };

  const cancelFetch = () => {
    counter.current += 1;
    running.current = null;
    setFetching(false);
  };

  useEffect(() => {
    cancelFetch();
    const address = request.url ?? '';
    setUrl(address);
    setTitle(presetTitle(address));
    setDescription('');
    setStatus(undefined);
    setDetails(null);
    setParentId(request.parentId);
    if (request.fetchNow && request.mode === 'link') void fetchDetails(address);
    // A new request is a new opening; the store values are read when a fetch starts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [request.serial]);

  const changeUrl = (next: string) => {
    cancelFetch();
    setUrl(next);
    setStatus(undefined);
    setDetails(null);
    const key = jiraIssueKey(next);
    if (key !== null) setTitle((t) => (t.trim() === '' ? key : t));
  };

  const isLink = request.mode === 'link';
  const isJira = isLink && jiraIssueKey(url) !== null;

  const save = () => {
    if (title.trim() === '') return;
    addLink({
      title,
      url: isLink ? url : '',
      description,
      ...(status !== undefined ? { status } : {}),
      ...(parentId !== undefined ? { parentId } : {}),
      isFolder: !isLink,
      ...(isLink && details ? details : {}),
    });
    completeToolGuide('Links');
    onSaved(parentId);
    onClose();
  };

  return (
    <ModalDialog className="oxle-dialog-stack links-dialog" labelledBy={titleId} onClose={onClose} closeOnBackdrop onSubmit={save}>
      <DialogHeader className="oxle-dialog-header links-dialog-header" closeClassName="links-icon-button" onClose={onClose}>
        <h2 id={titleId}>{isLink ? 'Add Link' : 'Create Folder'}</h2>
      </DialogHeader>
      <label className="oxle-dialog-field links-field">
        <span>{isLink ? 'Title' : 'Folder Name'}</span>
        <input
          className="oxle-control"
          autoFocus
          value={title}
          placeholder={isLink ? 'e.g. Project reference' : 'e.g. References'}
          onChange={(e) => setTitle(e.target.value)}
        />
      </label>
      {isLink && (
        <>
          <div className="oxle-dialog-field links-field">
            <div className="links-field-label">
              <label htmlFor={`${titleId}-url`}>URL</label>
              {isJira && (
                <button type="button" className="links-text-button" disabled={fetching} onClick={() => void fetchDetails(url)}>
                  Fetch Jira details
                </button>
              )}
            </div>
            <input
              id={`${titleId}-url`}
              className="oxle-control"
              type="url"
              inputMode="url"
              value={url}
              placeholder="https://example.com/page"
              onChange={(e) => changeUrl(e.target.value)}
              onBlur={() => {
                if (isJira && description === '') void fetchDetails(url);
              }}
            />
          </div>
          <label className="oxle-dialog-field links-field">
            <span>
              Description (optional) {fetching && <em> (fetching...)</em>}
            </span>
            <textarea
              className="oxle-control"
              rows={3}
              value={description}
              placeholder={fetching ? 'Fetching details from Jira...' : 'Why is this link useful?'}
              onChange={(e) => setDescription(e.target.value)}
            />
          </label>
          {status && (
            <div className="links-status-line">
              Status: <strong>{status}</strong>
            </div>
          )}
        </>
      )}
      <label className="oxle-dialog-field links-field">
        <span>Folder</span>
        <select className="oxle-control" value={parentId ?? ''} onChange={(e) => setParentId(e.target.value === '' ? undefined : e.target.value)}>
          <option value="">(Root)</option>
          {folders.map((f) => (
            <option key={f.id} value={f.id}>
              {f.title}
            </option>
          ))}
        </select>
      </label>
      <DialogActions className="links-dialog-footer" submitText="Save" submitDisabled={title.trim() === ''} onCancel={onClose} />
    </ModalDialog>
  );
}

interface LinkInfoDialogProps {
  link: LinkRecord;
  refreshing: boolean;
  onRefresh(): void;
  onOpen(address: string): void;
  onClose(): void;
}

function InfoBox({ label, children, title }: { label: string; children: ReactNode; title?: string }) {
  return (
    <div className="links-info-box" title={title}>
      <div className="links-info-label">{label}</div>
      <div className="links-info-value">{children}</div>
    </div>
  );
}

export function LinkInfoDialog({ link, refreshing, onRefresh, onOpen, onClose }: LinkInfoDialogProps) {
  const titleId = useId();
  const isJira = jiraIssueKey(link.url) !== null;
  const icon = httpsImage(link.issueIconUrl);
  const avatar = httpsImage(link.assigneeAvatarUrl);
  const parentAddress = link.parentKey ? parentIssueAddress(link.url, link.parentKey) : null;
  return (
    <ModalDialog className="oxle-dialog-stack links-dialog links-info" labelledBy={titleId} onClose={onClose} closeOnBackdrop>
      <header className="oxle-dialog-header links-dialog-header">
        <div className="links-info-heading">
          {icon ? <img src={icon} width={24} height={24} alt="Type" /> : <Globe size={24} aria-hidden />}
          <div>
            <h2 id={titleId}>
              {link.title}
              {link.status && <span className="links-badge">{link.status}</span>}
            </h2>
            <div className="links-info-type">{link.issueType || 'Link Info'}</div>
          </div>
        </div>
      </header>
      <InfoBox label="Description">{link.description || 'No description added.'}</InfoBox>
      {isJira && (
        <div className="links-info-grid">
          <InfoBox label="Updated">{relativeAge(link.updated, Date.now())}</InfoBox>
          <InfoBox label="Subtasks">{link.subtaskCount ?? 0}</InfoBox>
          <InfoBox label="Assignee">
            {link.assigneeName ? (
              <span className="links-assignee">
                {avatar && <img src={avatar} width={16} height={16} alt="" />}
                {link.assigneeName}
              </span>
            ) : (
              'Unassigned'
            )}
          </InfoBox>
        </div>
      )}
      {link.parentKey && (
        <div className="links-info-box links-parent">
          <div className="links-info-label">Parent Issue</div>
          {parentAddress && isIssueKey(link.parentKey) ? (
            <button type="button" className="links-parent-button" title={`Open Parent ${link.parentKey}`} onClick={() => onOpen(parentAddress)}>
              <strong>{link.parentKey}</strong> {link.parentSummary}
            </button>
          ) : (
            <div className="links-info-value">
              <strong>{link.parentKey}</strong> {link.parentSummary}
            </div>
          )}
        </div>
      )}
      <footer className="oxle-dialog-footer links-dialog-footer links-info-footer">
        <span className="links-synced">
          {refreshing
            ? 'Refreshing...'
            : link.lastFetched !== undefined
              ? `Synced: ${new Date(link.lastFetched).toLocaleTimeString()}`
              : 'Manual Entry'}
        </span>
        {isJira && !refreshing && (
          <button type="button" className="oxle-icon-button links-icon-button" title="Force Refresh" aria-label="Force Refresh" onClick={onRefresh}>
            <RefreshCw size={14} aria-hidden />
          </button>
        )}
        {/* Focused on opening, so that the keyboard starts inside the dialog. */}
        <button type="button" className="oxle-button" onClick={onClose} autoFocus>
          Close
        </button>
        <button
          type="button"
          className="oxle-button oxle-button-primary"
          onClick={() => {
            onOpen(link.url);
            onClose();
          }}
        >
          <ExternalLink size={14} aria-hidden /> Open in Browser
        </button>
      </footer>
    </ModalDialog>
  );
}
