// Steps per second of the page at "as fast as it goes" in headless
// Chromium against the same WebAssembly core stepped bare under Node, at
// cell sizes 1, 4 and 10, in turns (Node, page, Node, page, ...) so both
// see the same load. Usage (after scripts/web.sh):
//   node web/bench/page_speed.mjs [SECONDS_PER_MEASURE] [ROUNDS]
import { createRequire } from 'node:module';
import path from 'node:path';
import os from 'node:os';
import { serve, launchBrowser, buildWeb } from '../tests/support.mjs';

const seconds = Number(process.argv[2] ?? 10);
const rounds = Number(process.argv[3] ?? 3);
const cellSizes = [1, 4, 10];

const createPathSystem = createRequire(import.meta.url)(path.join(buildWeb, 'path-system-core.js'));
const ps = await createPathSystem();

function nodeStepsPerSecond(cellSize) {
  const w = new ps.WebWorld();
  w.setup(String(cellSize), '1', '1');
  const warm = performance.now() + 1000;
  while (performance.now() < warm) w.step(100);
  const start = performance.now();
  const first = w.stepCount();
  let run = 100;
  while (performance.now() - start < seconds * 1000) {
    const t = performance.now();
    w.step(run);
    // Runs of about 8 ms, as the page's worker makes them.
    run = Math.max(1, Math.round((run * 8) / Math.max(performance.now() - t, 0.01)));
  }
  const rate = (w.stepCount() - first) / ((performance.now() - start) / 1000);
  w.delete();
  return rate;
}

const server = await serve();
const browser = await launchBrowser();

async function pageStepsPerSecond(cellSize) {
  const page = await browser.newPage();
  await page.goto(`${server.url}?seed=1&pace=max&cell-size=${cellSize}`);
  const shown = () => page.evaluate(() => Number(document.getElementById('picture').dataset.step ?? 0));
  await page.waitForFunction(() => Number(document.getElementById('picture').dataset.step ?? 0) > 0);
  await page.waitForTimeout(1000);
  const first = await shown();
  const start = performance.now();
  await page.waitForTimeout(seconds * 1000);
  const last = await shown();
  const rate = (last - first) / ((performance.now() - start) / 1000);
  await page.close();
  return rate;
}

console.log(`${os.cpus()[0].model}, ${os.cpus().length} cores, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
console.log(`kernel ${ps.kernel()}, ${seconds} s a measure, ${rounds} rounds`);
console.log('cell size | Node steps/s | page steps/s | page / Node');
try {
  for (const cellSize of cellSizes) {
    const node = [];
    const page = [];
    for (let round = 0; round < rounds; ++round) {
      node.push(nodeStepsPerSecond(cellSize));
      page.push(await pageStepsPerSecond(cellSize));
    }
    const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];
    const n = median(node);
    const p = median(page);
    console.log(`${cellSize} | ${Math.round(n)} | ${Math.round(p)} | ${(p / n).toFixed(2)}   (each round: Node ${node.map(Math.round).join(', ')}; page ${page.map(Math.round).join(', ')})`);
  }
  console.log(`load average after: ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
} finally {
  await browser.close();
  await server.close();
}
