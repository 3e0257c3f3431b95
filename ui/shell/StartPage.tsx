import { useEffect, useState } from 'react';
import { getVersion, isHost } from '../bridge';

// A first page that shows the back end answering; the full frame replaces it.
export function StartPage() {
  const [status, setStatus] = useState('Connecting…');
  useEffect(() => {
    if (!isHost()) {
      setStatus('Open Oxle from its desktop window.');
      return;
    }
    getVersion().then(
      (version) => setStatus(`Oxle ${version}`),
      (error) => setStatus(String(error)),
    );
  }, []);
  return (
    <main className="start-page">
      <h1>Oxle</h1>
      <p data-testid="status">{status}</p>
    </main>
  );
}
