// The BambooHR section of the Tools settings panel: the company's subdomain and the API key,
// which the teams store keeps in its protected store.

import { Eye, EyeOff, Save } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';
import { BAMBOO_HOST_DOMAIN, normalizeSubdomain } from './bamboo';
import { useTeamsStore } from './teamsStore';
import '../worktools/WorkToolsSettings.css';
import './Teams.css';

export const SUBDOMAIN_REFUSED = 'Enter only your BambooHR subdomain (for example: company).';
const SAVED_NOTICE_MS = 2000;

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
  const [showKey, setShowKey] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const subdomainId = useId();
  const keyId = useId();

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const save = () => {
    let domain = '';
    if (subdomain.trim() !== '') {
      const normalized = normalizeSubdomain(subdomain);
      if (normalized === null) {
        setSaved(false);
        setError(SUBDOMAIN_REFUSED);
        return;
      }
      domain = normalized;
    }
    setError(null);
    setConfig({ bambooDomain: domain, bambooApiKey: apiKey });
    setSaved(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setSaved(false), SAVED_NOTICE_MS);
  };

  return (
    <section className="wts-section" aria-labelledby="wts-bamboo">
      <h3 id="wts-bamboo">BambooHR Integration</h3>
      <p className="wts-lead">Connect to BambooHR to sync time-off and employee details.</p>
      <div className="wts-grid">
        <div className="wts-field">
          <label htmlFor={subdomainId}>Subdomain</label>
          <div className="teams-subdomain">
            <span className="teams-subdomain-fixed">https://</span>
            <input
              id={subdomainId}
              className="wts-input"
              type="text"
              spellCheck={false}
              autoComplete="off"
              placeholder="company"
              value={subdomain}
              onChange={(event) => setSubdomain(event.target.value)}
            />
            <span className="teams-subdomain-fixed">.{BAMBOO_HOST_DOMAIN}</span>
          </div>
        </div>
        <div className="wts-field">
          <label htmlFor={keyId}>API Key</label>
          <div className="wts-secret">
            <input
              id={keyId}
              className="wts-input"
              type={showKey ? 'text' : 'password'}
              autoComplete="off"
              spellCheck={false}
              placeholder="BambooHR API Key"
              value={apiKey}
              onChange={(event) => setApiKey(event.target.value)}
            />
            <button
              type="button"
              className="wts-reveal"
              aria-label={showKey ? 'Hide key' : 'Show key'}
              aria-pressed={showKey}
              onClick={() => setShowKey((was) => !was)}
            >
              {showKey ? <EyeOff size={16} aria-hidden /> : <Eye size={16} aria-hidden />}
            </button>
          </div>
          <div className="wts-hint">Stored in an encrypted local file.</div>
        </div>
      </div>
      {error && (
        <p className="teams-settings-error" role="alert">
          {error}
        </p>
      )}
      <div className="wts-actions">
        <button type="button" className="oxle-button oxle-button-primary" onClick={save}>
          <Save size={16} aria-hidden /> Save Configuration
        </button>
        {saved && (
          <span className="wts-saved" role="status">
            Saved securely.
          </span>
        )}
      </div>
    </section>
  );
}
