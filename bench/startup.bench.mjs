// Start-up time and idle memory of the shipped program.
//   scripts/with-display.sh node bench/startup.bench.mjs [runs]
// Start-up is the time from process start until the page's first answered command, seen as the
// configuration folder that the settings load creates. Memory is the resident set of the program
// and its web-engine processes after three idle seconds.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { startProgram } from '../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const ppid = Number(readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const out = [];
  const walk = (p) => { out.push(p); for (const c of children.get(p) ?? []) walk(c); };
  walk(pid);
  return out;
}

function rssKiB(pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);
  } catch {
    return 0;
  }
}

const times = [];
const memory = [];
for (let i = 0; i < runs; i++) {
  const started = process.hrtime.bigint();
  const app = await startProgram();
  while (!existsSync(app.home.configDir)) await sleep(2);
  times.push(Number(process.hrtime.bigint() - started) / 1e6);
  await sleep(3000);
  memory.push(descendants(app.child.pid).reduce((sum, p) => sum + rssKiB(p), 0) / 1024);
  await app.stop();
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`start-up to first answered command: median ${median(times).toFixed(0)} ms over ${runs} runs (${times.map((t) => t.toFixed(0)).join(', ')})`);
console.log(`resident memory once idle (program and web-engine processes): median ${median(memory).toFixed(1)} MiB`);
