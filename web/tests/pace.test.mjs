// The pace control's table, and the core's pacer as the worker drives it
// with the page's clock in milliseconds (its rule has its cases in the
// core's tests, pacer_test.cpp).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PaceTable } from '../page/pace.js';
import { loadCore } from './support.mjs';

// The paces of the core, as the page has them.
const ps = await loadCore();
const table = new PaceTable(JSON.parse(ps.pacesJson()));

test('pace: the core\'s pacer reads the page\'s clock in milliseconds', async (t) => {
  const cases = [
    // name, pace, clock readings (ms after the start), steps due at each, the next stepping tick after the last
    ['the default pace, parts of a millisecond', 1000, [0, 0.4, 0.99, 1, 5.9], [1, 0, 0, 1, 4], 6],
    ['1 step/s: the next step a second after the first', 1, [0.5], [1], 1000],
    ['20 steps/s from a start late in the clock', 20, [123456.7, 123505.2, 123506], [1, 0, 1], 123556],
    ['as fast as it goes: nothing is due by the clock', table.max, [0, 50], [0, 0], null],
  ];
  for (const [name, pace, at, due, next] of cases) {
    await t.test(name, () => {
      const pacer = new ps.Pacer();
      try {
        pacer.setPace(pace);
        assert.equal(pacer.pace(), pace);
        assert.deepEqual(at.map((ms) => pacer.stepsDueAt(ms)), due);
        if (next !== null) assert.equal(pacer.nextSteppingTickMs(), next);
      } finally {
        pacer.delete();
      }
    });
  }
  const fresh = new ps.Pacer();
  assert.equal(fresh.pace(), table.defaultPace);
  fresh.delete();
});

// The control's positions, captions and ?pace= texts as the core lists them
// (the core's own tests check the list against the window's).
test('pace: the control positions, captions and the ?pace= texts', async (t) => {
  const positions = [
    // position, pace, caption, its text
    [0, 1, '1 step/s', '1'],
    [1, 2, '2 steps/s', '2'],
    [9, 1000, '1000 steps/s', '1000'],
    [15, 100000, '100000 steps/s', '100000'],
    [16, table.max, 'as fast as it goes', 'max'],
  ];
  assert.equal(table.positions, 17);
  for (const [position, pace, caption, text] of positions) {
    await t.test(`position ${position}`, () => {
      assert.equal(table.paceAt(position), pace);
      assert.equal(table.positionOf(pace), position);
      assert.equal(table.caption(pace), caption);
      assert.equal(table.parse(text), pace);
    });
  }
  for (const text of ['3', '', '1e3', '-1', ' 10', '010', 'MAX'])
    await t.test(`not a pace: ${JSON.stringify(text)}`, () => assert.equal(table.parse(text), null));
});
