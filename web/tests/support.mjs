// What the browser tests share: a static server for build-web/ on an
// ephemeral port of 127.0.0.1, Debian's Chromium driven by playwright-core,
// the native program's pictures, and pixel comparisons.
import { createServer } from 'node:http';
import { readFile, mkdtemp, rm } from 'node:fs/promises';
import { execFile } from 'node:child_process';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { PNG } from 'pngjs';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '../..');
export const buildWeb = process.env.PATH_SYSTEM_WEB ?? path.join(repo, 'build-web');
export const nativeProgram = process.env.PATH_SYSTEM_PROGRAM ?? path.join(repo, 'build/path-system');
const chromiumPath = process.env.CHROMIUM ?? '/usr/bin/chromium';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.png': 'image/png',
};

// Serves root as any static host would; resolves to { url, close }.
export function serve(root = buildWeb) {
  const server = createServer(async (request, response) => {
    const { pathname } = new URL(request.url, 'http://127.0.0.1');
    const file = path.join(root, decodeURIComponent(pathname).replace(/\/$/, '/index.html'));
    if (!file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({ url: `http://127.0.0.1:${port}/`, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

// The core's module as the page loads it (build-web/path-system-core.js),
// under Node.
let core = null;
export function loadCore() {
  core ??= createRequire(import.meta.url)(path.join(buildWeb, 'path-system-core.js'))();
  return core;
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
}

export async function temporaryFolder() {
  const folder = await mkdtemp(path.join(tmpdir(), 'path-system-web-'));
  return { folder, remove: () => rm(folder, { recursive: true, force: true }) };
}

const run = promisify(execFile);
// The native program with args; resolves to { stdout, stderr }.
export function runNative(args) {
  return run(nativeProgram, args, { maxBuffer: 64 << 20 });
}

// RGBA bytes of a PNG file.
export async function pngPixels(file) {
  const png = PNG.sync.read(await readFile(file));
  return { width: png.width, height: png.height, data: new Uint8Array(png.data) };
}

// The picture canvas of the page as RGBA bytes.
export async function canvasPixels(page) {
  const bytes = await page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    return Array.from(data);
  });
  return { width: 404, height: 404, data: Uint8Array.from(bytes) };
}

// How many pixels differ between two RGBA pictures of the same size
// (every pixel when the sizes differ).
export function differingPixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) return Math.max(a.width * a.height, b.width * b.height);
  let count = 0;
  for (let i = 0; i < a.data.length; i += 4)
    if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2] ||
        a.data[i + 3] !== b.data[i + 3])
      ++count;
  return count;
}

// Waits until the page shows the picture of the given step.
export async function waitForStep(page, step) {
  await page.waitForFunction((wanted) => document.getElementById('picture').dataset.step === String(wanted), step);
}
