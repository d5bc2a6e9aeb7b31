// Takes the browser edition's screenshots for the docs: the page at seed 7
// after 3000 steps (as fast as it goes, then stopped) and its magnified
// view. Usage: node tests/screenshots.mjs OUTPUT_FOLDER
import path from 'node:path';
import { serve, launchBrowser } from './support.mjs';

const out = process.argv[2] ?? '.';
const server = await serve();
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1000, height: 620 } });
  const page = await context.newPage();
  await page.goto(server.url + '?seed=7&pace=max');
  await page.waitForFunction(() => Number(document.getElementById('picture').dataset.step) >= 3000);
  await page.click('#B_stop');
  await page.waitForFunction(() => document.getElementById('Lbl_state').textContent === 'stopped');
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(out, 'web-page.png') });
  await page.click('#B_view');
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(out, 'web-magnified.png') });
} finally {
  await browser.close();
  await server.close();
}
