// The words the page shows while a link replays to its step.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { durationText, replayProgressText } from '../page/progress.js';

test('durations are said in the unit that fits them', async (t) => {
  const cases = [
    ['under a second', 0.2, '1 s'],
    ['seconds', 42.4, '42 s'],
    ['just under two minutes', 119, '119 s'],
    ['two minutes', 120, '2 min'],
    ['hours', 5 * 3600 + 1000, '5 h'],
    ['days', 38.6 * 86400, '39 days'],
    ['years', 3170 * 365 * 86400, '3,170 years'],
    ['a speed never seen', Infinity, 'no telling how long'],
  ];
  for (const [name, seconds, text] of cases) await t.test(name, () => assert.equal(durationText(seconds), text));
});

test('the progress line names the step, the share done and the time left', async (t) => {
  const cases = [
    ['at the start, speed unknown', 0, 1e12, 0,
      'Replaying the link to step 1,000,000,000,000: step 0 (0.0 %). "start / stop" stops it where it is.'],
    ['a trillion steps at 300,000 a second', 3e6, 1e12, 3e5,
      'Replaying the link to step 1,000,000,000,000: step 3,000,000 (0.0 %), about 39 days to go at this speed. "start / stop" stops it where it is.'],
    ['the share is rounded down, never to 100 % before the end', 99999, 100000, 1e5,
      'Replaying the link to step 100,000: step 99,999 (99.9 %), about 1 s to go at this speed. "start / stop" stops it where it is.'],
  ];
  for (const [name, step, end, rate, text] of cases)
    await t.test(name, () => assert.equal(replayProgressText(step, end, rate), text));
});
