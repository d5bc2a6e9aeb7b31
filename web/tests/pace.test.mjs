// The pace over explicit clock readings: how many steps each reading finds
// due, and when the next one is.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Pacer, PaceTable } from '../page/pace.js';
import { loadCore } from './support.mjs';

// The paces of the core, as the page has them.
const table = new PaceTable(JSON.parse((await loadCore()).pacesJson()));
function pacerAt(pace) {
  assert.ok(table.paces.includes(pace), `${pace} is a pace of the core`);
  const pacer = new Pacer(table);
  pacer.setPace(pace, 0);
  return pacer;
}

const cases = [
  // name, pace, clock readings (ms after the start at 0), steps due at each
  { name: 'default pace: a step per millisecond, the first at once', pace: 1000, at: [0, 1, 2, 5], due: [1, 1, 1, 3] },
  { name: 'a reading twice in one millisecond steps once', pace: 1000, at: [0, 0.4, 0.9, 1], due: [1, 0, 0, 1] },
  { name: '1 step/s: at once, then after a second', pace: 1, at: [0, 1, 998, 999, 1000, 1999, 2000], due: [1, 0, 0, 0, 1, 0, 1] },
  { name: '5 steps/s: every 200 ms', pace: 5, at: [0, 199, 200, 399, 400], due: [1, 0, 1, 0, 1] },
  { name: '2000 steps/s: two a tick', pace: 2000, at: [0, 1, 3], due: [2, 2, 4] },
  { name: '100000 steps/s: a hundred a tick', pace: 100000, at: [0, 1], due: [100, 100] },
  { name: 'a late reading brings at most a screen of steps', pace: 1000, at: [0, 100, 101], due: [1, 16, 1] },
  { name: 'a slow pace after a long wait steps once', pace: 2, at: [0, 10000, 10001], due: [1, 1, 0] },
];

for (const { name, pace, at, due } of cases) {
  test(`pace: ${name}`, () => {
    const pacer = pacerAt(pace);
    pacer.start(0);
    assert.deepEqual(at.map((t) => pacer.due(t)), due);
  });
}

test('pace: the next step is due when the reading then finds it', () => {
  for (const pace of [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000]) {
    const pacer = pacerAt(pace);
    pacer.start(0);
    let now = 0;
    let steps = pacer.due(now);
    for (let i = 0; i < 5; ++i) {
      const wait = pacer.untilNextStep(now);
      assert.equal(pacer.due(now + wait - 1), 0, `pace ${pace}: nothing due just before`);
      now += wait;
      steps += pacer.due(now);
    }
    assert.equal(steps, 6, `pace ${pace}`);
    assert.equal(now, Math.round(5000 / pace), `pace ${pace}`);
  }
});

test('pace: a change of pace steps at once', () => {
  const pacer = pacerAt(1);
  pacer.start(0);
  assert.equal(pacer.due(0), 1);
  assert.equal(pacer.due(10), 0);
  pacer.setPace(10, 10);
  assert.equal(pacer.due(10), 1);
  assert.equal(pacer.due(109), 0);
  assert.equal(pacer.due(110), 1);
});

test('pace: nothing is due before the start or as fast as it goes', () => {
  const unstarted = new Pacer(table);
  assert.equal(unstarted.pace, 1000);
  assert.equal(unstarted.due(5), 0);
  const fastest = pacerAt(table.max);
  fastest.start(0);
  assert.equal(fastest.due(100), 0);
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
