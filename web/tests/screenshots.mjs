// Takes the browser edition's screenshots for the docs (after
// scripts/web.sh), each in a fresh page of 1000 x 620:
// - web-running.png: seed 1 at cell size 4, running at 100000 steps/s on a
//   clock the script moves (so the same count every time);
// - web-link.png: seed 7, the angle changed to 90 at step 3000, stopped at
//   step 8000, and "link to this moment" pressed;
// - web-page.png: that link opened in a fresh page, and web-magnified.png
//   its magnified view in a taller window, where each pixel of the picture
//   shows as 2 x 2;
// - web-bad-link.png: the same link with its step count edited into
//   something that is not a number.
// Usage: node tests/screenshots.mjs OUTPUT_FOLDER
import path from 'node:path';
import { serve, launchBrowser } from './support.mjs';

const out = process.argv[2] ?? '.';
const link = '#run=path-system_run_version_1~seed_7~cell-size_4~agents_1~steps_8000~angle_157~wiggle_0~selection_hill~at_3000_angle_90~end';
const server = await serve();
const browser = await launchBrowser();

async function openPage(suffix) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 620 } });
  const page = await context.newPage();
  page.setDefaultTimeout(120000);
  await page.goto(server.url + suffix);
  return page;
}

const shownStep = (page, step) => page.waitForFunction((wanted) => document.getElementById('picture').dataset.step === wanted, String(step));
const stateIs = (page, state) => page.waitForFunction((wanted) => document.getElementById('Lbl_state').textContent === wanted, state);

async function shoot(page, name) {
  // A refresh or two for the last picture to reach the screen.
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(out, name) });
}

try {
  const running = await openPage('?seed=1&cell-size=4&pace=100000&manual-clock');
  // The first tick steps at once: 100 steps. Then 16 ms of the clock at a
  // time, 1600 steps each, each waited for: in moves of 8 ms, as late as the
  // pacer makes up for (later, it would count afresh).
  await shownStep(running, 100);
  for (let i = 1; i <= 10; ++i) {
    await running.evaluate(() => {
      pathSystem.advanceClock(8);
      pathSystem.advanceClock(8);
    });
    await shownStep(running, 100 + 1600 * i);
  }
  await stateIs(running, 'running');
  await shoot(running, 'web-running.png');

  const making = await openPage('?seed=7&paused');
  await shownStep(making, 0);
  const steps = (n) => making.evaluate((count) => {
    for (let i = 0; i < count; ++i) document.getElementById('B_oneStep').click();
  }, n);
  // A change made after step 2999 holds from step 3000 on.
  await steps(2999);
  await shownStep(making, 2999);
  await making.locator('#TrB_thresh').fill('90');
  await steps(5001);
  await shownStep(making, 8000);
  await making.click('#B_link');
  await making.waitForFunction(() => document.getElementById('Edit_link').value !== '');
  await shoot(making, 'web-link.png');
  const made = await making.locator('#Edit_link').inputValue();
  if (!made.endsWith(link)) throw new Error(`the page made ${made}, not the link of the docs`);

  const page = await openPage(link);
  await shownStep(page, 8000);
  await stateIs(page, 'stopped');
  await shoot(page, 'web-page.png');
  await page.setViewportSize({ width: 900, height: 840 });
  await page.click('#B_view');
  await page.waitForFunction(() => document.getElementById('magnified').dataset.zoom === '2');
  await shoot(page, 'web-magnified.png');

  const bad = await openPage(link.replace('steps_8000', 'steps_8OOO'));
  await bad.waitForSelector('.message');
  await stateIs(bad, 'running');
  await shoot(bad, 'web-bad-link.png');
} finally {
  await browser.close();
  await server.close();
}
