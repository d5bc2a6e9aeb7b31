// The page in headless Chromium, served from build-web/ as a static host
// would: its pictures against the native program's, its runs and links in
// both directions, its messages, and its pace on a clock the test drives.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, writeFile, open } from 'node:fs/promises';
import path from 'node:path';
import {
  serve, launchBrowser, temporaryFolder, runNative, pngPixels, canvasPixels, differingPixels, waitForStep, loadCore,
} from './support.mjs';
import { fragmentFor } from '../page/link.js';

let server;
let browser;
let scratch;

before(async () => {
  server = await serve();
  browser = await launchBrowser();
  scratch = await temporaryFolder();
});

after(async () => {
  await browser?.close();
  await server?.close();
  await scratch?.remove();
});

// A fresh page (its own context: no state shared with other pages) at
// the page's address with the query and fragment given.
async function openPage(suffix = '') {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  // A busy machine may take long; no check here depends on how long.
  page.setDefaultTimeout(180000);
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
  await page.goto(server.url + suffix);
  page.problems = problems;
  return page;
}

// Waits until the page shows its first world (the module loaded, the
// controls working).
async function waitForWorld(page) {
  await page.waitForFunction(() => document.getElementById('picture').dataset.step !== undefined);
}

async function shownText(page, id) {
  return page.locator(`#${id}`).textContent();
}

// The native program's snapshot for args, as RGBA bytes.
async function nativePicture(name, args) {
  const file = path.join(scratch.folder, `${name}.png`);
  await runNative(['--headless', ...args, '--snapshot', file]);
  return pngPixels(file);
}

// Presses a button times times, as fast as the page takes clicks.
async function press(page, id, times) {
  await page.evaluate(([buttonId, count]) => {
    for (let i = 0; i < count; ++i) document.getElementById(buttonId).click();
  }, [id, times]);
}

async function download(page, buttonId) {
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click(`#${buttonId}`)]);
  const file = path.join(scratch.folder, saved.suggestedFilename());
  await saved.saveAs(file);
  return { name: saved.suggestedFilename(), file };
}

test('page: seed 7, stopped, three presses of "one step" show the native picture, and save it as PNG', async () => {
  const page = await openPage();
  await waitForWorld(page);
  assert.equal(await shownText(page, 'Lbl_state'), 'running');
  await page.click('#B_stop');
  await page.waitForFunction(() => document.getElementById('Lbl_state').textContent === 'stopped');
  await page.fill('#Edit_seed', '7');
  await page.click('#B_setup');
  await page.waitForFunction(() => document.getElementById('Lbl_seed').textContent === 'seed 7' &&
    document.getElementById('picture').dataset.step === '0');
  for (let i = 0; i < 3; ++i) await page.click('#B_oneStep');
  await waitForStep(page, 3);
  assert.equal(await shownText(page, 'lbl_Steps'), '3');
  assert.equal(await shownText(page, 'Lbl_state'), 'stopped');
  const native = await nativePicture('seed-7-step-3', ['--seed', '7', '--steps', '3']);
  assert.equal(differingPixels(await canvasPixels(page), native), 0);

  const image = await download(page, 'B_saveImage');
  assert.equal(image.name, 'path-system-7-step-3.png');
  assert.equal(differingPixels(await pngPixels(image.file), native), 0);
  assert.deepEqual(page.problems, []);
});

test('page: a run with a change of angle saved in the page replays natively to the same picture, and its link shows it again', async () => {
  const page = await openPage('?seed=11&paused');
  await waitForStep(page, 0);
  await press(page, 'B_oneStep', 5);
  await waitForStep(page, 5);
  await page.locator('#TrB_thresh').fill('60');
  assert.equal(await shownText(page, 'Lbl_B'), '60 Grad');
  await press(page, 'B_oneStep', 95);
  await waitForStep(page, 100);
  const shown = await canvasPixels(page);

  const run = await download(page, 'B_saveRun');
  assert.equal(run.name, 'path-system-11-step-100.run');
  const text = await readFile(run.file, 'utf8');
  assert.match(text, /^at 6 angle 60$/m);
  const replayed = path.join(scratch.folder, 'replayed.png');
  await runNative(['--headless', '--replay', run.file, '--snapshot', replayed]);
  assert.equal(differingPixels(shown, await pngPixels(replayed)), 0);
  // The change mattered: without it the picture differs.
  const unchanged = await nativePicture('seed-11-step-100', ['--seed', '11', '--steps', '100']);
  assert.notEqual(differingPixels(shown, unchanged), 0);

  await page.click('#B_link');
  // The worker makes the link: the field holds it a message later.
  await page.waitForFunction(() => document.getElementById('Edit_link').value !== '');
  const link = await page.locator('#Edit_link').inputValue();
  assert.match(link, /#run=[^#]*at_6_angle_60/);
  assert.equal(await page.evaluate(() => location.href), link);

  const fresh = await openPage(link.slice(server.url.length));
  await waitForStep(fresh, 100);
  await fresh.waitForFunction(() => document.getElementById('Lbl_state').textContent === 'stopped');
  assert.equal(await shownText(fresh, 'lbl_Steps'), '100');
  assert.equal(await shownText(fresh, 'Lbl_seed'), 'seed 11');
  assert.equal(await shownText(fresh, 'Lbl_B'), '60 Grad');
  assert.equal(differingPixels(await canvasPixels(fresh), shown), 0);
  assert.deepEqual([...page.problems, ...fresh.problems], []);
});

test('page: a record the desktop wrote opens in the page and replays to its step', async () => {
  const record = 'path-system run version 1\nseed 5\ncell-size 3\nagents 1\nsteps 700\nangle 157\nwiggle 0\n' +
    'selection hill\nat 200 angle 120\nat 450 wiggle 30\nat 451 angle 60\nend\n';
  const file = path.join(scratch.folder, 'desktop.run');
  await writeFile(file, record);
  const native = path.join(scratch.folder, 'desktop.png');
  await runNative(['--headless', '--replay', file, '--snapshot', native]);

  const page = await openPage('?pace=max');
  await waitForWorld(page);
  await page.setInputFiles('#open_file', file);
  await waitForStep(page, 700);
  await page.waitForFunction(() => document.getElementById('Lbl_state').textContent === 'stopped');
  assert.equal(await page.locator('#Edit_size').inputValue(), '3');
  assert.equal(await shownText(page, 'Lbl_B'), '60 Grad');
  assert.equal(await shownText(page, 'Lbl_wiggle'), '30 Grad');
  assert.equal(differingPixels(await canvasPixels(page), await pngPixels(native)), 0);
  // Saved again from the page, the run is the record it came from.
  const saved = await download(page, 'B_saveRun');
  assert.equal(await readFile(saved.file, 'utf8'), record);
  assert.deepEqual(page.problems, []);
});

test('page: a link a trillion steps long replays in slices, says how far it got, and stops where it is at "start / stop"', async () => {
  const record = 'path-system run version 1\nseed 9\ncell-size 10\nagents 1\nsteps 1000000000000\nangle 157\n' +
    'wiggle 0\nselection hill\nat 5 angle 90\nat 999999999999 wiggle 40\nend\n';
  const page = await openPage(fragmentFor(record));
  const notice = page.locator('.message[data-source="replay"]');
  await notice.waitFor();
  assert.match(await notice.textContent(), /^Replaying the link to step 1,000,000,000,000: step [0-9,]+ \([0-9.]+ %\).*"start \/ stop" stops it where it is\.$/);
  assert.equal(await shownText(page, 'Lbl_state'), 'replaying');
  // Past the change at step 5 before it is stopped.
  await page.waitForFunction(() => Number(document.getElementById('picture').dataset.step) >= 10);

  await page.click('#B_stop');
  await page.waitForFunction(() => document.getElementById('Lbl_state').textContent === 'stopped');
  await notice.waitFor({ state: 'detached' });
  const stoppedAt = Number(await page.evaluate(() => document.getElementById('picture').dataset.step));
  assert.ok(stoppedAt > 0 && stoppedAt < 1e12, `stopped at ${stoppedAt}`);
  // Stopped means stopped: one step later the count is one more.
  await page.click('#B_oneStep');
  await waitForStep(page, stoppedAt + 1);
  assert.equal(await shownText(page, 'Lbl_B'), '90 Grad');

  // The world where it stopped is the record's run to that step: saved from
  // the page, it replays natively to the same picture.
  const run = await download(page, 'B_saveRun');
  const text = await readFile(run.file, 'utf8');
  assert.match(text, new RegExp(`^steps ${stoppedAt + 1}$`, 'm'));
  assert.match(text, /^at 5 angle 90$/m);
  const replayed = path.join(scratch.folder, 'trillion.png');
  await runNative(['--headless', '--replay', run.file, '--snapshot', replayed]);
  assert.equal(differingPixels(await canvasPixels(page), await pngPixels(replayed)), 0);
  assert.deepEqual(page.problems, []);
});

// Steps one at a time through the page, then checks the page still steps.
async function assertStillStepping(page) {
  const before = Number(await page.evaluate(() => document.getElementById('picture').dataset.step));
  await page.click('#B_oneStep');
  await waitForStep(page, before + 1);
}

test('page: bad links and bad records show their message and the page keeps working', async () => {
  const links = [
    ['not a record', '#run=hello', /This link could not be opened: .*line 1/],
    ['a tampered step', '#run=path-system_run_version_1~seed_7~cell-size_4~agents_1~steps_x3~angle_157~wiggle_0~selection_hill~end',
      /This link could not be opened: line 5: steps 'x3' is not a number \(digits only, 0 to 9223372036854775806\)/],
    ['a change at a step with letters', '#run=path-system_run_version_1~seed_7~cell-size_4~agents_1~steps_30~angle_157~wiggle_0~selection_hill~at_1O_angle_90~end',
      /This link could not be opened: line 9: step '1O' is not a number \(digits only, 2 to 31\)/],
    ['a cut link', '#run=path-system_run_version_1~seed_7~cell-size_4', /This link could not be opened: /],
    ['a broken escape', '#run=path-system%2', /This link could not be opened: the link holds a broken %-escape/],
    ['a step beyond what the page counts exactly', '#run=path-system_run_version_1~seed_7~cell-size_4~agents_1~steps_9007199254740992~angle_157~wiggle_0~selection_hill~end',
      /This link could not be opened: the run was saved at step 9007199254740992, beyond the largest step count 9007199254740991/],
  ];
  for (const [name, fragment, message] of links) {
    const page = await openPage('?paused' + fragment);
    await page.waitForSelector('.message');
    assert.match(await page.locator('.message').first().textContent(), message, name);
    await waitForStep(page, 0);
    await assertStillStepping(page);
    assert.deepEqual(page.problems, [], name);
  }

  const records = [
    ['changes out of order', 'path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 80\nangle 157\nwiggle 0\nselection hill\nat 50 angle 90\nat 20 wiggle 20\nend\n', /The run could not be opened: .*line 10/],
    ['no end line', 'path-system run version 1\nseed 7\ncell-size 4\n', /The run could not be opened: /],
    ['an unknown version', 'path-system run version 99\nseed 7\nend\n', /The run could not be opened: .*line 1/],
  ];
  const page = await openPage('?seed=3&paused');
  await waitForStep(page, 0);
  for (const [name, text, message] of records) {
    const file = path.join(scratch.folder, 'bad.run');
    await writeFile(file, text);
    await page.setInputFiles('#open_file', file);
    await page.waitForFunction((wanted) => [...document.querySelectorAll('.message')].some(
      (m) => m.textContent.includes(wanted)), 'The run could not be opened');
    assert.match(await page.locator('.message').first().textContent(), message, name);
    // The world it had stays: seed 3, the steps so far.
    assert.equal(await shownText(page, 'Lbl_seed'), 'seed 3', name);
    await assertStillStepping(page);
    await page.locator('.message button').first().click();
  }
  assert.deepEqual(page.problems, []);
});

// The coverage plot shows the run's own coverage history, the one the
// worker's run session keeps: drawn in the page from the history a world of
// the core keeps in Node over the same run, it gives the very same pixels.
test('page: the coverage plot is the core\'s history of the run', async () => {
  const steps = 700;
  const page = await openPage('?seed=7&cell-size=10&paused');
  await waitForStep(page, 0);
  await press(page, 'B_oneStep', steps);
  await waitForStep(page, steps);
  const ps = await loadCore();
  const w = new ps.WebWorld();
  let history;
  try {
    assert.equal(w.setup('10', '1', '7'), '');
    w.step(steps);
    const kept = w.coverage();
    history = { samples: Array.from(kept.samples), stride: kept.stride, steps: kept.steps, latest: kept.latest };
  } finally {
    w.delete();
  }
  assert.ok(history.samples.length > 100 && history.latest > 0.05, JSON.stringify(history));
  const differing = await page.evaluate(async (expected) => {
    const { CoveragePlot } = await import('./coverage.js');
    const shown = document.getElementById('PB_coverage');
    const drawn = document.createElement('canvas');
    drawn.width = shown.width;
    drawn.height = shown.height;
    new CoveragePlot(drawn.getContext('2d')).show(expected);
    const pixels = (canvas) => canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const a = pixels(shown);
    const b = pixels(drawn);
    let count = 0;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) ++count;
    return count;
  }, history);
  assert.equal(differing, 0);
  assert.deepEqual(page.problems, []);
});

test('page: at the default pace the count grows a step per millisecond of the clock the test drives', async () => {
  const page = await openPage('?seed=4&manual-clock');
  // The first tick steps at once.
  await waitForStep(page, 1);
  assert.equal(await shownText(page, 'Lbl_state'), 'running');
  for (let ms = 1; ms <= 20; ++ms) await page.evaluate(() => pathSystem.advanceClock(1));
  await waitForStep(page, 21);
  assert.equal(await shownText(page, 'lbl_Steps'), '21');
  await page.click('#B_stop');
  await page.waitForFunction(() => document.getElementById('Lbl_state').textContent === 'stopped');
  for (let ms = 1; ms <= 5; ++ms) await page.evaluate(() => pathSystem.advanceClock(1));
  await page.click('#B_oneStep');
  await waitForStep(page, 22);
  assert.deepEqual(page.problems, []);
});

// The page's controls of the settings and its pace control follow the
// core's tables: the ranges, defaults and choices of the one, the stops
// and captions of the other.
test('page: the setting controls and the pace control show the core\'s tables', async (t) => {
  const core = await loadCore();
  const settings = JSON.parse(core.settingsJson());
  const paces = JSON.parse(core.pacesJson());
  const row = (name) => settings.find((s) => s.name === name);
  const page = await openPage('?paused');
  await waitForWorld(page);
  const controls = await page.evaluate(() => [...document.querySelectorAll('[data-setting]')].map(
    (c) => ({ id: c.id, setting: c.dataset.setting, type: c.type, value: c.value, min: c.min, max: c.max, checked: c.checked })));
  for (const setting of settings.filter((s) => s.reach === 'step')) {
    await t.test(setting.name, () => {
      const mine = controls.filter((c) => c.setting === setting.name);
      if (setting.kind === 'choice') {
        assert.deepEqual(mine.map((c) => c.value).sort(), setting.choices.map((c) => c.name).sort());
        const checked = mine.filter((c) => c.checked).map((c) => c.value);
        assert.deepEqual(checked, [setting.choices.find((c) => c.value === setting.default).name]);
      } else {
        assert.equal(mine.length, 1);
        assert.deepEqual([mine[0].min, mine[0].max, mine[0].value], [setting.min, setting.max, setting.default].map(String));
      }
    });
  }
  assert.equal(row('selection').choices.length, 2);
  await t.test('pace', async () => {
    assert.equal(await page.locator('#SB_pace').getAttribute('max'), String(paces.paces.length));
    assert.equal(await page.locator('#SB_pace').inputValue(), String(paces.paces.indexOf(paces.default)));
    assert.equal(await shownText(page, 'Lbl_pace'), `${paces.default} steps/s`);
    for (const [position, caption] of [[0, '1 step/s'], [paces.paces.length, 'as fast as it goes']]) {
      await page.locator('#SB_pace').fill(String(position));
      assert.equal(await shownText(page, 'Lbl_pace'), caption);
    }
  });
  for (const [query, caption] of [['?pace=1', '1 step/s'], ['?pace=max', 'as fast as it goes'], ['?pace=3', '1000 steps/s']]) {
    await t.test(query, async () => {
      const opened = await openPage(query + '&paused');
      await waitForWorld(opened);
      assert.equal(await shownText(opened, 'Lbl_pace'), caption);
      assert.deepEqual(opened.problems, []);
    });
  }
  assert.deepEqual(page.problems, []);
});

// Whether two boxes of the page share any pixel.
const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

test('page: messages cover neither the picture nor a control', async () => {
  const viewports = [{ width: 1280, height: 720 }, { width: 760, height: 560 }];
  for (const viewport of viewports) {
    const page = await openPage('?paused#run=hello');
    await page.setViewportSize(viewport);
    await page.waitForSelector('.message');
    await waitForStep(page, 0);
    // A second message below the first.
    await page.locator('#Edit_size').fill('x');
    await page.waitForFunction(() => document.querySelectorAll('.message').length === 2);
    const boxes = await page.evaluate(() => {
      const box = (e) => {
        const r = e.getBoundingClientRect();
        return { id: e.id || e.className, x: r.x, y: r.y, width: r.width, height: r.height };
      };
      const covered = [document.getElementById('picture'), ...document.querySelectorAll('#controls button, #controls input, #controls output')]
        .filter((e) => e.getClientRects().length > 0);
      return { messages: [...document.querySelectorAll('.message')].map(box), covered: covered.map(box) };
    });
    assert.equal(boxes.messages.length, 2);
    for (const message of boxes.messages)
      for (const element of boxes.covered)
        assert.ok(!overlap(message, element), `${viewport.width} x ${viewport.height}: a message covers ${element.id}`);
    // Closed, the message gives its room back.
    await page.locator('.message button').first().click();
    await page.locator('.message button').first().click();
    await page.waitForFunction(() => document.querySelectorAll('.message').length === 0);
    const top = await page.evaluate(() => document.getElementById('picture').getBoundingClientRect().y);
    assert.ok(top < 20, `${viewport.width} x ${viewport.height}: the picture starts at ${top}`);
    await assertStillStepping(page);
    assert.deepEqual(page.problems, []);
  }
});

test('page: a run file past the core\'s cap is refused before it is read, and the page keeps working', async () => {
  const { maxBytes, text } = (await loadCore()).runRecordCap();
  const file = path.join(scratch.folder, 'large.run');
  // A record's head, then one byte too many: a file that is not read.
  const handle = await open(file, 'w');
  await handle.write('path-system run version 1\nseed 7\n');
  await handle.truncate(maxBytes + 1);
  await handle.close();
  const page = await openPage('?seed=3&paused');
  await waitForStep(page, 0);
  await page.setInputFiles('#open_file', file);
  await page.waitForSelector('.message');
  assert.equal(await page.locator('.message span').first().textContent(),
    `The run could not be opened: large.run: too large for a run record (${(maxBytes + 1).toLocaleString('en-US')} bytes; at most ${text})`);
  assert.equal(await shownText(page, 'Lbl_seed'), 'seed 3');
  await assertStillStepping(page);
  // A file of just the cap is read (and judged by the record's reader).
  await page.locator('.message button').first().click();
  const atCap = path.join(scratch.folder, 'at-cap.run');
  const handle2 = await open(atCap, 'w');
  await handle2.write('path-system run version 1\nseed 7\n');
  await handle2.truncate(maxBytes);
  await handle2.close();
  await page.setInputFiles('#open_file', atCap);
  await page.waitForSelector('.message');
  assert.match(await page.locator('.message span').first().textContent(), /^The run could not be opened: line 3: /);
  await assertStillStepping(page);
  assert.deepEqual(page.problems, []);
});
