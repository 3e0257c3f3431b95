// The Vault tool: a locked card until the system confirms the user, then the item list, the
// selected item's details with its secret and history, and the dialog that adds an item.

import { Copy, ExternalLink, Eye, EyeOff, Globe, HardDrive, KeyRound, Lock, PanelLeft, Plus, ShieldCheck, Trash2, type LucideIcon } from 'lucide-react';
import { useEffect, useId, useMemo, useState, type ReactNode } from 'react';
import { openExternal } from '../bridge';
import { DialogActions, ModalDialog } from '../shell/ModalDialog';
import { HeaderActionsPortal, HeaderLeadingPortal, ToolCreateAction, ToolEmptyState, ToolGuide } from '../worktools/toolShell';
import { copyText } from './clipboard';
import {
  useVaultStore,
  VAULT_CATEGORIES,
  visibleItems,
  type VaultCategory,
  type VaultCategoryFilter,
  type VaultItem,
} from './vaultStore';
import '../shell/controls.css';
import './VaultHome.css';

export const OPEN_REFUSED = 'Only web addresses (http or https) can be opened from the Vault.';

const CATEGORY_ICONS: Record<VaultCategory, LucideIcon> = {
  Login: Globe,
  Key: KeyRound,
  Server: HardDrive,
  Other: Lock,
};

const FILTERS: readonly VaultCategoryFilter[] = ['All', ...VAULT_CATEGORIES];

function iconOf(item: VaultItem): LucideIcon {
  return CATEGORY_ICONS[item.category] ?? Lock;
}

/** Whether the address is one the system's browser should open: http or https only. */
export function isWebAddress(value: string): boolean {
  try {
    const { protocol } = new URL(value);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

export function VaultHome() {
  const isLocked = useVaultStore((s) => s.isLocked);
  const error = useVaultStore((s) => s.error);
  const items = useVaultStore((s) => s.items);
  const searchQuery = useVaultStore((s) => s.searchQuery);
  const filterCategory = useVaultStore((s) => s.filterCategory);
  const selectedItemId = useVaultStore((s) => s.selectedItemId);
  const { unlock, selectItem, setFilterCategory, addItem } = useVaultStore.getState();
  const [adding, setAdding] = useState(false);
  const [revealedId, setRevealedId] = useState<string | null>(null);
  const [listShown, setListShown] = useState(true);

  const shown = useMemo(() => visibleItems(items, filterCategory, searchQuery), [items, filterCategory, searchQuery]);
  const selected = items.find((item) => item.id === selectedItemId) ?? null;

  // Revealing belongs to one item: selecting another (or locking) hides the secret again.
  useEffect(() => {
    if (revealedId !== null && revealedId !== selectedItemId) setRevealedId(null);
  }, [selectedItemId, revealedId]);

  if (isLocked) {
    return (
      <div className="vault-locked">
        <div className="vault-locked-card">
          <div className="vault-locked-icon">
            <Lock size={28} aria-hidden />
          </div>
          <h2>Vault is locked</h2>
          <p>Use your login password or fingerprint to open your Vault.</p>
          {error && (
            <div className="vault-alert" role="alert">
              {error}
            </div>
          )}
          <button
            type="button"
            className="oxle-button oxle-button-primary"
            onClick={() => {
              setAdding(false);
              setRevealedId(null);
              void unlock();
            }}
          >
            <ShieldCheck size={16} aria-hidden />
            Unlock Vault
          </button>
        </div>
      </div>
    );
  }

  return (
    <div className="vault-home">
      <HeaderLeadingPortal>
        <button
          type="button"
          className="oxle-icon-button vault-header-button"
          aria-label="Toggle item list"
          aria-expanded={listShown}
          title={listShown ? 'Hide item list' : 'Show item list'}
          onClick={() => setListShown((v) => !v)}
        >
          <PanelLeft size={18} aria-hidden />
        </button>
      </HeaderLeadingPortal>
      <HeaderActionsPortal>
        <ToolCreateAction icon={Plus} title="New Secret" onClick={() => setAdding(true)}>
          New secret
        </ToolCreateAction>
      </HeaderActionsPortal>
      <ToolGuide tool="Vault" title="Protect local items" description="Vault locks when Oxle loses focus." />
      <div className="vault-body">
        {listShown && (
          <div className="vault-list-pane">
            <div className="vault-chips" role="group" aria-label="Categories">
              {FILTERS.map((category) => (
                <button
                  key={category}
                  type="button"
                  className={category === filterCategory ? 'vault-chip active' : 'vault-chip'}
                  aria-pressed={category === filterCategory}
                  onClick={() => setFilterCategory(category)}
                >
                  {category}
                </button>
              ))}
            </div>
            <ul className="vault-list" aria-label="Vault items">
              {shown.map((item) => {
                const Icon = iconOf(item);
                return (
                  <li key={item.id}>
                    <button
                      type="button"
                      className={item.id === selectedItemId ? 'vault-list-item active' : 'vault-list-item'}
                      aria-current={item.id === selectedItemId ? 'true' : undefined}
                      onClick={() => selectItem(item.id)}
                    >
                      <Icon size={18} aria-hidden className="vault-list-icon" />
                      <span className="vault-list-text">
                        <span className="vault-list-title">{item.title}</span>
                        <span className="vault-list-sub">{item.username || item.domain}</span>
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
            {items.length > 0 && shown.length === 0 && <div className="vault-list-empty">No matching items</div>}
          </div>
        )}
        <div className="vault-detail-pane">
          {selected ? (
            <ItemDetail
              key={selected.id}
              item={selected}
              revealed={revealedId === selected.id}
              onReveal={(reveal) => setRevealedId(reveal ? selected.id : null)}
            />
          ) : items.length === 0 ? (
            <ToolEmptyState icon={ShieldCheck} title="No secrets saved yet" description="Add a secret to store it in Vault." />
          ) : (
            <ToolEmptyState icon={ShieldCheck} title="Select an item" />
          )}
        </div>
      </div>
      {adding && (
        <AddItemDialog
          onCancel={() => setAdding(false)}
          onSave={(fields) => {
            addItem({ ...fields, notes: '', isFavorite: false });
            const added = useVaultStore.getState().items[0];
            if (added) selectItem(added.id);
            setAdding(false);
          }}
        />
      )}
    </div>
  );
}

function CopyButton({ label, text, secret = false }: { label: string; text: string; secret?: boolean }) {
  return (
    <button
      type="button"
      className="oxle-icon-button vault-icon-button"
      aria-label={label}
      title={label}
      disabled={text === ''}
      onClick={() => void copyText(text, { secret }).catch((error) => console.error('copy', error))}
    >
      <Copy size={15} aria-hidden />
    </button>
  );
}

interface ItemDetailProps {
  item: VaultItem;
  revealed: boolean;
  onReveal(reveal: boolean): void;
}

function ItemDetail({ item, revealed, onReveal }: ItemDetailProps) {
  const { updateItem, rotateSecret, deleteItem } = useVaultStore.getState();
  const [secret, setSecret] = useState(item.currentInfo);
  const [openError, setOpenError] = useState<string | null>(null);
  const history = item.history ?? [];
  const ids = { username: useId(), domain: useId(), url: useId(), notes: useId(), secret: useId() };

  useEffect(() => setSecret(item.currentInfo), [item.currentInfo]);

  const commitSecret = () => {
    if (secret !== item.currentInfo) rotateSecret(item.id, secret);
  };

  const open = () => {
    const url = (item.url ?? '').trim();
    if (!isWebAddress(url)) {
      setOpenError(OPEN_REFUSED);
      return;
    }
    setOpenError(null);
    openExternal(url).catch((error) => setOpenError(typeof error === 'string' ? error : String(error)));
  };

  return (
    <div className="vault-detail">
      <div className="vault-detail-head">
        <span className="vault-detail-category">{item.category}</span>
        <span className="vault-detail-slash" aria-hidden>
          /
        </span>
        <input
          className="vault-title-field"
          aria-label="Item Name"
          placeholder="Item Name"
          value={item.title}
          onChange={(event) => updateItem(item.id, { title: event.target.value })}
        />
        <button type="button" className="oxle-icon-button vault-icon-button vault-delete" aria-label="Delete Item" title="Delete Item" onClick={() => deleteItem(item.id)}>
          <Trash2 size={16} aria-hidden />
        </button>
      </div>

      <section className="vault-card" aria-labelledby={ids.secret}>
        <div className="vault-card-head">
          <h3 id={ids.secret}>Current Secret</h3>
          <div className="vault-card-actions">
            <button type="button" className="oxle-button vault-small-button" onClick={() => onReveal(!revealed)}>
              {revealed ? <EyeOff size={14} aria-hidden /> : <Eye size={14} aria-hidden />}
              {revealed ? 'Hide' : 'Show'}
            </button>
            <button
              type="button"
              className="oxle-button vault-small-button"
              disabled={item.currentInfo === ''}
              onClick={() => void copyText(item.currentInfo, { secret: true }).catch((error) => console.error('copy', error))}
            >
              <Copy size={14} aria-hidden />
              Copy
            </button>
          </div>
        </div>
        <input
          className="oxle-control vault-secret-field"
          type={revealed ? 'text' : 'password'}
          aria-label="Current Secret"
          value={secret}
          spellCheck={false}
          autoComplete="off"
          onChange={(event) => setSecret(event.target.value)}
          onBlur={commitSecret}
        />
      </section>

      <div className="vault-fields">
        <Field id={ids.username} label="Username" placeholder="Username..." value={item.username ?? ''} onChange={(username) => updateItem(item.id, { username })} />
        <Field id={ids.domain} label="Domain" placeholder="Domain..." value={item.domain ?? ''} onChange={(domain) => updateItem(item.id, { domain })} />
        <Field
          id={ids.url}
          label="URL"
          placeholder="https://..."
          value={item.url ?? ''}
          onChange={(url) => {
            setOpenError(null);
            updateItem(item.id, { url });
          }}
          extra={
            (item.url ?? '') !== '' && (
              <button type="button" className="oxle-icon-button vault-icon-button" aria-label="Open" title="Open" onClick={open}>
                <ExternalLink size={15} aria-hidden />
              </button>
            )
          }
        />
        {openError && (
          <div className="vault-alert" role="alert">
            {openError}
          </div>
        )}
      </div>

      <section className="vault-notes">
        <label htmlFor={ids.notes} className="vault-section-title">
          NOTES &amp; INSTRUCTIONS
        </label>
        <textarea
          id={ids.notes}
          className="oxle-control"
          placeholder="Add notes, 2FA backup codes, or instructions..."
          value={item.notes ?? ''}
          onChange={(event) => updateItem(item.id, { notes: event.target.value })}
        />
      </section>

      <section className="vault-history">
        <h3 className="vault-section-title">HISTORY ({history.length})</h3>
        {history.length === 0 ? (
          <p className="vault-history-empty">No history yet.</p>
        ) : (
          <ol className="vault-timeline">
            {history.map((entry) => (
              <li key={entry.id}>
                <time dateTime={new Date(entry.createdAt).toISOString()}>{new Date(entry.createdAt).toLocaleString()}</time>
                <code className="vault-history-value">{entry.value}</code>
                <CopyButton label="Copy earlier value" text={entry.value} secret />
              </li>
            ))}
          </ol>
        )}
      </section>
    </div>
  );
}

interface FieldProps {
  id: string;
  label: string;
  placeholder: string;
  value: string;
  onChange(value: string): void;
  extra?: ReactNode;
}

function Field({ id, label, placeholder, value, onChange, extra }: FieldProps) {
  return (
    <div className="vault-field">
      <label htmlFor={id}>{label}</label>
      <div className="vault-field-row">
        <input id={id} className="oxle-control" placeholder={placeholder} value={value} spellCheck={false} autoComplete="off" onChange={(event) => onChange(event.target.value)} />
        {extra}
        <CopyButton label={`Copy ${label}`} text={value} />
      </div>
    </div>
  );
}

interface AddItemDialogProps {
  onCancel(): void;
  onSave(fields: { title: string; category: VaultCategory; username: string; domain: string; currentInfo: string }): void;
}

function AddItemDialog({ onCancel, onSave }: AddItemDialogProps) {
  const titleId = useId();
  const [category, setCategory] = useState<VaultCategory>('Login');
  const [title, setTitle] = useState('');
  const [username, setUsername] = useState('');
  const [domain, setDomain] = useState('');
  const [secret, setSecret] = useState('');

  const submit = () => {
    if (title.trim() === '' || secret === '') return;
    onSave({ title, category, username, domain, currentInfo: secret });
  };

  return (
    <ModalDialog className="confirm-panel vault-add" overlayClassName="confirm-overlay" labelledBy={titleId} onClose={onCancel} onSubmit={submit}>
      <header className="confirm-header">
        <h2 id={titleId}>Add New Vault Item</h2>
      </header>
      <div className="vault-add-fields">
        <select className="oxle-control" aria-label="Category" value={category} onChange={(event) => setCategory(event.target.value as VaultCategory)}>
          <option value="Login">Login</option>
          <option value="Key">Key / Token</option>
          <option value="Server">Server</option>
          <option value="Other">Other</option>
        </select>
        <input className="oxle-control" aria-label="Title" placeholder="Title" value={title} autoFocus onChange={(event) => setTitle(event.target.value)} />
        <input className="oxle-control" aria-label="Username (Optional)" placeholder="Username (Optional)" value={username} autoComplete="off" onChange={(event) => setUsername(event.target.value)} />
        <input className="oxle-control" aria-label="Domain / host (Optional)" placeholder="Domain / host (Optional)" value={domain} autoComplete="off" onChange={(event) => setDomain(event.target.value)} />
        <textarea
          className="oxle-control vault-add-secret"
          aria-label="Secret Value (Password, Key...)"
          placeholder="Secret Value (Password, Key...)"
          value={secret}
          spellCheck={false}
          onChange={(event) => setSecret(event.target.value)}
        />
      </div>
      <DialogActions className="oxle-dialog-footer-bar confirm-footer" submitText="Save Item" onCancel={onCancel} />
    </ModalDialog>
  );
}
