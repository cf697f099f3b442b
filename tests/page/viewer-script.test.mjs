// The player window's own script (src/window_shell/pages/viewer.js) in
// headless Chromium: which videos it counts as playing. The engine's
// playback channel is stood in for by a script that runs first; the videos
// play a canvas's stream, so no media file is needed.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import * as acorn from 'acorn';
import { launchChromium } from './browser.mjs';

const VIEWER = readFileSync(new URL('../../src/window_shell/pages/viewer.js', import.meta.url), 'utf8');
const CHANNEL = `window.__posted = [];
  window.webkit = { messageHandlers: { playback: { postMessage: function (message) {
    window.__posted.push(message.playing);
  } } } };`;

test('viewer.js is one function called at once, and parses as a classic script', () => {
  const program = acorn.parse(VIEWER, { ecmaVersion: 2020, sourceType: 'script' });
  assert.equal(program.body.length, 1);
  assert.equal(program.body[0].expression.type, 'CallExpression');
});

describe('which videos play, counted from the document', { timeout: 60_000 }, () => {
  let browser;
  before(async () => { browser = await launchChromium({ args: ['--autoplay-policy=no-user-gesture-required'] }); });
  after(async () => { await browser?.close(); });

  async function open() {
    const context = await browser.newContext();
    await context.addInitScript({ content: CHANNEL });
    await context.addInitScript({ content: VIEWER });
    const page = await context.newPage();
    await page.route('http://page.test/**', (route) => route.fulfill({
      contentType: 'text/html', body: '<!DOCTYPE html><html><body></body></html>' }));
    await page.goto('http://page.test/');
    // A video playing a moving canvas, in `where` ('light', 'open' or
    // 'closed' shadow root); window.__host is what removes it.
    await page.evaluate(() => {
      window.play = (where) => {
        const canvas = document.createElement('canvas');
        const draw = canvas.getContext('2d');
        setInterval(() => { draw.fillStyle = `hsl(${Date.now() % 360},50%,50%)`; draw.fillRect(0, 0, 300, 150); }, 40);
        const video = document.createElement('video');
        video.muted = true;
        video.srcObject = canvas.captureStream(25);
        const host = document.createElement('div');
        if (where === 'light') host.append(video);
        else host.attachShadow({ mode: where }).append(video);
        document.body.append(host);
        window.__host = host;
        return video.play().then(() => !video.paused);
      };
    });
    return { context, page };
  }
  const said = (page, expected) => page.waitForFunction((values) => JSON.stringify(window.__posted) === values,
    JSON.stringify(expected), { timeout: 15_000 }).catch(async (error) => {
    throw new Error(`${error.message}; awaited the reports ${JSON.stringify(expected)}, saw ${JSON.stringify(await page.evaluate(() => window.__posted))}`);
  });

  for (const where of ['light', 'open']) {
    test(`a video in the ${where === 'light' ? 'document itself' : 'open shadow root'}: playing, and no more once removed`, async () => {
      const { context, page } = await open();
      assert.equal(await page.evaluate((w) => window.play(w), where), true, 'the video plays');
      await said(page, [true]);
      await page.evaluate(() => window.__host.remove());
      await said(page, [true, false]);
      await context.close();
    });
  }

  test('a video in a closed shadow root is out of reach: not seen', async () => {
    const { context, page } = await open();
    assert.equal(await page.evaluate(() => window.play('closed')), true, 'the closed one plays');
    assert.equal(await page.evaluate(() => window.play('light')), true, 'a light one plays');
    await said(page, [true]);
    // Only the closed one plays now: the script sees nothing playing.
    await page.evaluate(() => window.__host.remove());
    await said(page, [true, false]);
    await context.close();
  });
});
