import { ArrowRight, Check, Folder } from 'lucide-react';
import { motion } from 'motion/react';
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import logoUrl from '../assets/logo.png';
import { useAutoDismissHold } from './autoDismissHold';
import './Onboarding.css';

const FADE_SECONDS = 0.8;

/** The welcome page shown after a settings reset. */
export function Onboarding() {
  const navigate = useNavigate();
  const [leaving, setLeaving] = useState(false);

  // The window must not minimise while the user reads this page.
  useEffect(() => useAutoDismissHold.getState().hold(), []);

  useEffect(() => {
    if (!leaving) return;
    const timer = window.setTimeout(() => navigate('/', { replace: true }), FADE_SECONDS * 1000);
    return () => window.clearTimeout(timer);
  }, [leaving, navigate]);

  return (
    <motion.div
      className="onboarding"
      initial={{ opacity: 0 }}
      animate={{ opacity: leaving ? 0 : 1 }}
      transition={{ duration: leaving ? FADE_SECONDS : 0.4, ease: 'easeOut' }}
    >
      <div className="onboarding-blob onboarding-blob-a" />
      <div className="onboarding-blob onboarding-blob-b" />
      <div className="onboarding-blob onboarding-blob-c" />
      <div className="onboarding-columns">
        <section className="onboarding-intro">
          <div className="onboarding-logo-tile">
            <img src={logoUrl} alt="Oxle Logo" width={64} height={64} />
          </div>
          <h1>Welcome to Oxle</h1>
          <p>
            The privacy-focused, modular shell for your digital life. Organize your tasks, media, and tools in one
            unified space.
          </p>
        </section>
        <section className="onboarding-step" aria-labelledby="onboarding-step-title">
          <h2 id="onboarding-step-title">Configuration</h2>
          <p>
            Oxle keeps your workspace in a managed local folder. You can open your Notes folder from inside Tools
            whenever you need it.
          </p>
          <div className="onboarding-folder selected">
            <Folder size={22} aria-hidden />
            <span>Managed Oxle Workspace</span>
            <Check size={16} className="onboarding-folder-check" aria-hidden />
          </div>
          <button
            type="button"
            className="oxle-button oxle-button-primary onboarding-start"
            disabled={leaving}
            onClick={() => setLeaving(true)}
          >
            Get Started
            <ArrowRight size={16} aria-hidden />
          </button>
        </section>
      </div>
    </motion.div>
  );
}
