// Links to a moment: the record goes into the fragment and comes back
// byte for byte; links that are not ours or are broken say so.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { encodeRecord, decodeRecord, fragmentFor, recordOfFragment } from '../page/link.js';

const record = 'path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 8000\nangle 157\nwiggle 0\n' +
  'selection hill\nat 3000 angle 90\nat 5200 wiggle 20\nend\n';

test('link: a record comes back byte for byte', () => {
  const texts = [
    record,
    '# a_comment with ~tildes~, 100% and ü\n' + record,
    'path-system run version 1\nseed 18446744073709551615\nend\n',
  ];
  for (const text of texts) {
    const fragment = fragmentFor(text);
    assert.match(fragment, /^#run=[A-Za-z0-9._~%-]*$/);
    assert.equal(decodeRecord(recordOfFragment(fragment)), text);
  }
});

test('link: short and readable', () => {
  assert.equal(
    fragmentFor(record),
    '#run=path-system_run_version_1~seed_7~cell-size_4~agents_1~steps_8000~angle_157~wiggle_0~selection_hill' +
      '~at_3000_angle_90~at_5200_wiggle_20~end');
});

test('link: fragments that are not a run', () => {
  assert.equal(recordOfFragment(''), '');
  assert.equal(recordOfFragment('#'), '');
  assert.equal(recordOfFragment('#section'), null);
  assert.equal(recordOfFragment('#run='), '');
});

test('link: broken links are refused with a reason', () => {
  const broken = [
    ['a stray character', 'seed_7~end<script>', /characters that no run record link has/],
    ['a broken escape', 'seed_7%2~end', /broken %-escape/],
    ['a broken UTF-8 escape', 'seed_%C3~end', /broken %-escape/],
  ];
  for (const [name, encoded, message] of broken) assert.throws(() => decodeRecord(encoded), message, name);
});
