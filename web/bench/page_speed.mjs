// Steps per second of the page at "as fast as it goes" in headless
// Chromium, against the same WebAssembly core stepped bare under Node and
// the native runner (build/path-system, its best kernel), at cell sizes 1,
// 4 and 10: seed 1, one agent, as scripts/web-speed.sh. One run, in turns
// (native, Node, page, native, ...) so all three see the same load; each
// figure is the median of the rounds.
//
// Every figure is wall-clock time over the same number of steps, as a user
// waits for them:
// - native: a whole process of --steps N less one of --steps 0;
// - Node: a fresh world after a second of warm-up, N steps in runs of about
//   8 ms (as the page's worker makes them);
// - page: opened with ?seed=1&pace=max&cell-size=K, a second after its
//   first picture, from the step a shown picture has to the first shown
//   picture N steps later, timed by the page's clock at the screen
//   refreshes that showed them. The pictures, the coverage plot and the
//   messages between worker and page are part of it; the last column is
//   the pictures shown a second, of the screen refreshes a second.
//
// Usage (after scripts/build.sh and scripts/web.sh; npm ci in web/):
//   node web/bench/page_speed.mjs [STEPS_AT_CELL_SIZE_4] [ROUNDS]
// (defaults 1000000 and 3; cell size 1 runs a sixteenth of the steps, cell
// size 10 four times as many).
import { createRequire } from 'node:module';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import os from 'node:os';
import { serve, launchBrowser, buildWeb, nativeProgram } from '../tests/support.mjs';

const steps4 = Number(process.argv[2] ?? 1000000);
const rounds = Number(process.argv[3] ?? 3);
const sizes = [
  { cellSize: 1, steps: Math.round(steps4 / 16) },
  { cellSize: 4, steps: steps4 },
  { cellSize: 10, steps: steps4 * 4 },
];
const WARM_UP_MS = 1000;
const RUN_MS = 8;

const createPathSystem = createRequire(import.meta.url)(path.join(buildWeb, 'path-system-core.js'));
const ps = await createPathSystem();

function nativeSeconds(cellSize, steps) {
  const start = performance.now();
  const run = spawnSync(nativeProgram, ['--headless', '--seed', '1', '--cell-size', `${cellSize}`, '--steps', `${steps}`]);
  const seconds = (performance.now() - start) / 1000;
  if (run.status !== 0) throw new Error(`${nativeProgram} failed: ${run.stderr}`);
  return seconds;
}

function nativeStepsPerSecond(cellSize, steps) {
  return steps / Math.max(nativeSeconds(cellSize, steps) - nativeSeconds(cellSize, 0), 1e-3);
}

// n steps of w in runs of about RUN_MS, each sized from the last.
function stepInRuns(w, n) {
  let run = 16;
  let left = n;
  while (left > 0) {
    const t = performance.now();
    const now = Math.min(run, left);
    w.step(now);
    left -= now;
    run = Math.max(1, Math.min(2 * now, Math.round((now * RUN_MS) / Math.max(performance.now() - t, 0.01))));
  }
}

function nodeStepsPerSecond(cellSize, steps) {
  const w = new ps.WebWorld();
  try {
    const error = w.setup(String(cellSize), '1', '1');
    if (error) throw new Error(error);
    const warm = performance.now() + WARM_UP_MS;
    while (performance.now() < warm) stepInRuns(w, 100);
    const start = performance.now();
    stepInRuns(w, steps);
    return steps / ((performance.now() - start) / 1000);
  } finally {
    w.delete();
  }
}

const server = await serve();
const browser = await launchBrowser();

async function pageStepsPerSecond(cellSize, steps) {
  const page = await browser.newPage();
  try {
    await page.goto(`${server.url}?seed=1&pace=max&cell-size=${cellSize}`);
    const shownStep = () => Number(document.getElementById('picture').dataset.step ?? 0);
    await page.waitForFunction(shownStep, undefined, { polling: 'raf' });
    const span = await page.evaluate(
      ({ warmUpMs, steps }) =>
        new Promise((resolve) => {
          const step = () => Number(document.getElementById('picture').dataset.step ?? 0);
          const warm = performance.now() + warmUpMs;
          let first = null;
          let shown = step();
          let pictures = 0;
          let refreshes = 0;
          const refresh = (t) => {
            if (first === null && t >= warm) first = { step: step(), t };
            if (first !== null) {
              ++refreshes;
              if (step() !== shown) ++pictures;
            }
            shown = step();
            if (first !== null && step() >= first.step + steps)
              return resolve({ steps: step() - first.step, ms: t - first.t, pictures, refreshes });
            requestAnimationFrame(refresh);
          };
          requestAnimationFrame(refresh);
        }),
      { warmUpMs: WARM_UP_MS, steps },
    );
    const state = await page.evaluate(() => document.getElementById('Lbl_state').textContent);
    if (state !== 'running') throw new Error(`the page is ${state}, not running`);
    return { rate: span.steps / (span.ms / 1000), pictures: span.pictures / (span.ms / 1000), refreshes: span.refreshes / (span.ms / 1000) };
  } finally {
    await page.close();
  }
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
const loads = () => os.loadavg().map((l) => l.toFixed(1)).join(' ');
console.log(`${os.cpus()[0].model}, ${os.cpus().length} cores, load average ${loads()}`);
console.log(`Node ${process.version}, module kernel ${ps.kernel()}, ${browser.version()}; ${rounds} rounds, median of each`);
console.log('| cell size | steps | native steps/s | Node steps/s | page steps/s | Node / native | page / Node | page pictures/s |');
console.log('|---:|---:|---:|---:|---:|---:|---:|---:|');
const rows = [];
try {
  for (const { cellSize, steps } of sizes) {
    const native = [];
    const node = [];
    const page = [];
    const pictures = [];
    const refreshes = [];
    for (let round = 0; round < rounds; ++round) {
      native.push(nativeStepsPerSecond(cellSize, steps));
      node.push(nodeStepsPerSecond(cellSize, steps));
      const shown = await pageStepsPerSecond(cellSize, steps);
      page.push(shown.rate);
      pictures.push(shown.pictures);
      refreshes.push(shown.refreshes);
    }
    const [n, w, p] = [median(native), median(node), median(page)];
    console.log(`| ${cellSize} | ${steps} | ${Math.round(n)} | ${Math.round(w)} | ${Math.round(p)} | ${(w / n).toFixed(2)} | ${(p / w).toFixed(2)} | ${Math.round(median(pictures))} of ${Math.round(median(refreshes))} |`);
    rows.push(`cell size ${cellSize}: native ${native.map(Math.round).join(', ')}; Node ${node.map(Math.round).join(', ')}; page ${page.map(Math.round).join(', ')}; page pictures/s ${pictures.map(Math.round).join(', ')}`);
  }
  console.log('Each round (steps/s):');
  for (const row of rows) console.log(`  ${row}`);
  console.log(`load average after: ${loads()}`);
} finally {
  await browser.close();
  await server.close();
}
