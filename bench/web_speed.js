// Steps per second of the WebAssembly core under Node against the native
// runner, at the cell sizes given, in one run on one machine. Run by
// scripts/web-speed.sh; prints the table of docs/browser.md.
//
// Every figure is CPU time (user + system), the best of three: for the
// native runner a whole process less one of 0 steps (from /usr/bin/time),
// for the module the step calls alone (process.cpuUsage), so that what the
// shared machine gives to other work counts as little as it can.
'use strict';
const { spawnSync } = require('node:child_process');

const [modulePath, binary, ...sizeSteps] = process.argv.slice(2);
const seed = '1';

function nativeSeconds(cellSize, steps, kernel) {
  let best = Infinity;
  for (let n = 0; n < 3; ++n) {
    const run = spawnSync('/usr/bin/time', ['-f', '%U %S', binary, '--headless', '--seed', seed,
      '--cell-size', `${cellSize}`, '--steps', `${steps}`], { env: { ...process.env, PATH_SYSTEM_KERNEL: kernel } });
    if (run.status !== 0) throw new Error(`${binary} failed: ${run.stderr}`);
    const [user, system] = run.stderr.toString().trim().split('\n').pop().split(' ').map(Number);
    best = Math.min(best, user + system);
  }
  return best;
}

function moduleSeconds(ps, cellSize, steps) {
  let best = Infinity;
  for (let n = 0; n < 3; ++n) {
    const w = new ps.WebWorld();
    try {
      const error = w.setup(`${cellSize}`, '1', seed);
      if (error) throw new Error(error);
      const start = process.cpuUsage();
      w.step(steps);
      const used = process.cpuUsage(start);
      best = Math.min(best, (used.user + used.system) / 1e6);
    } finally {
      w.delete();
    }
  }
  return best;
}

require(require('node:path').resolve(modulePath))().then((ps) => {
  const kernel = process.env.PATH_SYSTEM_KERNEL || 'avx2';
  console.log(`| cell size | steps | native (${kernel}) steps/s | WebAssembly (${ps.kernel()}) under Node ${process.version} steps/s | WebAssembly / native |`);
  console.log('|---:|---:|---:|---:|---:|');
  for (const pair of sizeSteps) {
    const [cellSize, steps] = pair.split(':').map(Number);
    const native = Math.max(nativeSeconds(cellSize, steps, kernel) - nativeSeconds(cellSize, 0, kernel), 1e-3);
    const wasm = moduleSeconds(ps, cellSize, steps);
    const nativeRate = steps / native;
    const wasmRate = steps / wasm;
    console.log(`| ${cellSize} | ${steps} | ${Math.round(nativeRate)} | ${Math.round(wasmRate)} | ${(wasmRate / nativeRate).toFixed(2)} |`);
  }
});
