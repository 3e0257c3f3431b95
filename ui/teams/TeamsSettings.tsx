// The BambooHR section of the Tools settings panel: the company's subdomain and the API key,
// which the teams store keeps in its protected store.

import { useState } from 'react';
import { Field, SaveRow, SecretInput, SettingsSection, useSavedNotice } from '../shell/SettingsFields';
import { BAMBOO_HOST_DOMAIN, normalizeSubdomain } from './bamboo';
import { useTeamsStore } from './teamsStore';
import './Teams.css';

export const SUBDOMAIN_REFUSED = 'Enter only your BambooHR subdomain (for example: company).';

/** The stored subdomain as the input shows it: without "https://" and the domain suffix. */
export function subdomainInputText(stored: string): string {
  let value = stored.replace(/^https:\/\//i, '');
  const suffix = `.${BAMBOO_HOST_DOMAIN}`;
  if (value.toLowerCase().endsWith(suffix)) value = value.slice(0, -suffix.length);
  return value;
}

export function TeamsSettings() {
  const setConfig = useTeamsStore((s) => s.setConfig);
  const [subdomain, setSubdomain] = useState(() => subdomainInputText(useTeamsStore.getState().config.bambooDomain));
  const [apiKey, setApiKey] = useState(() => useTeamsStore.getState().config.bambooApiKey);
  const [error, setError] = useState<string | null>(null);
  const { saved, showSaved, hideSaved } = useSavedNotice();

  const save = () => {
    let domain = '';
    if (subdomain.trim() !== '') {
      const normalized = normalizeSubdomain(subdomain);
      if (normalized === null) {
        hideSaved();
        setError(SUBDOMAIN_REFUSED);
        return;
      }
      domain = normalized;
    }
    setError(null);
    setConfig({ bambooDomain: domain, bambooApiKey: apiKey });
    showSaved();
  };

  return (
    <SettingsSection title="BambooHR Integration" lead="Connect to BambooHR to sync time-off and employee details.">
      <div className="settings-grid">
        <Field label="Subdomain">
          {(id) => (
            <div className="teams-subdomain">
              <span className="teams-subdomain-fixed">https://</span>
              <input
                id={id}
                className="oxle-control settings-input"
                type="text"
                spellCheck={false}
                autoComplete="off"
                placeholder="company"
                value={subdomain}
                onChange={(event) => setSubdomain(event.target.value)}
              />
              <span className="teams-subdomain-fixed">.{BAMBOO_HOST_DOMAIN}</span>
            </div>
          )}
        </Field>
        <Field label="API Key" hint="Stored in an encrypted local file.">
          {(id) => <SecretInput id={id} secretName="key" placeholder="BambooHR API Key" value={apiKey} onChange={setApiKey} />}
        </Field>
      </div>
      {error && (
        <p className="teams-settings-error" role="alert">
          {error}
        </p>
      )}
      <SaveRow label="Save Configuration" saved={saved} onSave={save} />
    </SettingsSection>
  );
}
