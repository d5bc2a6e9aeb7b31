// The WebAssembly core against the native runner: the same trace and the
// same picture, byte for byte, with every field kernel of the module.
'use strict';
const { test } = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const assert = require('node:assert/strict');
const { loadCore, runNative, tempFolder, decodePng, assertSameText, assertSamePicture } = require('./support.js');

// Every cell size with both selections, the thresholds varied from run to
// run; several agents; one long run.
const runs = [];
for (let cellSize = 1; cellSize <= 10; ++cellSize) {
  for (const selection of ['hill', 'roulette']) {
    runs.push({ cellSize, agents: 1, seed: `${1000 + 37 * cellSize}`, steps: 300, selection,
      angle: (157 + 41 * cellSize) % 181, wiggle: selection === 'hill' ? 0 : (23 * cellSize) % 181 });
  }
}
runs.push({ cellSize: 4, agents: 3, seed: '7', steps: 500, selection: 'hill', angle: 157, wiggle: 10 });
runs.push({ cellSize: 2, agents: 5, seed: '18446744073709551615', steps: 300, selection: 'roulette', angle: 90, wiggle: 45 });
runs.push({ cellSize: 9, agents: 2, seed: '0', steps: 300, selection: 'hill', angle: 180, wiggle: 180 });
runs.push({ cellSize: 4, agents: 1, seed: '20000', steps: 20000, selection: 'hill', angle: 157, wiggle: 0 });

function runName(run) {
  return `cell size ${run.cellSize}, ${run.agents} agent(s), seed ${run.seed}, ${run.steps} steps, ` +
    `${run.selection}, angle ${run.angle}, wiggle ${run.wiggle}`;
}

test('the module has the scalar kernel and uses its WebAssembly SIMD kernel', async () => {
  const ps = await loadCore();
  const kernels = ps.kernels().split(',');
  if (kernels[0] !== 'scalar' || !kernels.includes('simd128') || ps.kernel() !== 'simd128')
    throw new Error(`kernels ${ps.kernels()}, in use ${ps.kernel()}`);
});

for (const run of runs) {
  test(runName(run), async (t) => {
    const ps = await loadCore();
    const native = runNative(['--seed', run.seed, '--steps', `${run.steps}`, '--cell-size', `${run.cellSize}`,
      '--agents', `${run.agents}`, '--selection', run.selection, '--angle', `${run.angle}`, '--wiggle', `${run.wiggle}`]);
    for (const kernel of ps.kernels().split(',')) {
      await t.test(`kernel ${kernel}`, () => {
        const error = ps.selectKernel(kernel);
        if (error) throw new Error(error);
        const w = new ps.WebWorld();
        try {
          const setupError = w.setup(`${run.cellSize}`, `${run.agents}`, run.seed) ||
            w.setStepSetting('angle', `${run.angle}`) || w.setStepSetting('wiggle', `${run.wiggle}`) ||
            w.setStepSetting('selection', run.selection);
          if (setupError) throw new Error(setupError);
          assertSameText(ps.traceHeader() + w.stepTraced(run.steps), native.trace, 'the trace');
          assertSamePicture(w, native.picture, 'the picture');
        } finally {
          w.delete();
        }
      });
    }
    ps.selectKernel('simd128');
  });
}

// A record with every kind of change, one at the step after the last
// (made before saving), replayed natively and opened in the module.
const record = `path-system run version 1
seed 424242
cell-size 3
agents 2
steps 1500
angle 157
wiggle 0
selection hill
at 200 angle 60
at 200 wiggle 30
at 450 selection roulette
at 700 angle 170
at 1100 wiggle 0
at 1100 selection hill
at 1501 angle 5
end
`;

test('a record with changes of every setting, replayed', async (t) => {
  const ps = await loadCore();
  const folder = tempFolder();
  const file = path.join(folder, 'run.txt');
  fs.writeFileSync(file, record);
  const native = runNative(['--replay', file]);
  for (const kernel of ps.kernels().split(',')) {
    await t.test(`kernel ${kernel}, opened at step 0 and stepped with its trace`, () => {
      ps.selectKernel(kernel);
      const w = new ps.WebWorld();
      try {
        const error = w.openRecord(record, 0);
        if (error) throw new Error(error);
        assertSameText(ps.traceHeader() + w.stepTraced(1500), native.trace, 'the trace');
        assertSamePicture(w, native.picture, 'the picture');
      } finally {
        w.delete();
      }
    });
    await t.test(`kernel ${kernel}, opened at its saved step`, () => {
      ps.selectKernel(kernel);
      const w = new ps.WebWorld();
      try {
        const error = w.openRecord(record, -1);
        if (error) throw new Error(error);
        if (w.stepCount() !== 1500) throw new Error(`step count ${w.stepCount()}`);
        assertSamePicture(w, native.picture, 'the picture');
        // The change after the last step is in force now, and is saved again.
        if (w.stepSetting('angle') !== '5' || w.replaying())
          throw new Error(`angle ${w.stepSetting('angle')}, replaying ${w.replaying()}`);
        assertSameText(w.record(), record, 'the record saved again');
      } finally {
        w.delete();
      }
    });
  }
  ps.selectKernel('simd128');
});

// Changes made by hand in the module, saved, replayed by the native runner.
test('a run changed by hand in the module replays natively to the same picture', async () => {
  const ps = await loadCore();
  const w = new ps.WebWorld();
  try {
    w.setup('5', '1', '99');
    w.step(250);
    w.setStepSetting('angle', '45');
    w.step(1);
    w.setStepSetting('selection', 'roulette');
    w.setStepSetting('wiggle', '120');
    w.step(400);
    w.setStepSetting('selection', 'hill');
    const folder = tempFolder();
    const file = path.join(folder, w.recordFileName());
    fs.writeFileSync(file, w.record());
    const native = runNative(['--replay', file]);
    assertSamePicture(w, native.picture, 'the picture');
    // The record holds the changes at the steps they took effect.
    const changes = w.record().split('\n').filter((line) => line.startsWith('at '));
    assertSameText(changes.join('\n'),
      'at 251 angle 45\nat 252 selection roulette\nat 252 wiggle 120\nat 652 selection hill', 'the changes');
  } finally {
    w.delete();
  }
});

// The runner's pictures are compared through our own PNG reader, so it must
// undo every row filter a writer may choose: the same 4 x 3 picture written
// by another encoder with each of the five filters.
const filteredPictures = {
  none: 'iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAMklEQVR4AQEnANj/AA3I/1Bf4pP2xdaNqAAZJItcu26fUlHi6TQAJYAXaBf6q67d7kXAgjgTqwwzdecAAAAASUVORK5CYII=',
  sub: 'iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAMElEQVR4AQXBMRGAQBDAwDkB1Mz3oCTG6BEQS+8jQmB3jv1hGDbrejEMm/s5MQz7AXGgEwGEpZHGAAAAAElFTkSuQmCC',
  up: 'iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAMElEQVR4AWPiPfE/IP7R5G9Hr/WuYOKJ6eGJ6eGJ6eGJ6WHiienhienhienhiekBAFf2D2VRZMopAAAAAElFTkSuQmCC',
  average: 'iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAMElEQVR4AWPmPfHf63dy9vGQXiE3ZuEDPBpVOzSqdmhU7WCWzLukUbVDo8pCo8oCAD8YD0VSR3I1AAAAAElFTkSuQmCC',
  paeth: 'iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAALUlEQVR4AQXBMQEAMQwDsSXjFVVoGFJ3U3oeB+Qrzfn+rVu3DrlUInXIJVKJD2HlEXMbGfGOAAAAAElFTkSuQmCC',
};
const filteredPixels = [[13, 200, 255], [80, 95, 226], [147, 246, 197], [214, 141, 168], [25, 36, 139], [92, 187, 110],
  [159, 82, 81], [226, 233, 52], [37, 128, 23], [104, 23, 250], [171, 174, 221], [238, 69, 192]];

for (const [filter, base64] of Object.entries(filteredPictures)) {
  test(`PNG reader: rows with the ${filter} filter`, () => {
    const picture = decodePng(Buffer.from(base64, 'base64'));
    assert.equal(picture.width, 4);
    assert.equal(picture.height, 3);
    assert.deepEqual([...picture.rgba], filteredPixels.flatMap((rgb) => [...rgb, 255]));
  });
}
