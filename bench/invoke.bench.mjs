// Invoke round trip measured in the page: our invoke (request thread, permission check, routing,
// answer posted back) against the floor of a bare script-message round trip answered at once.
// Needs the e2e build and a display:  scripts/with-display.sh node bench/invoke.bench.mjs
import { startOxle } from '../tests/e2e/harness.mjs';

const app = await startOxle();
try {
  const result = await app.run(async () => {
    const floor = (m) => window.webkit.messageHandlers.oxleFloor.postMessage(m);
    const ours = () => window.__OXLE__.invoke('plugin:app|version', {});
    const bare = () => floor('{}');
    const stats = (xs) => {
      const s = [...xs].sort((a, b) => a - b);
      return { median: s[Math.floor(s.length / 2)], p99: s[Math.floor(s.length * 0.99)] };
    };
    // The page's clock is coarse (about 1 ms), so each sample times a batch and divides.
    async function sequential(fn, samples, batch) {
      const times = [];
      for (let k = 0; k < samples; k++) {
        const t = performance.now();
        for (let i = 0; i < batch; i++) await fn();
        times.push((performance.now() - t) / batch);
      }
      return stats(times);
    }
    // One sample: `waves` rounds of `width` calls in flight at once; the time of one round.
    async function concurrent(fn, samples, waves, width) {
      const times = [];
      for (let k = 0; k < samples; k++) {
        const t = performance.now();
        for (let w = 0; w < waves; w++) await Promise.all(Array.from({ length: width }, fn));
        times.push((performance.now() - t) / waves);
      }
      return stats(times);
    }
    for (let i = 0; i < 200; i++) { await ours(); await bare(); }  // warm up
    const out = {};
    out.sequentialFloor = await sequential(bare, 60, 100);
    out.sequentialOurs = await sequential(ours, 60, 100);
    out.concurrentFloor = await concurrent(bare, 40, 10, 64);
    out.concurrentOurs = await concurrent(ours, 40, 10, 64);
    return out;
  });
  const fmt = (s) => `median ${s.median.toFixed(3)} ms, p99 ${s.p99.toFixed(3)} ms`;
  console.log('per call, sequential; per round of 64 calls in flight:');
  console.log(`sequential  floor: ${fmt(result.sequentialFloor)}`);
  console.log(`sequential  ours:  ${fmt(result.sequentialOurs)}  (median ratio ${(result.sequentialOurs.median / result.sequentialFloor.median).toFixed(2)})`);
  console.log(`64 in flight floor: ${fmt(result.concurrentFloor)}`);
  console.log(`64 in flight ours:  ${fmt(result.concurrentOurs)}  (median ratio ${(result.concurrentOurs.median / result.concurrentFloor.median).toFixed(2)})`);
} finally {
  await app.stop();
}
