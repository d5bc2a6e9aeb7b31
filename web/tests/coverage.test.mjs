// The coverage plot over the core's coverage history (the module's
// CoverageHistory, the run's own): its scale, its points and when it is
// drawn again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CoveragePlot, plotPoints, topTenths, visitedText } from '../page/coverage.js';
import { loadCore } from './support.mjs';

const ps = await loadCore();

// A history of the core with the shares recorded one step at a time.
function historyOf(capacity, shares) {
  const history = new ps.CoverageHistory(capacity);
  for (const share of shares) history.recordSteps(1, share);
  return history;
}

test('coverage: the plot scale and points', () => {
  const tenths = [[0, 1], [0.05, 1], [0.1, 1], [0.1000001, 2], [0.234, 3], [0.95, 10], [1, 10]];
  for (const [share, top] of tenths) assert.equal(topTenths(share), top, `share ${share}`);
  const history = historyOf(4, [0.1, 0.2]);
  // Height 21: the top (0.2, two tenths) at y 0, half of it at y 10.
  assert.deepEqual(plotPoints(history.snapshot(), 11, 21), { tenths: 2, points: [[0, 20], [5, 10], [10, 0]] });
  const empty = historyOf(4, []);
  assert.deepEqual(plotPoints(empty.snapshot(), 11, 21), { tenths: 1, points: [] });
  history.delete();
  empty.delete();
  assert.equal(visitedText(234, 1000), 'visited 23.4 %');
  assert.equal(visitedText(0, 0), 'visited 0.0 %');
});

// A 2D context that notes the calls that draw.
function recordingContext(width, height) {
  const calls = [];
  const note = (name) => (...args) => calls.push([name, ...args]);
  return {
    canvas: { width, height },
    calls,
    fillRect: note('fillRect'),
    beginPath: note('beginPath'),
    moveTo: note('moveTo'),
    lineTo: note('lineTo'),
    stroke: note('stroke'),
  };
}

test('coverage: the plot is drawn again exactly when a point or the scale moves', () => {
  // 11 x 21 pixels; each row: steps recorded one by one, the share after
  // each of them, and whether the plot has to be drawn again.
  const rows = [
    ['the first step', 1, 0.01, true],
    ['one more step: the latest point moves right', 1, 0.02, true],
    ['the same share, long after: the points spread anew', 98, 0.02, true],
    ['one step in a hundred: no pixel moves', 1, 0.02, false],
    ['a share one pixel higher', 1, 0.025, true],
    ['more steps at a higher share', 50, 0.03, true],
    ['the latest point one pixel higher, no point more', 1, 0.035, true],
    ['past a tenth: the scale changes', 1, 0.15, true],
  ];
  const context = recordingContext(11, 21);
  const plot = new CoveragePlot(context);
  const history = new ps.CoverageHistory(4);
  for (const [name, steps, share, redrawn] of rows) {
    for (let step = 0; step < steps; ++step) history.recordSteps(1, share);
    context.calls.length = 0;
    assert.equal(plot.show(history.snapshot()), redrawn, name);
    assert.equal(context.calls.length > 0, redrawn, name);
    if (redrawn) {
      const ends = context.calls.filter(([call]) => call === 'moveTo' || call === 'lineTo').map(([, x, y]) => [x - 0.5, y - 0.5]);
      assert.deepEqual(ends, plotPoints(history.snapshot(), 11, 21).points, name);
    }
  }
  history.delete();
});
