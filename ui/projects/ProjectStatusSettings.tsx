// The project status settings, the first section of the Tools settings panel: the default status
// of new projects and one row per status definition (name, colour, exclusive group, closing flag,
// order, delete with an optional replacement).

import { ChevronDown, ChevronUp, Plus, Trash2 } from 'lucide-react';
import { useEffect, useId, useMemo, useState } from 'react';
import { ConfirmDialog } from '../shell/ConfirmDialog';
import { Dropdown, SettingsSection } from '../shell/SettingsFields';
import { useProjectsStore, type StatusDefinition } from './projectsStore';
import '../shell/controls.css';
import './Projects.css';

const HEADING = 'Projects — statuses';

export function statusUseMessage(count: number): string {
  return `${count} project(s) use this status. Choose a replacement, or remove only this status from them. Other selections remain unless they conflict with the replacement's group.`;
}

export function ProjectStatusSettings() {
  const isInitialized = useProjectsStore((s) => s.isInitialized);
  const definitions = useProjectsStore((s) => s.statusDefinitions);
  const defaultStatusId = useProjectsStore((s) => s.defaultStatusId);
  const projects = useProjectsStore((s) => s.projects);
  const addStatusDefinition = useProjectsStore((s) => s.addStatusDefinition);
  const setDefaultStatusId = useProjectsStore((s) => s.setDefaultStatusId);
  const removeStatusDefinition = useProjectsStore((s) => s.removeStatusDefinition);
  const [deleting, setDeleting] = useState<StatusDefinition | null>(null);
  const [replacement, setReplacement] = useState('');
  const groupsId = useId();

  useEffect(() => {
    // A failed load is reported by start-up; the section keeps saying it is loading.
    if (!isInitialized) useProjectsStore.getState().initialize().catch(() => {});
  }, [isInitialized]);

  const groups = useMemo(
    () => [...new Set(definitions.map((d) => d.exclusiveGroup).filter((g): g is string => !!g))],
    [definitions],
  );

  if (!isInitialized) {
    return (
      <SettingsSection title={HEADING} lead="Loading project settings…" />
    );
  }

  const defaultOptions = [{ value: '', label: 'No default status' }, ...definitions.map((d) => ({ value: d.id, label: d.name }))];
  const usedBy = deleting ? projects.filter((p) => p.statuses.includes(deleting.id)).length : 0;
  const replacements = deleting
    ? [{ value: '', label: 'Remove without replacement' }, ...definitions.filter((d) => d.id !== deleting.id).map((d) => ({ value: d.id, label: d.name }))]
    : [];

  return (
    <SettingsSection
      title={HEADING}
      className="prj-status-settings"
      headingAction={
        <button type="button" className="oxle-icon-button prj-icon-button" title="Add status" aria-label="Add status" onClick={addStatusDefinition}>
          <Plus size={16} aria-hidden />
        </button>
      }
      lead="Statuses in the same exclusive group replace one another. Leave the group empty to allow any combination. Existing selections are preserved until you change a project status."
    >
      <div className="settings-field">
        <span className="prj-settings-label">Default status for new projects</span>
        <Dropdown
          label="Default status for new projects"
          value={defaultStatusId ?? ''}
          options={defaultOptions}
          onChange={(value) => setDefaultStatusId(value === '' ? null : value)}
        />
      </div>
      <datalist id={groupsId}>
        {groups.map((g) => (
          <option key={g} value={g} />
        ))}
      </datalist>
      <ul className="prj-status-rows">
        {definitions.map((definition, index) => (
          <StatusRow
            key={definition.id}
            definition={definition}
            groupsId={groupsId}
            first={index === 0}
            last={index === definitions.length - 1}
            onDelete={() => {
              setReplacement('');
              setDeleting(definition);
            }}
          />
        ))}
      </ul>
      <p className="settings-hint">Closed statuses exclude projects from the Active projects widget. Changes are saved locally.</p>
      <ConfirmDialog
        isOpen={deleting !== null}
        type="error"
        title="Delete project status"
        message={statusUseMessage(usedBy)}
        confirmText="Delete status"
        onConfirm={() => {
          if (deleting) removeStatusDefinition(deleting.id, replacement === '' ? null : replacement);
          setDeleting(null);
        }}
        onCancel={() => setDeleting(null)}
      >
        <Dropdown className="prj-replacement" label="Replacement status" value={replacement} options={replacements} onChange={setReplacement} />
      </ConfirmDialog>
    </SettingsSection>
  );
}

interface StatusRowProps {
  definition: StatusDefinition;
  groupsId: string;
  first: boolean;
  last: boolean;
  onDelete(): void;
}

function StatusRow({ definition, groupsId, first, last, onDelete }: StatusRowProps) {
  const update = useProjectsStore((s) => s.updateStatusDefinition);
  const reorder = useProjectsStore((s) => s.reorderStatus);
  const { id, name, color, exclusiveGroup, closesProject } = definition;
  const [draftName, setDraftName] = useState(name);
  const [draftGroup, setDraftGroup] = useState(exclusiveGroup ?? '');

  // A change made elsewhere (a rename, a reload) shows in the fields.
  useEffect(() => setDraftName(name), [name]);
  useEffect(() => setDraftGroup(exclusiveGroup ?? ''), [exclusiveGroup]);

  const commitName = () => {
    const trimmed = draftName.trim();
    if (trimmed === '') setDraftName(name);
    else if (trimmed !== name) update(id, { name: trimmed });
    else setDraftName(name);
  };

  const commitGroup = () => {
    const trimmed = draftGroup.trim();
    const group = trimmed === '' ? null : trimmed;
    setDraftGroup(trimmed);
    if (group !== exclusiveGroup) update(id, { exclusiveGroup: group });
  };

  return (
    <li className="prj-status-row">
      <label className="prj-status-field prj-status-name">
        <span>Name</span>
        <input
          className="oxle-control settings-input"
          aria-label={`Name for ${name}`}
          value={draftName}
          onChange={(e) => setDraftName(e.target.value)}
          onBlur={commitName}
        />
      </label>
      <label className="prj-status-field">
        <span>Color</span>
        <input
          type="color"
          className="prj-color-input"
          aria-label={`Color for ${name}`}
          value={color.toLowerCase()}
          onChange={(e) => update(id, { color: e.target.value })}
        />
      </label>
      <label className="prj-status-field prj-status-group">
        <span>Exclusive group</span>
        <input
          className="oxle-control settings-input"
          list={groupsId}
          placeholder="None"
          aria-label={`Exclusive group for ${name}`}
          value={draftGroup}
          onChange={(e) => setDraftGroup(e.target.value)}
          onBlur={commitGroup}
        />
      </label>
      <label className="prj-status-closed">
        <input type="checkbox" checked={closesProject} onChange={(e) => update(id, { closesProject: e.target.checked })} />
        <span>Closed</span>
      </label>
      <div className="prj-status-actions">
        <button type="button" className="oxle-icon-button prj-icon-button" title="Move up" aria-label={`Move ${name} up`} disabled={first} onClick={() => reorder(id, -1)}>
          <ChevronUp size={16} aria-hidden />
        </button>
        <button type="button" className="oxle-icon-button prj-icon-button" title="Move down" aria-label={`Move ${name} down`} disabled={last} onClick={() => reorder(id, 1)}>
          <ChevronDown size={16} aria-hidden />
        </button>
        <button type="button" className="oxle-icon-button prj-icon-button prj-danger" title="Delete status" aria-label={`Delete ${name}`} onClick={onDelete}>
          <Trash2 size={16} aria-hidden />
        </button>
      </div>
    </li>
  );
}
