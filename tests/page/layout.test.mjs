// The splash layout in Chromium with scripts off (what shows before any
// script runs): logo at the viewport centre, spinner under it, one dark
// green field, in the small and the large layout.
import assert from 'node:assert/strict';
import { inflateSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { launchChromium } from './browser.mjs';
import { startPageServer } from './page-server.mjs';

const FIELD = [0x02, 0x1f, 0x06];
const LIME = [0x99, 0xff, 0x00];

// The colour of one screen pixel. A 1 × 1 PNG holds one filtered row whose
// filters all reduce to the raw bytes, so no full decoder is needed.
async function pixel(page, x, y) {
  const png = await page.screenshot({ clip: { x: Math.round(x), y: Math.round(y), width: 1, height: 1 } });
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  return [...inflateSync(Buffer.concat(chunks)).subarray(1, 4)];
}

const near = (actual, expected) => actual.every((value, i) => Math.abs(value - expected[i]) <= 3);

const LAYOUTS = [
  { width: 460, height: 460, logo: 200, ring: 48, ringTop: 100 },
  { width: 999, height: 700, logo: 200, ring: 48, ringTop: 100 },
  { width: 1000, height: 700, logo: 360, ring: 60, ringTop: 170 },
  { width: 1920, height: 1080, logo: 360, ring: 60, ringTop: 170 },
  { width: 1280, height: 460, logo: 360, ring: 60, ringTop: 170 },
];

describe('splash layout', { timeout: 60_000 }, () => {
  let browser;
  let site;
  before(async () => {
    site = await startPageServer({ domains: [] });
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    await site?.close();
  });

  for (const { width, height, logo, ring, ringTop } of LAYOUTS) {
    test(`${width} × ${height}: ${logo} px logo centred, ${ring} px spinner ${ringTop} px below the centre`, async () => {
      const context = await browser.newContext({ viewport: { width, height }, javaScriptEnabled: false });
      const page = await context.newPage();
      await page.goto(site.url, { waitUntil: 'load' });
      const brand = await page.locator('#brand').boundingBox();
      // Measured at rest: the box of a turning element is its rotated hull.
      const spinner = await page.locator('#ring').evaluate((element) => {
        element.style.animation = 'none';
        const { x, y, width: w, height: h } = element.getBoundingClientRect();
        return { x, y, width: w, height: h };
      });
      const centre = { x: width / 2, y: height / 2 };

      assert.deepEqual([brand.width, brand.height], [logo, logo]);
      assert.deepEqual([brand.x + logo / 2, brand.y + logo / 2], [centre.x, centre.y]);
      assert.deepEqual([spinner.width, spinner.height], [ring, ring]);
      assert.equal(spinner.x + ring / 2, centre.x);
      assert.equal(spinner.y, centre.y + ringTop);
      assert.equal(await page.locator('#msg').textContent(), '');

      // The field, the logo's own square and its lime emblem.
      assert.deepEqual(await pixel(page, 1, 1), FIELD);
      assert.deepEqual(await pixel(page, width - 2, height - 2), FIELD);
      assert.ok(near(await pixel(page, brand.x + 3, brand.y + 3), FIELD), 'logo square merges with the field');
      assert.ok(near(await pixel(page, brand.x + logo * 0.78, brand.y + logo * 0.47), LIME), 'emblem drawn');
      await context.close();
    });
  }

  test('the spinner turns once every 0.9 s without end', async () => {
    const context = await browser.newContext({ viewport: { width: 460, height: 460 } });
    const page = await context.newPage();
    await page.goto(site.url, { waitUntil: 'load' });
    const animation = await page.locator('#ring').evaluate((element) => {
      const [running] = element.getAnimations();
      const timing = running.effect.getComputedTiming();
      return { name: running.animationName, duration: timing.duration, iterations: timing.iterations, state: running.playState };
    });
    assert.deepEqual(animation, { name: 'spin', duration: 900, iterations: Infinity, state: 'running' });
    await context.close();
  });
});
