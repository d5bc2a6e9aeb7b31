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

// The rows of a PNG's image data with their filters undone (3 bytes a pixel):
// none, sub, up, average and Paeth, each row by its own filter byte.
function unfilterRows(raw, width, height) {
  const stride = 3 * width;
  const out = new Uint8Array(height * stride);
  const paeth = (a, b, c) => {
    const p = a + b - c;
    const pa = Math.abs(p - a);
    const pb = Math.abs(p - b);
    const pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (1 + stride)];
    const from = y * (1 + stride) + 1;
    const to = y * stride;
    for (let i = 0; i < stride; ++i) {
      const left = i >= 3 ? out[to + i - 3] : 0;
      const up = y > 0 ? out[to - stride + i] : 0;
      const upLeft = y > 0 && i >= 3 ? out[to - stride + i - 3] : 0;
      let predictor;
      switch (filter) {
        case 0: predictor = 0; break;
        case 1: predictor = left; break;
        case 2: predictor = up; break;
        case 3: predictor = (left + up) >> 1; break;
        case 4: predictor = paeth(left, up, upLeft); break;
        default: assert.fail(`row ${y} has the unknown filter ${filter}`);
      }
      out[to + i] = (raw[from + i] + predictor) & 0xff;
    }
  }
  return out;
}

// The pixels of an 8-bit RGB PNG without interlace (as the runner writes it,
// with any of the five row filters) as RGBA with opaque alpha, the layout of
// the module's picture.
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
  const stride = 3 * width;
  assert.equal(raw.length, height * (1 + stride), 'the image data is not the size of the picture');
  const pixels = unfilterRows(raw, width, height);
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    const row = y * stride;
    for (let x = 0; x < width; ++x) {
      const from = row + 3 * x;
      const to = 4 * (y * width + x);
      rgba[to] = pixels[from];
      rgba[to + 1] = pixels[from + 1];
      rgba[to + 2] = pixels[from + 2];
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

// The native program, checked to be there.
function nativeProgram() {
  assert.ok(nativeBinary && fs.existsSync(nativeBinary),
    `the native runner (PATH_SYSTEM_BINARY) is missing: ${nativeBinary}; build the release preset first`);
  return nativeBinary;
}

module.exports = { loadCore, nativeBinary: nativeProgram, runNative, tempFolder, decodePng, assertSameText, assertSamePicture };
