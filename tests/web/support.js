// What the tests of the WebAssembly core share: the module, the native
// runner as a child process, and the pixels of the PNG files it writes.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const modulePath = process.env.PATH_SYSTEM_CORE_JS;
const nativeBinary = process.env.PATH_SYSTEM_BINARY;
assert.ok(modulePath && fs.existsSync(modulePath), `the module (PATH_SYSTEM_CORE_JS) is missing: ${modulePath}`);

let loaded = null;
function loadCore() {
  loaded ??= require(path.resolve(modulePath))();
  return loaded;
}

function tempFolder() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'path-system-web-'));
  process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// The native runner's trace and picture (RGBA) of a run given by options.
function runNative(args) {
  assert.ok(nativeBinary && fs.existsSync(nativeBinary),
    `the native runner (PATH_SYSTEM_BINARY) is missing: ${nativeBinary}; build the release preset first`);
  const folder = tempFolder();
  const trace = path.join(folder, 'trace.csv');
  const snapshot = path.join(folder, 'picture.png');
  execFileSync(nativeBinary, ['--headless', ...args, '--trace', trace, '--snapshot', snapshot],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  const result = { trace: fs.readFileSync(trace, 'utf8'), picture: decodePng(fs.readFileSync(snapshot)) };
  fs.rmSync(folder, { recursive: true, force: true });
  return result;
}

// The pixels of a PNG as the runner writes it (8-bit RGB, no interlace,
// any row filter) as RGBA with opaque alpha, the layout of the module's
// picture.
function decodePng(bytes) {
  assert.equal(bytes.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n', 'not a PNG');
  let offset = 8;
  let width = 0;
  let height = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.subarray(offset + 4, offset + 8).toString('latin1');
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.deepEqual([...body.subarray(8, 13)], [8, 2, 0, 0, 0], 'not 8-bit RGB without interlace');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  // Each row starts with its filter (none, sub, up, average, Paeth), undone
  // against the row above as it was reconstructed.
  const stride = 3 * width;
  const rows = Buffer.alloc(height * stride);
  const paeth = (a, b, c) => {
    const p = a + b - c;
    const pa = Math.abs(p - a);
    const pb = Math.abs(p - b);
    const pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (1 + stride)];
    assert.ok(filter <= 4, `row ${y} has filter ${filter}`);
    for (let i = 0; i < stride; ++i) {
      const x = raw[y * (1 + stride) + 1 + i];
      const a = i >= 3 ? rows[y * stride + i - 3] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const c = i >= 3 && y > 0 ? rows[(y - 1) * stride + i - 3] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      rows[y * stride + i] = (x + predictor) & 0xff;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const from = y * stride + 3 * x;
      const to = 4 * (y * width + x);
      rgba[to] = rows[from];
      rgba[to + 1] = rows[from + 1];
      rgba[to + 2] = rows[from + 2];
      rgba[to + 3] = 255;
    }
  }
  return { width, height, rgba };
}

// The first line where two texts differ, for a message that shows it.
function firstDifference(actual, expected) {
  const a = actual.split('\n');
  const e = expected.split('\n');
  for (let n = 0; n < Math.max(a.length, e.length); ++n)
    if (a[n] !== e[n]) return `line ${n + 1}: got ${JSON.stringify(a[n])}, want ${JSON.stringify(e[n])}`;
  return 'none';
}

function assertSameText(actual, expected, what) {
  if (actual !== expected) assert.fail(`${what} differs, first at ${firstDifference(actual, expected)}`);
}

// Counts the pixels that differ and names the first.
function assertSamePicture(world, expected, what) {
  assert.equal(world.pictureWidth(), expected.width, `${what}: width`);
  assert.equal(world.pictureHeight(), expected.height, `${what}: height`);
  const actual = world.picture();
  assert.equal(actual.length, expected.rgba.length, `${what}: size`);
  let differing = 0;
  let first = -1;
  for (let n = 0; n < actual.length; n += 4) {
    if (actual[n] !== expected.rgba[n] || actual[n + 1] !== expected.rgba[n + 1] ||
        actual[n + 2] !== expected.rgba[n + 2] || actual[n + 3] !== expected.rgba[n + 3]) {
      if (first < 0) first = n / 4;
      ++differing;
    }
  }
  if (differing)
    assert.fail(`${what}: ${differing} pixels differ, the first at x ${first % expected.width}, y ${Math.floor(first / expected.width)}`);
}

module.exports = { loadCore, runNative, tempFolder, assertSameText, assertSamePicture };
