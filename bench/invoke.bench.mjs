// Invoke round trip measured in the page: our invoke (request thread, permission check, routing,
// answer posted back) against the floor of a bare script-message round trip answered at once.
// Needs the e2e build and a display:  scripts/with-display.sh node bench/invoke.bench.mjs
import { startOxle, tempHome } from '../tests/e2e/harness.mjs';

// BENCH_ENV=NAME=value,NAME=value sets variables for the program under test.
const home = tempHome();
for (const pair of (process.env.BENCH_ENV ?? '').split(',').filter(Boolean)) {
  const [name, value] = pair.split('=');
  home.env[name] = value;
}
const app = await startOxle({ home });
try {
  const result = await app.run(async () => {
    const floor = (m) => window.webkit.messageHandlers.oxleFloor.postMessage(m);
    const ours = () => window.__OXLE__.invoke('plugin:app|version', {});
    const bare = () => floor('{}');
    const stats = (xs) => {
      const s = [...xs].sort((a, b) => a - b);
      return { median: s[Math.floor(s.length / 2)], p99: s[Math.floor(s.length * 0.99)] };
    };
    // The page's clock is coarse (about 1 ms), so each sample times a batch and divides. Floor and
    // ours take turns, sample by sample, so that a busy machine slows both alike; the ratio is
    // taken within each pair.
    async function time(fn, batch, width) {
      const t = performance.now();
      for (let i = 0; i < batch; i++) {
        if (width === 1) await fn();
        else await Promise.all(Array.from({ length: width }, fn));
      }
      return (performance.now() - t) / batch;
    }
    async function compare(samples, batch, width) {
      const floors = [], ours_ = [], ratios = [];
      for (let k = 0; k < samples; k++) {
        const f = await time(bare, batch, width);
        const o = await time(ours, batch, width);
        floors.push(f);
        ours_.push(o);
        ratios.push(o / f);
      }
      return { floor: stats(floors), ours: stats(ours_), ratio: stats(ratios).median };
    }
    for (let i = 0; i < 200; i++) { await ours(); await bare(); }  // warm up
    const out = {};
    out.sequential = await compare(101, 50, 1);
    out.concurrent = await compare(101, 5, 64);
    return out;
  });
  const fmt = (s) => `median ${s.median.toFixed(3)} ms, p99 ${s.p99.toFixed(3)} ms`;
  console.log('per call, sequential; per round of 64 calls in flight; 101 paired samples each:');
  for (const [label, r] of [['sequential  ', result.sequential], ['64 in flight', result.concurrent]]) {
    console.log(`${label} floor: ${fmt(r.floor)}`);
    console.log(`${label} ours:  ${fmt(r.ours)}  (median ratio ${r.ratio.toFixed(2)})`);
  }
} finally {
  await app.stop();
}
