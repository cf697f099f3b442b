// The real page in headless Chromium against real mirror servers on loopback:
// real names (mapped by Chromium's host resolver), real http and https,
// refused, hung, failing and cross-origin-closed mirrors.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchChromium } from './browser.mjs';
import { startMirrorServer } from '../lib/mirror-server.mjs';
import { startPageServer } from './page-server.mjs';

const MIRRORS = {
  'a.test': { health: 'refused' },
  'b.test': { health: { https: 'hang', http: 'refused' } },
  'c.test': { health: 'down' },
  'd.test': { health: 'no-cors' },
  'e.test': { health: { https: 'refused', http: 404 } },
  'f.test': { health: 'refused' },
  'g.test': { health: 'http-only' },
  'h.test': { health: 'up' },
};
const NAMES = Object.keys(MIRRORS);

describe('the splash page in Chromium', { timeout: 90_000 }, () => {
  let mirrors;
  let browser;
  const servers = [];

  before(async () => {
    mirrors = await startMirrorServer({ mirrors: MIRRORS });
    browser = await launchChromium({ resolverRules: mirrors.resolverRules });
  });
  after(async () => {
    await browser?.close();
    await mirrors?.close();
    await Promise.all(servers.map((server) => server.close()));
  });

  async function open({ domains = NAMES, locale, initScript } = {}) {
    const site = await startPageServer({ domains });
    servers.push(site);
    const context = await browser.newContext({ ignoreHTTPSErrors: true, locale });
    if (initScript) await context.addInitScript(initScript);
    const page = await context.newPage();
    const problems = [];
    page.on('console', (message) => {
      // Failed health probes log "Failed to load resource"; those are expected.
      if (/Content Security Policy|Refused to/.test(message.text())) problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(String(error)));
    return { site, context, page, problems };
  }

  test('hands over to the earliest answering mirror, and probes it first on the next start', async () => {
    const { site, context, page, problems } = await open();
    const started = Date.now();
    await page.goto(site.url);
    await page.waitForURL('http://g.test/tvz10/', { timeout: 20_000 });
    assert.equal(await page.title(), 'Player g.test');

    // Batch one all down, in every way a mirror can be; g (http only) beats h (https) in batch two.
    const checks = (name) => mirrors.healthChecks(name).filter((r) => r.time >= started);
    assert.deepEqual(checks('c.test').map((r) => r.scheme), ['https', 'http']);
    assert.deepEqual(checks('d.test').map((r) => r.scheme), ['https', 'http']);
    assert.deepEqual(checks('g.test').map((r) => r.scheme), ['http']);
    assert.deepEqual(checks('h.test').map((r) => r.scheme), ['https']);
    for (const request of checks('c.test')) {
      assert.equal(request.origin, site.url.slice(0, -1));
      assert.match(request.query, /^\?t=\d{13}$/);
    }
    assert.deepEqual(site.requests.filter((p) => p !== '/favicon.ico').toSorted(), ['/', '/boot.js', '/domains.js', '/logo.svg']);
    assert.deepEqual(problems, [], 'the page runs under its content policy without complaint');

    const second = Date.now();
    await page.goto(site.url);
    await page.waitForURL('http://g.test/tvz10/', { timeout: 20_000 });
    const probedSince = (name) => mirrors.healthChecks(name).some((r) => r.time >= second);
    assert.ok(probedSince('g.test') && probedSince('c.test'), 'g.test went into the first batch');
    assert.ok(!probedSince('h.test'), 'no second batch was needed');
    await context.close();
  });

  test('with the host bridge, invokes open_site and stays on the splash', async () => {
    const { site, context, page } = await open({
      domains: ['c.test', 'h.test'],
      initScript: () => {
        window.__invocations = [];
        window.__HOST_BRIDGE__ = {
          invoke(...args) { window.__invocations.push(args); return new Promise(() => {}); },
        };
      },
    });
    await page.goto(site.url);
    await page.waitForFunction(() => window.__invocations.length > 0, null, { timeout: 20_000 });
    assert.deepEqual(await page.evaluate(() => window.__invocations), [['open_site', { url: 'http://h.test/tvz10/' }]]);
    assert.equal(page.url(), site.url);
    assert.equal(await page.evaluate(() => localStorage.getItem('lum-tv-base')), 'h.test');
    await context.close();
  });

  test('without H.264/AAC inside the host: the notice in the user\'s language, no probe', async () => {
    const { site, context, page } = await open({
      locale: 'de-AT',
      initScript: () => {
        window.__HOST_BRIDGE__ = { invoke: () => new Promise(() => {}) };
        Object.defineProperty(window, 'MediaSource', { value: undefined });
      },
    });
    const probes = mirrors.requests().length;
    await page.goto(site.url, { waitUntil: 'load' });
    const notice = page.locator('#msg');
    assert.match(await notice.innerHTML(), /^Dieser Computer kann die Sender nicht abspielen: Es fehlen .*<b>sudo apt install gstreamer1\.0-libav .*<\/b>\) und die App neu öffnen\.<\/small>$/);
    assert.ok(await notice.isVisible());
    assert.ok(!(await page.locator('#ring').isVisible()), 'the spinner is gone');
    await page.waitForTimeout(500);
    assert.equal(mirrors.requests().length, probes);
    await context.close();
  });
});
