// Start-up time and idle memory of the shipped program beside a bare WebKitGTK program with the
// same window and web view (bench/bare_webview.cpp), so that only the page and the host differ.
//   cmake --preset default && cmake --build --preset default
//   cmake --preset bench && cmake --build --preset bench
//   scripts/with-display.sh node bench/startup.bench.mjs [runs]      (default 7 runs each)
// Start-up is the time from process start until the page's first answered command, seen as the
// folder that the answer creates (Oxle's configuration folder, made by the settings load; the bare
// program's ready folder). Memory is the proportional set size (PSS, from smaps_rollup) summed
// over the program and its web-engine processes after the same idle wait, the median of a few
// samples a second apart; RSS would count the shared libraries once per process. The library
// part of PSS also moves with other programs that map the same libraries (other web views on the
// machine), so the anonymous part is shown too. The two programs take turns, each run with a
// fresh home.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { root, startProgram } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 7);
const idleMs = Number(process.env.IDLE_MS ?? 8000);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const programs = [
  { name: 'Oxle', binary: path.join(root, 'build/default/oxle'), ready: (home) => home.configDir },
  { name: 'bare', binary: path.join(root, 'build/bench/bare_webview'), ready: (home) => path.join(home.home, '.config', 'bare-webview-ready') },
];
for (const p of programs) if (!existsSync(p.binary)) throw new Error(`${p.binary} is missing: build it first (see the top of this file)`);

function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const out = [];
  const walk = (p) => { out.push(p); for (const c of children.get(p) ?? []) walk(c); };
  walk(pid);
  return out;
}

// PSS and its anonymous part in KiB, and the process's name.
function pss(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))?.[1] ?? 0);
    const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    return { name, pss: field('Pss'), anon: field('Pss_Anon') };
  } catch {
    return { name: '?', pss: 0, anon: 0 };
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = Object.fromEntries(programs.map((p) => [p.name, { times: [], total: [], anon: [], parts: [] }]));
for (let i = 0; i < runs; i++) {
  for (const p of programs) {
    const started = process.hrtime.bigint();
    const app = await startProgram({ binary: p.binary });
    const ready = p.ready(app.home);
    while (!existsSync(ready)) await sleep(2);
    const r = results[p.name];
    r.times.push(Number(process.hrtime.bigint() - started) / 1e6);
    await sleep(idleMs);
    const samples = [];
    for (let k = 0; k < 5; k++) {
      if (k) await sleep(1000);
      const parts = processTree(app.child.pid).map(pss).filter((x) => x.pss > 0);
      samples.push({ parts, total: parts.reduce((s, x) => s + x.pss, 0) / 1024, anon: parts.reduce((s, x) => s + x.anon, 0) / 1024 });
    }
    samples.sort((a, b) => a.total - b.total);
    const mid = samples[Math.floor(samples.length / 2)];
    r.total.push(mid.total);
    r.anon.push(median(samples.map((x) => x.anon)));
    r.parts.push(mid.parts);
    await app.stop();
  }
}

// The run whose total is the median, for the split by process.
const medianParts = (r) => r.parts[r.total.indexOf(median(r.total))];
const oxle = results.Oxle;
const bare = results.bare;
const row = (label, a, b, diff) => console.log(`${label.padEnd(34)}${a.padStart(12)}${b.padStart(12)}${diff.padStart(14)}`);
console.log(`${runs} runs each, medians; memory after ${idleMs / 1000} s idle (median of 5 samples)`);
row('', 'Oxle', 'bare', 'Oxle - bare');
row('start-up to first answer (ms)', median(oxle.times).toFixed(0), median(bare.times).toFixed(0), `x${(median(oxle.times) / median(bare.times)).toFixed(2)}`);
row('PSS, all processes (MiB)', median(oxle.total).toFixed(1), median(bare.total).toFixed(1), `+${(median(oxle.total) - median(bare.total)).toFixed(1)}`);
row('  of it anonymous (MiB)', median(oxle.anon).toFixed(1), median(bare.anon).toFixed(1), `+${(median(oxle.anon) - median(bare.anon)).toFixed(1)}`);
const byName = (parts) => {
  const m = new Map();
  for (const x of parts) {
    const entry = m.get(x.name) ?? { pss: 0, anon: 0 };
    entry.pss += x.pss / 1024;
    entry.anon += x.anon / 1024;
    m.set(x.name, entry);
  }
  return m;
};
const oxleParts = byName(medianParts(oxle));
const bareParts = byName(medianParts(bare));
const cell = (e) => (e ? `${e.pss.toFixed(1)} (${e.anon.toFixed(1)})` : '-');
console.log('the median run by process, PSS (anonymous) in MiB:');
row('  the program itself', cell(oxleParts.get('oxle')), cell(bareParts.get('bare_webview')), '');
const names = [...new Set([...oxleParts.keys(), ...bareParts.keys()])].filter((n) => n !== 'oxle' && n !== 'bare_webview');
for (const n of names) row(`  ${n}`, cell(oxleParts.get(n)), cell(bareParts.get(n)), '');
console.log(`start-up runs (ms): Oxle ${oxle.times.map((t) => t.toFixed(0)).join(', ')}; bare ${bare.times.map((t) => t.toFixed(0)).join(', ')}`);
console.log(`PSS runs (MiB): Oxle ${oxle.total.map((t) => t.toFixed(0)).join(', ')}; bare ${bare.total.map((t) => t.toFixed(0)).join(', ')}`);
