// The share of the worker's time that pictures take while the world steps
// as fast as it goes, on times the test hands in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PictureBudget } from '../page/picture_budget.js';

// A worker stepping in runs of 8 ms for a simulated second while the screen
// asks for a picture every refresh (60 Hz) once the last one arrived; each
// picture takes costMs to compose. Returns the pictures composed and the
// share of the time the pictures after the first took, from the end of the
// first on.
function simulate(costMs, budget = new PictureBudget()) {
  const refreshMs = 1000 / 60;
  let now = 0;
  let asked = false;
  let nextRefresh = 0;
  let pictures = 0;
  let firstEnd = null;
  while (now < 1000) {
    now += 8;
    if (!asked && now >= nextRefresh) asked = true;
    while (nextRefresh <= now) nextRefresh += refreshMs;
    if (asked && budget.due(now)) {
      budget.composed(now, now + costMs);
      now += costMs;
      asked = false;
      ++pictures;
      firstEnd ??= now;
    }
  }
  return { pictures, share: ((pictures - 1) * costMs) / (now - firstEnd) };
}

test('picture budget: pictures take at most a tenth of the time, and come at every refresh when they are cheap', () => {
  // Each row: the cost of a picture, and the pictures a second at least and at most.
  const rows = [
    [0.3, 55, 61],   // cheap: every refresh the worker can answer
    [1.5, 50, 61],   // a gap of 13.5 ms fits in a refresh
    [3, 25, 34],     // a gap of 27 ms: about every second refresh
    [8, 9, 13],      // the gap reaches its bound of 100 ms
  ];
  for (const [costMs, fewest, most] of rows) {
    const { pictures, share } = simulate(costMs);
    assert.ok(pictures >= fewest && pictures <= most, `cost ${costMs} ms: ${pictures} pictures`);
    if (costMs * 9 <= 100) assert.ok(share <= 0.1 + 1e-9, `cost ${costMs} ms: share ${share}`);
  }
});

test('picture budget: the first picture is due at once, then after nine times the cost, at most 100 ms', () => {
  const budget = new PictureBudget();
  assert.equal(budget.due(0), true);
  budget.composed(0, 2);
  assert.equal(budget.due(19.9), false);
  assert.equal(budget.due(20), true);
  const slow = new PictureBudget();
  slow.composed(0, 50);
  assert.equal(slow.due(149), false);
  assert.equal(slow.due(150), true);
});

test('picture budget: one slow picture among quick ones holds the screen only briefly', () => {
  const budget = new PictureBudget();
  let t = 0;
  for (let i = 0; i < 10; ++i) {
    budget.composed(t, t + 1);
    t += 20;
  }
  // A picture that took 40 ms (a pause of the browser, say): the next one
  // waits 9 times the running mean (0.75 x 1 + 0.25 x 40 ms), not 360 ms.
  budget.composed(t, t + 40);
  assert.equal(budget.due(t + 40 + 96), false);
  assert.equal(budget.due(t + 40 + 97), true);
  // And when the pictures are quick again, so are the gaps.
  budget.composed(t + 200, t + 201);
  budget.composed(t + 300, t + 301);
  assert.ok(budget.due(t + 301 + 60));
});
