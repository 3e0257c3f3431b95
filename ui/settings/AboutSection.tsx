// The About section: the product, its version and updates, what it is for, and attributions.
import type { ReactNode } from 'react';
import { openExternal } from '../bridge';
import { UpdatesSection } from '../update/UpdatesSection';
import { useUpdateStore } from '../update/updateStore';

const CARDS: readonly (readonly [string, string])[] = [
  ['Modular by Design', 'Enable only what you need. From media center to productivity tools.'],
  ['Minimal Footprint', 'A native host and a small web interface that start quickly and stay light on memory.'],
  ['Portable Data', 'Core data lives in visible files, with private credentials moving into encrypted storage.'],
  ['Glanceable Info', 'High-density, low-friction UI that respects your cognitive load.'],
];

// Addresses open in the default browser, never inside the window.
function Outside({ href, children }: { href: string; children: ReactNode }) {
  return (
    <a
      href={href}
      onClick={(event) => {
        event.preventDefault();
        openExternal(href).catch((error) => console.warn('Could not open the address:', String(error)));
      }}
    >
      {children}
    </a>
  );
}

export function AboutSection() {
  const version = useUpdateStore((s) => s.currentVersion);
  return (
    <div className="settings-about">
      <header className="settings-about-product">
        <img src="/logo.png" alt="Oxle" width={64} height={64} />
        <div>
          <h2>Oxle</h2>
          {version !== '' && <div className="settings-about-version">Version {version}</div>}
        </div>
      </header>
      <UpdatesSection />
      <p className="settings-about-description">
        Oxle is a high-performance, modular "Start Menu for your Day." It acts as an extensible shell designed to help remote
        workers and power users stay focused with highly glanceable information, portable file-backed data, and simplified
        workflows.
      </p>
      <div className="settings-about-cards">
        {CARDS.map(([title, line]) => (
          <div key={title} className="settings-about-card">
            <h3>{title}</h3>
            <p>{line}</p>
          </div>
        ))}
      </div>
      <section className="settings-about-attributions" aria-labelledby="settings-attributions">
        <h3 id="settings-attributions">Attributions</h3>
        <p>
          The window is drawn with <Outside href="https://www.gtk.org/">GTK</Outside> and{' '}
          <Outside href="https://webkitgtk.org/">WebKitGTK</Outside>; the back end uses{' '}
          <Outside href="https://curl.se/libcurl/">libcurl</Outside>, <Outside href="https://icu.unicode.org/">ICU</Outside>,{' '}
          <Outside href="https://github.com/google/brotli">Brotli</Outside>,{' '}
          <Outside href="https://libarchive.org/">libarchive</Outside>,{' '}
          <Outside href="https://libsodium.org/">libsodium</Outside>, <Outside href="https://taglib.org/">TagLib</Outside>,{' '}
          <Outside href="https://github.com/nlohmann/json">JSON for Modern C++</Outside>,{' '}
          <Outside href="https://fmt.dev/">fmt</Outside>, libsecret and polkit.
        </p>
        <p>
          The interface is built with <Outside href="https://react.dev/">React</Outside>,{' '}
          <Outside href="https://reactrouter.com/">React Router</Outside>,{' '}
          <Outside href="https://zustand.docs.pmnd.rs/">Zustand</Outside>,{' '}
          <Outside href="https://motion.dev/">Motion</Outside>,{' '}
          <Outside href="https://github.com/remarkjs/react-markdown">react-markdown</Outside> and{' '}
          <Outside href="https://github.com/react-syntax-highlighter/react-syntax-highlighter">
            react-syntax-highlighter
          </Outside>
          , and compiled with <Outside href="https://vite.dev/">Vite</Outside>.
        </p>
        <p>
          Icons come from <Outside href="https://lucide.dev/">Lucide</Outside> (ISC licence), drawn as duotone in the
          rosters. The Fluent roster theme contains original Oxle SVG artwork inspired by Windows 11 design
          guidance, not official Microsoft icons.
        </p>
        <p>
          Services, each used only when you set it up: Jira Cloud for issue details, BambooHR for the team roster,
          a Jellyfin or Emby server for media, and <Outside href="https://lrclib.net/">LRCLIB</Outside> for lyrics.
        </p>
      </section>
    </div>
  );
}
