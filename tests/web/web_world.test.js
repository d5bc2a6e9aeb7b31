// The module's world on its own: bad input refused with a message and the
// world left as it was, replays that go on, settings recorded by step.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { loadCore, nativeBinary, tempFolder } = require('./support.js');

// What a page shows of a world: its step count, seed, settings, picture
// and record.
function stateOf(w) {
  return { exists: w.exists(), steps: w.stepCount(), seed: w.seed(), cellSize: w.cellSize(),
    angle: w.stepSetting('angle'), wiggle: w.stepSetting('wiggle'), selection: w.stepSetting('selection'),
    picture: Buffer.from(w.picture()).toString('base64'), coverage: w.coverage(),
    record: w.exists() ? w.record() : '' };
}

async function withWorld(body) {
  const ps = await loadCore();
  const w = new ps.WebWorld();
  try {
    return await body(w, ps);
  } finally {
    w.delete();
  }
}

test('no world before a setup: nothing steps and there is no picture', () => withWorld((w) => {
  assert.equal(w.exists(), false);
  w.step(10);
  assert.equal(w.stepCount(), 0);
  assert.equal(w.picture().length, 0);
}));

test('a setup refused leaves the world on screen as it was', async (t) => {
  const cases = [
    ['cell size not a number', 'x', '1', '5', /'x' is not a valid integer value/],
    ['cell size 0', '0', '1', '5', /cell size 0 is out of range \(1 to 10\)/],
    ['cell size 11', '11', '1', '5', /cell size 11 is out of range/],
    ['agent count 0', '4', '0', '5', /agent count 0/],
    ['agent count with a space', '4', ' 2', '5', /is not a valid integer value/],
    ['seed with a sign', '4', '1', '-1', /'-1' is not a seed/],
    ['seed above 2^64 - 1', '4', '1', '18446744073709551616', /is not a seed/],
    ['seed not a number', '4', '1', '7a', /is not a seed/],
  ];
  for (const [name, cellSize, agents, seed, message] of cases) {
    await t.test(name, () => withWorld((w) => {
      assert.equal(w.setup('3', '1', '12'), '');
      w.step(40);
      w.setStepSetting('angle', '100');
      const before = stateOf(w);
      assert.match(w.setup(cellSize, agents, seed), message);
      assert.deepEqual(stateOf(w), before);
    }));
  }
});

test('a record refused leaves the world on screen as it was', async (t) => {
  const good = 'path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 30\nangle 157\nwiggle 0\n' +
    'selection hill\nat 10 angle 90\nend\n';
  const cases = [
    ['not a record', 'hello', /^line 1: /],
    ['empty', '', /./],
    ['another version', good.replace('version 1', 'version 2'), /^line 1: /],
    ['cut off before its end', good.replace('end\n', ''), /./],
    ['a cell size out of range', good.replace('cell-size 4', 'cell-size 11'), /^line 3: /],
    ['a change after the step after the last', good.replace('at 10', 'at 32'), /^line 9: /],
    ['changes out of order', good.replace('at 10 angle 90\n', 'at 20 angle 90\nat 10 wiggle 5\n'), /^line 10: /],
    ['an unknown setting', good.replace('at 10 angle 90', 'at 10 speed 90'), /^line 9: /],
    ['an angle out of range', good.replace('at 10 angle 90', 'at 10 angle 181'), /^line 9: /],
    ['a selection nobody knows', good.replace('selection hill', 'selection best'), /^line 8: /],
  ];
  for (const [name, text, message] of cases) {
    await t.test(name, () => withWorld((w) => {
      assert.equal(w.openRecord(good, -1), '');
      w.step(5);
      const before = stateOf(w);
      assert.match(w.openRecord(text, -1), message);
      assert.deepEqual(stateOf(w), before);
    }));
  }
});

test('a setting refused changes nothing', async (t) => {
  const cases = [
    ['angle -1', 'angle', '-1', /angle threshold -1 is out of range \(0 to 180\)/],
    ['angle 181', 'angle', '181', /out of range/],
    ['wiggle 181', 'wiggle', '181', /wiggle threshold 181 is out of range/],
    ['selection "Hill"', 'selection', 'Hill', /'Hill' is not a selection method/],
    ['selection ""', 'selection', '', /is not a selection method/],
  ];
  for (const [name, setting, value, message] of cases) {
    await t.test(name, () => withWorld((w) => {
      w.setup('4', '1', '3');
      w.step(20);
      const before = stateOf(w);
      assert.match(w.setStepSetting(setting, value), message);
      assert.deepEqual(stateOf(w), before);
      w.step(20);
      w.setStepSetting('angle', before.angle);
      const after = stateOf(w);
      const reference = new (w.constructor)();
      try {
        reference.setup('4', '1', '3');
        reference.step(40);
        assert.deepEqual(after, stateOf(reference));
      } finally {
        reference.delete();
      }
    }));
  }
});

test('many steps at once are the world of single steps', () => withWorld((w, ps) => {
  const single = new ps.WebWorld();
  try {
    w.setup('2', '1', '31');
    single.setup('2', '1', '31');
    w.setStepSetting('wiggle', '30');
    single.setStepSetting('wiggle', '30');
    w.step(777);
    for (let n = 0; n < 777; ++n) single.step(1);
    assert.deepEqual(stateOf(w), stateOf(single));
    assert.equal(w.visited(), single.visited());
    const coverage = w.coverage();
    assert.equal(coverage.steps, 777);
    assert.equal(coverage.latest, w.visited() / w.cells());
    assert.equal(coverage.samples.length, Math.floor(777 / coverage.stride));
  } finally {
    single.delete();
  }
}));

test('a record opened part way goes on with its changes up to its saved step', () => withWorld((w, ps) => {
  const record = 'path-system run version 1\nseed 11\ncell-size 6\nagents 1\nsteps 900\nangle 157\nwiggle 0\n' +
    'selection hill\nat 300 angle 20\nat 600 selection roulette\nat 800 wiggle 90\nend\n';
  const whole = new ps.WebWorld();
  try {
    assert.equal(whole.openRecord(record, -1), '');
    assert.equal(w.openRecord(record, 450), '');
    assert.equal(w.stepCount(), 450);
    assert.equal(w.stepSetting('angle'), '20');
    assert.equal(w.replaying(), true);
    w.step(450);
    assert.equal(w.replaying(), false);
    assert.deepEqual(stateOf(w), stateOf(whole));
    assert.equal(w.record(), record);
  } finally {
    whole.delete();
  }
}));

test('a record of more steps than a Number counts exactly is refused; one of just as many opens', async (t) => {
  const record = (steps) => 'path-system run version 1\nseed 7\ncell-size 4\nagents 1\n' +
    `steps ${steps}\nangle 157\nwiggle 0\nselection hill\nat 10 angle 90\nend\n`;
  const cases = [
    ['2^53', '9007199254740992'],
    ['the largest a record holds', '9223372036854775806'],
  ];
  for (const [name, steps] of cases) {
    await t.test(name, () => withWorld((w) => {
      assert.equal(w.openRecord(record(30), -1), '');
      const before = stateOf(w);
      // Opened at step 0, so a record that is not refused does not step.
      assert.match(w.openRecord(record(steps), 0), /saved at step \d+, beyond the largest step count 9007199254740991/);
      assert.deepEqual(stateOf(w), before);
    }));
  }
  await t.test('2^53 - 1', () => withWorld((w) => {
    assert.equal(w.openRecord(record(Number.MAX_SAFE_INTEGER), 0), '');
    assert.equal(w.replaySteps(), Number.MAX_SAFE_INTEGER);
    w.step(12);
    assert.equal(w.stepCount(), 12);
    assert.equal(w.stepSetting('angle'), '90');
    assert.equal(w.replaying(), true);
  }));
});

test('a setting changed by hand during a replay ends it and is recorded', () => withWorld((w) => {
  const record = 'path-system run version 1\nseed 11\ncell-size 6\nagents 1\nsteps 900\nangle 157\nwiggle 0\n' +
    'selection hill\nat 300 angle 20\nat 600 selection roulette\nend\n';
  w.openRecord(record, 400);
  assert.equal(w.setStepSetting('wiggle', '15'), '');
  assert.equal(w.replaying(), false);
  w.step(500);
  assert.equal(w.stepSetting('selection'), 'hill');  // the record's later change no longer applies
  assert.equal(w.record(), record.replace('steps 900', 'steps 900').replace('at 600 selection roulette\n', 'at 401 wiggle 15\n'));
}));

test('a seed from the clock is shown, and setting it up again repeats the run', () => withWorld((w, ps) => {
  assert.equal(w.setup('4', '1', ''), '');
  assert.match(w.seed(), /^[0-9]+$/);
  w.step(100);
  const again = new ps.WebWorld();
  try {
    again.setup('4', '1', w.seed());
    again.step(100);
    assert.deepEqual(stateOf(again), stateOf(w));
  } finally {
    again.delete();
  }
}));

// The page takes ranges and choices from the module's settings table: the
// world must accept exactly what the table offers.
test('the settings table of the module holds what its world accepts', async (t) => {
  const ps = await loadCore();
  const table = JSON.parse(ps.settingsJson());
  const row = (name) => {
    const found = table.find((setting) => setting.name === name);
    assert.ok(found, `the table has no setting ${name}`);
    return found;
  };
  for (const name of ['angle', 'wiggle']) {
    await t.test(name, () => withWorld((w) => {
      const { min, max } = row(name);
      w.setup('4', '1', '1');
      assert.equal(w.setStepSetting(name, `${min}`), '');
      assert.equal(w.stepSetting(name), `${min}`);
      assert.equal(w.setStepSetting(name, `${max}`), '');
      assert.equal(w.stepSetting(name), `${max}`);
      assert.match(w.setStepSetting(name, `${max + 1}`), /out of range/);
      assert.match(w.setStepSetting(name, `${min - 1}`), /out of range/);
      assert.equal(w.stepSetting(name), `${max}`);
    }));
  }
  await t.test('selection', () => withWorld((w) => {
    const choices = row('selection').choices.map((choice) => choice.name);
    assert.ok(choices.length >= 2);
    for (const choice of choices) {
      assert.equal(w.setStepSetting('selection', choice), '');
      assert.equal(w.stepSetting('selection'), choice);
    }
    assert.match(w.setStepSetting('selection', `${choices[0]}x`), /is not a selection method/);
  }));
  await t.test('cell size', () => withWorld((w) => {
    const { min, max } = row('cell_size');
    assert.equal(w.setup(`${min}`, '1', '1'), '');
    assert.equal(w.cellSize(), min);
    assert.equal(w.setup(`${max}`, '1', '1'), '');
    assert.equal(w.cellSize(), max);
    assert.match(w.setup(`${max + 1}`, '1', '1'), /out of range/);
    assert.match(w.setup(`${min - 1}`, '1', '1'), /out of range/);
  }));
});

// The page sets and reads every setting that may change between steps by
// its name in the table, and nothing else that way.
test('every step setting of the table is set and read by its name', async (t) => {
  const table = JSON.parse((await loadCore()).settingsJson());
  const stepSettings = table.filter((setting) => setting.reach === 'step');
  assert.deepEqual(stepSettings.map((s) => s.name), ['angle', 'wiggle', 'selection']);
  for (const setting of stepSettings) {
    await t.test(setting.name, () => withWorld((w) => {
      w.setup('4', '1', '1');
      w.step(5);
      const values = setting.kind === 'choice' ? setting.choices.map((c) => c.name) : [String(setting.min), String(setting.max)];
      for (const value of values) {
        assert.equal(w.setStepSetting(setting.name, value), '');
        assert.equal(w.stepSetting(setting.name), value);
      }
      assert.match(w.record(), new RegExp(`^at 6 ${setting.record_key} ${values.at(-1)}$`, 'm'));
      const before = stateOf(w);
      const refused = setting.kind === 'choice'
        ? [['an unknown name', 'best', /'best' is not a selection method \(hill or roulette\)/]]
        : [['above the range', String(setting.max + 1), /is out of range \(0 to 180\)/],
          ['below the range', String(setting.min - 1), /is out of range/],
          ['not a number', '9x', /'9x' is not a whole number/],
          ['empty', '', /is not a whole number/]];
      for (const [name, value, message] of refused) {
        assert.match(w.setStepSetting(setting.name, value), message, name);
        assert.deepEqual(stateOf(w), before, name);
      }
    }));
  }
  await t.test('names that are no step setting', () => withWorld((w) => {
    w.setup('4', '1', '1');
    const before = stateOf(w);
    for (const name of ['cell_size', 'seed', '--angle', 'speed', '']) {
      assert.match(w.setStepSetting(name, '1'), /is not a setting that may change between steps/, name);
      assert.equal(w.stepSetting(name), '', name);
    }
    assert.deepEqual(stateOf(w), before);
  }));
});

// The page's pace control follows the module's list of paces: it must be
// the window's, as its --help lists them.
test('the paces of the module are those of the window', async () => {
  const paces = JSON.parse((await loadCore()).pacesJson());
  const help = execFileSync(nativeBinary(), ['--help'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
  assert.ok(help.includes(`steps per second: ${paces.paces.join(', ')}, or ${paces.names.at(-1)}: ` +
    `${paces.captions.at(-1)} (default ${paces.default}:`), help);
  assert.equal(paces.names.length, paces.paces.length + 1);
  assert.equal(paces.captions.length, paces.paces.length + 1);
  assert.equal(paces.captions[paces.paces.indexOf(paces.default)], `${paces.default} steps/s`);
});

// A record past the cap is refused before it is read: the page takes the
// cap and the words from the module, and they must be the native reader's.
test('the run record cap of the module is the native reader\'s', async () => {
  const cap = (await loadCore()).runRecordCap();
  assert.equal(cap.text, `${cap.maxBytes.toLocaleString('en-US')} bytes`);
  const file = path.join(tempFolder(), 'large.run');
  fs.writeFileSync(file, Buffer.alloc(cap.maxBytes + 1, 0x61));
  const refused = spawnSync(nativeBinary(), ['--headless', '--replay', file], { encoding: 'utf8' });
  assert.equal(refused.status, 2);
  assert.match(refused.stderr, new RegExp(`${file}: ${cap.tooLarge}\n`));
});
