// Mirror discovery, hand-off and the capability check of shell/boot.js, run in
// a vm with a scripted network and a fake clock (see boot-sandbox.mjs).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { LINUX_UA, WINDOWS_UA, batchesOf, logTexts, runBoot } from './boot-sandbox.mjs';

const RETRY_LINE = '[lum] nenhum domínio no ar, tentando de novo';
const MEDIA_TYPE = 'video/mp4; codecs="avc1.42E01E,mp4a.40.2"';
const mirrors = (count) => Array.from({ length: count }, (_, i) => `m${i + 1}.test`);
const siteOf = (host) => `http://${host}/tvz10/`;
const down = { error: true, after: 10 };

// health by base address ("https://m3.test"); anything not named is down.
const answers = (table, otherwise = down) => (url) => {
  const base = url.slice(0, url.indexOf('/healthz'));
  return table[base] ?? otherwise;
};
const firstPass = (page) => page.clock.advance(60_000, () => page.logs.length > 0);

describe('discovery passes', () => {
  test('200 mirrors: batches of 6 … 6, 2 in list order, each after the last report of the one before', () => {
    const list = mirrors(200);
    // Uneven answer times, so that a batch that did not wait for all would show.
    const page = runBoot({ domains: list, health: (url, r) => ({ error: true, after: 5 + (r.host.length * 7 + r.openedAt) % 40 }) });
    firstPass(page);

    const batches = batchesOf(page.requests);
    assert.deepEqual(batches.map((b) => b.length), [...Array(33).fill(6), 2]);
    assert.deepEqual(batches.flat(), list);
    for (let i = 1; i < batches.length; i += 1) {
      const previous = page.requests.filter((r) => batches[i - 1].includes(r.host));
      const opened = page.requests.find((r) => r.host === batches[i][0]).openedAt;
      assert.equal(opened, Math.max(...previous.map((r) => r.settledAt)), `batch ${i + 1}`);
    }
    assert.deepEqual(logTexts(page), [RETRY_LINE]);
  });

  test('each mirror: https, then http once https has failed, each a fresh asynchronous GET of /healthz?t=now', () => {
    const page = runBoot({ domains: ['a.test', 'b.test'] });
    firstPass(page);
    for (const host of ['a.test', 'b.test']) {
      const [https, http, ...more] = page.requests.filter((r) => r.host === host);
      assert.equal(more.length, 0);
      assert.equal(https.url, `https://${host}/healthz?t=${https.openedAt}`);
      assert.equal(http.url, `http://${host}/healthz?t=${http.openedAt}`);
      assert.equal(http.openedAt, https.settledAt);
      for (const r of [https, http]) {
        assert.equal(r.method, 'GET');
        assert.equal(r.async, true);
        assert.equal(r.timeout, 2500);
      }
    }
  });

  const STORED = [
    ['the 50th entry', 'm50.test', ['m50.test', 'm1.test', 'm2.test', 'm3.test', 'm4.test', 'm5.test']],
    ['the first entry', 'm1.test', mirrors(6)],
    ['the second entry', 'm2.test', ['m2.test', 'm1.test', 'm3.test', 'm4.test', 'm5.test', 'm6.test']],
    ['not in the list', 'gone.test', mirrors(6)],
    ['another case', 'M50.TEST', mirrors(6)],
    ['empty', '', mirrors(6)],
    ['nothing stored', undefined, mirrors(6)],
  ];
  for (const [name, stored, firstBatch] of STORED) {
    test(`stored mirror ${name}: first batch ${firstBatch.join(',')}`, () => {
      const page = runBoot({ domains: mirrors(60), stored });
      firstPass(page);
      const batches = batchesOf(page.requests);
      assert.deepEqual(batches[0], firstBatch);
      assert.deepEqual(batches.flat().toSorted(), mirrors(60).toSorted(), 'every mirror once per pass');
    });
  }

  test('a failed pass logs one line and the next starts 3000 ms after its last report, reading the store anew', () => {
    const list = ['a.test', 'b.test', 'c.test'];
    const page = runBoot({ domains: [...list] });
    const passes = [];
    let seen = 0;
    for (let pass = 0; pass < 3; pass += 1) {
      page.clock.advance(60_000, () => page.logs.length > pass);
      const requests = page.requests.slice(seen);
      seen = page.requests.length;
      passes.push({ first: requests[0].openedAt, lastReport: Math.max(...requests.map((r) => r.settledAt)), requests });
      assert.equal(page.logs.length, pass + 1);
      assert.equal(page.logs[pass].at, passes[pass].lastReport);
      if (pass === 0) {
        // A mirror stored meanwhile goes first; a changed global list is not seen.
        page.values.set('lum-tv-base', 'c.test');
        page.window.__DOMAINS__.length = 0;
      }
    }
    assert.deepEqual(logTexts(page), [RETRY_LINE, RETRY_LINE, RETRY_LINE]);
    assert.equal(passes[0].lastReport - passes[0].first, 20, 'https and http, 10 ms each');
    for (const pass of [1, 2]) assert.equal(passes[pass].first, passes[pass - 1].lastReport + 3000);
    assert.deepEqual(passes.map((p) => batchesOf(p.requests)), [[list], [['c.test', 'a.test', 'b.test']], [['c.test', 'a.test', 'b.test']]]);
  });

  // The host opens the page again, hidden, when the player's mirror stops
  // answering; the user may be away for hours.
  for (const [search, pauses] of [
    ['?failover', [3000, 6000, 12000, 24000, 48000, 60000, 60000]],
    ['', [3000, 3000, 3000, 3000, 3000, 3000, 3000]],
    ['?failover=1', [3000, 3000, 3000, 3000, 3000, 3000, 3000]],
  ]) {
    test(`search ${JSON.stringify(search)}: the pauses between failed passes are ${pauses.join(', ')} ms`, () => {
      const page = runBoot({ domains: ['a.test'], search, bridge: true });
      const starts = [];
      for (let pass = 0; pass <= pauses.length; pass += 1) {
        page.clock.advance(600_000, () => page.logs.length > pass);
        starts.push({ first: page.requests[pass * 2].openedAt, last: page.logs[pass].at });
      }
      assert.deepEqual(starts.slice(1).map((s, i) => s.first - starts[i].last), pauses);
    });
  }

  test('the search finds a mirror as the splash does: remembered one first, stored, handed to the host', () => {
    const page = runBoot({ domains: ['a.test', 'b.test', 'c.test'], stored: 'c.test', search: '?failover', bridge: true,
      health: answers({ 'http://b.test': { status: 200, after: 5 }, 'http://c.test': { status: 200, after: 5 } }) });
    page.clock.advance(60_000, () => page.invocations.length > 0);
    assert.deepEqual(batchesOf(page.requests), [['c.test', 'a.test', 'b.test']]);
    assert.deepEqual(page.invocations.map((i) => i.args), [['open_site', { url: siteOf('c.test') }]]);
    assert.equal(page.values.get('lum-tv-base'), 'c.test');
  });

  for (const [name, domains] of [['empty', []], ['missing', undefined]]) {
    test(`${name} mirror list: one line, no request, no retry`, () => {
      const page = runBoot({ domains });
      page.clock.advance(60_000);
      assert.deepEqual(logTexts(page), ['[lum] sem domínios (domains.js)']);
      assert.equal(page.requests.length, 0);
      assert.equal(page.clock.timers.length, 0);
      assert.equal(page.navigations.length + page.invocations.length, 0);
    });
  }
});

describe('which mirror wins', () => {
  const CASES = [
    {
      name: 'third and fifth up, fifth first: the third, once all six have reported',
      health: answers({ 'https://m3.test': { status: 200, after: 400 }, 'https://m5.test': { status: 200, after: 50 },
        'https://m6.test': { error: true, after: 700 }, 'http://m6.test': { error: true, after: 900 } }),
      winner: 'm3.test', at: 1600, schemes: ['https'],
    },
    {
      name: 'up over http only: after its https attempt failed',
      health: answers({ 'https://m2.test': { error: true, after: 30 }, 'http://m2.test': { status: 200, after: 30 } }),
      winner: 'm2.test', at: 60,
    },
    {
      name: 'up over https: no http attempt, yet an http site address',
      health: answers({ 'https://m1.test': { status: 200, after: 30 } }),
      winner: 'm1.test', at: 30, schemes: ['https'],
    },
    {
      name: 'nothing up in the first batch: the first up in the second',
      health: answers({ 'http://m9.test': { status: 200, after: 5 }, 'https://m11.test': { status: 200, after: 1 } }),
      winner: 'm9.test', at: 20 + 20,
    },
    {
      name: 'a hung mirror holds its batch back for both guard times',
      health: answers({ 'https://m1.test': 'hang', 'http://m1.test': 'hang', 'https://m2.test': { status: 200, after: 1 } }),
      winner: 'm2.test', at: 6000, schemes: ['https'],
    },
  ];
  for (const { name, health, winner, at, schemes = ['https', 'http'] } of CASES) {
    test(name, () => {
      const page = runBoot({ domains: mirrors(12), health, bridge: true });
      const start = page.clock.now;
      page.clock.advance(60_000, () => page.invocations.length > 0);

      assert.equal(page.invocations.length, 1);
      const [invocation] = page.invocations;
      assert.deepEqual(invocation.args, ['open_site', { url: siteOf(winner) }]);
      assert.equal(invocation.at - start, at);
      // The hand-off comes in the very tick of the batch's last report.
      assert.equal(invocation.tick, Math.max(...page.requests.map((r) => r.settledTick ?? -1)));
      assert.equal(page.requests.filter((r) => r.settledAt === null).length, 0, 'nothing pending');
      assert.deepEqual(page.requests.filter((r) => r.host === winner).map((r) => r.scheme), schemes);
      assert.equal(page.values.get('lum-tv-base'), winner);
      assert.deepEqual(page.logs.at(-1).args, ['[lum] abrindo', siteOf(winner)]);
      assert.equal(page.navigations.length, 0, 'the host opens the site, the page stays');

      page.clock.advance(60_000);
      assert.equal(page.invocations.length, 1, 'discovery does not resume');
      assert.ok(!logTexts(page).includes(RETRY_LINE));
    });
  }

  test('without the bridge the page replaces itself by the site address', () => {
    const page = runBoot({ domains: mirrors(3), health: answers({ 'http://m2.test': { status: 204, after: 5 } }) });
    page.clock.advance(60_000, () => page.navigations.length > 0);
    assert.deepEqual(page.navigations.map((n) => n.url), [siteOf('m2.test')]);
    assert.equal(page.values.get('lum-tv-base'), 'm2.test');
  });

  test('the guard fails a request that never settles at 3000 ms and aborts it, reporting once', () => {
    const page = runBoot({ domains: ['a.test'], health: () => 'hang' });
    page.clock.advance(60_000, () => page.logs.length > 0);
    const [https, http] = page.requests;
    assert.deepEqual([https.aborted, http.aborted], [true, true]);
    assert.equal(http.openedAt - https.openedAt, 3000);
    assert.equal(page.logs[0].at - https.openedAt, 6000);
    assert.equal(page.requests.length, 2, 'the abort itself reports nothing');
  });
});

describe('health answers', () => {
  const OUTCOMES = [
    [{ status: 200, after: 5 }, true],
    [{ status: 204, after: 5 }, true],
    [{ status: 399, after: 5 }, true],
    [{ status: 0, after: 5 }, false],
    [{ status: 400, after: 5 }, false],
    [{ status: 404, after: 5 }, false],
    [{ status: 500, after: 5 }, false],
    [{ error: true, after: 5 }, false],
    ['timeout', false],
    ['throw', false],
  ];
  for (const [fate, up] of OUTCOMES) {
    test(`${JSON.stringify(fate)} counts as ${up ? 'up' : 'down'}`, () => {
      const page = runBoot({ domains: ['a.test'], health: () => fate, bridge: true });
      page.clock.advance(60_000, () => page.logs.length > 0);
      assert.deepEqual(logTexts(page), [up ? `[lum] abrindo ${siteOf('a.test')}` : RETRY_LINE]);
      assert.equal(page.invocations.length, up ? 1 : 0);
    });
  }
});

describe('boot sequence', () => {
  test('__DEV_URL__ opens the development site without check, key handler or probe', () => {
    const page = runBoot({ domains: mirrors(6), devUrl: 'http://10.0.2.2:5173/', bridge: true, media: 'no' });
    page.clock.advance(60_000);
    assert.deepEqual(page.logs.map((l) => l.args), [['[lum] DEV', 'http://10.0.2.2:5173/']]);
    assert.deepEqual(page.navigations.map((n) => n.url), ['http://10.0.2.2:5173/']);
    assert.deepEqual([page.typeTests.length, page.keyHandlers.length, page.requests.length], [0, 0, 0]);
    assert.equal(page.elements.msg.innerHTML, '');
  });

  test('an empty __DEV_URL__ is no bypass', () => {
    const page = runBoot({ domains: mirrors(1), devUrl: '' });
    assert.equal(page.navigations.length, 0);
    assert.equal(page.requests.length, 1);
  });

  const SUPPORT = [
    ['supported', 'yes', true],
    ['not supported', 'no', false],
    ['no MediaSource', 'absent', false],
    ['MediaSource without isTypeSupported', 'no-test', false],
  ];
  for (const [name, media, passes] of SUPPORT) {
    test(`with the bridge, H.264/AAC ${name}: ${passes ? 'discovery' : 'the codec notice, nothing else'}`, () => {
      const page = runBoot({ domains: mirrors(6), bridge: true, media });
      page.clock.advance(60_000);
      assert.deepEqual(page.typeTests, media === 'yes' || media === 'no' ? [MEDIA_TYPE] : []);
      assert.equal(page.requests.length > 0, passes);
      assert.equal(page.keyHandlers.length, passes ? 1 : 0);
      assert.equal(page.elements.ring.style.display, passes ? undefined : 'none');
      assert.equal(page.elements.msg.innerHTML !== '', !passes);
    });
  }

  test('without the bridge the check never runs, even without MediaSource', () => {
    const page = runBoot({ domains: mirrors(6), media: 'absent' });
    assert.equal(page.requests.length, 6);
    assert.equal(page.keyHandlers.length, 1);
    assert.equal(page.elements.msg.innerHTML, '');
  });

  test('a missing #msg or #ring does not stop the notice path', () => {
    const page = runBoot({ domains: mirrors(6), bridge: true, media: 'no', elements: false });
    page.clock.advance(60_000);
    assert.equal(page.requests.length, 0);
  });

  // Language code → first words of the notice; UA → which of the two texts.
  const NOTICES = [
    ['pt-BR', 'Este computador não consegue'],
    ['de-AT', 'Dieser Computer kann'],
    ['DE', 'Dieser Computer kann'],
    ['EN-gb', 'This computer'],
    ['es-419', 'Esta computadora no puede'],
    ['fr-CA', 'Cet ordinateur ne peut'],
    ['it', 'Questo computer non può'],
    ['nl', 'This computer'],
    ['', 'This computer'],
    [undefined, 'This computer'],
  ];
  for (const [language, opening] of NOTICES) {
    for (const [system, userAgent, remedy] of [['Linux', LINUX_UA, 'sudo apt install gstreamer1.0-libav'], ['Windows', WINDOWS_UA, '<b>Media Feature Pack</b>']]) {
      test(`codec notice for language ${JSON.stringify(language)} on ${system}`, () => {
        const page = runBoot({ domains: mirrors(6), bridge: true, media: 'no', language, userAgent });
        const notice = page.elements.msg.innerHTML;
        assert.ok(notice.startsWith(opening), notice);
        assert.ok(notice.includes(remedy), notice);
        assert.match(notice, /^[^<]+\(H\.264\/AAC\)[^<]*\.<br><small>.*<b>.+<\/b>.*<\/small>$/);
      });
    }
  }

  test('the notice texts are in each language and distinct', () => {
    const seen = new Set();
    for (const language of ['en', 'pt', 'es', 'fr', 'de', 'it']) {
      for (const userAgent of [LINUX_UA, WINDOWS_UA]) {
        seen.add(runBoot({ bridge: true, media: 'no', language, userAgent }).elements.msg.innerHTML);
      }
    }
    assert.equal(seen.size, 12);
  });
});

describe('television back key', () => {
  const KEYS = [
    ['10009 with Tizen exits', 'ok', 10009, 1],
    ['another key with Tizen does nothing', 'ok', 13, 0],
    ['10009 without Tizen does nothing', 'absent', 10009, 0],
    ['a failing exit is ignored', 'throws', 10009, 1],
  ];
  for (const [name, tizen, key, exits] of KEYS) {
    test(name, () => {
      const page = runBoot({ domains: mirrors(1), tizen });
      assert.doesNotThrow(() => page.pressKey(key));
      assert.equal(page.exits, exits);
    });
  }
});

describe('failing platform parts', () => {
  const PARTS = [
    ['storage that throws', { storage: 'throws', stored: 'm2.test' }],
    ['a console that throws', { console: 'throws' }],
    ['no console', { console: 'absent' }],
  ];
  for (const [name, options] of PARTS) {
    test(`${name}: discovery goes on in list order and hands over`, () => {
      const page = runBoot({ domains: mirrors(3), bridge: true, health: answers({ 'https://m2.test': { status: 200, after: 5 } }), ...options });
      page.clock.advance(60_000, () => page.invocations.length > 0);
      assert.deepEqual(batchesOf(page.requests), [mirrors(3)]);
      assert.deepEqual(page.invocations[0].args, ['open_site', { url: siteOf('m2.test') }]);
    });
  }
});
