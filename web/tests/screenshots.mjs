// Takes the browser edition's screenshots for the docs: the page opened at
// the link docs/browser.md shows (seed 7, the angle changed at step 3000,
// stopped at step 8000) and its magnified view in a taller window, where
// each pixel of the picture shows as 2 x 2.
// Usage: node tests/screenshots.mjs OUTPUT_FOLDER
import path from 'node:path';
import { serve, launchBrowser } from './support.mjs';

const out = process.argv[2] ?? '.';
const server = await serve();
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1000, height: 620 } });
  const page = await context.newPage();
  await page.goto(server.url + '#run=path-system_run_version_1~seed_7~cell-size_4~agents_1~steps_8000~angle_157~wiggle_0~selection_hill~at_3000_angle_90~end');
  await page.waitForFunction(() => document.getElementById('picture').dataset.step === '8000' &&
    document.getElementById('Lbl_state').textContent === 'stopped');
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(out, 'web-page.png') });
  await page.setViewportSize({ width: 900, height: 840 });
  await page.click('#B_view');
  await page.waitForFunction(() => document.getElementById('magnified').dataset.zoom === '2');
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(out, 'web-magnified.png') });
} finally {
  await browser.close();
  await server.close();
}
