// The test servers themselves, over real sockets: each health behaviour as a
// client reaches it through the resolver rules, the certificate chain, and
// the site's folder.
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { scaled, until } from '../e2e/lib/display.mjs';
import { testCertificates } from './certificates.mjs';
import { startMirrorServer } from './mirror-server.mjs';

// One GET as a browser mapped by `rules` sends it; the answer, or the error code.
function get(rules, url, { headers = {}, ca, waitMs = scaled(5000) } = {}) {
  const { protocol, hostname, pathname, search } = new URL(url);
  const standard = protocol === 'https:' ? 443 : 80;
  const rule = rules.split(', ').find((r) => r.startsWith(`MAP ${hostname}:${standard} `));
  const [ip, port] = rule.split(' ')[2].split(':');
  const client = protocol === 'https:' ? https : http;
  return new Promise((resolve) => {
    const request = client.get({ host: ip, port, path: pathname + search, servername: hostname, ca,
      headers: { host: hostname, ...headers } }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
        body: Buffer.concat(chunks).toString('latin1') }));
    });
    request.setTimeout(waitMs, () => { request.destroy(); resolve({ error: 'no answer' }); });
    request.on('error', (error) => resolve({ error: error.code }));
  });
}

describe('mirror server', () => {
  let server;
  let authority;
  let scratch;
  const MIRRORS = {
    'up.test': { health: 'up' },
    'down.test': { health: 'down' },
    'gone.test': { health: 404 },
    'closed.test': { health: 'no-cors' },
    'hung.test': { health: 'hang' },
    'off.test': { health: 'refused' },
    'plain.test': { health: 'http-only', delayMs: 50 },
    'mixed.test': { health: { https: 'hang', http: 'refused' } },
  };

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'lumaro-site-'));
    mkdirSync(join(scratch, 'site/media'), { recursive: true });
    writeFileSync(join(scratch, 'site/media/clip.mp4'), '0123456789');
    writeFileSync(join(scratch, 'outside.txt'), 'secret');
    const certificates = testCertificates(Object.keys(MIRRORS));
    authority = certificates.authority;
    server = await startMirrorServer({ mirrors: MIRRORS, site: { files: join(scratch, 'site'), status: 503 }, tls: certificates });
  });
  after(async () => {
    await server?.close();
    rmSync(scratch, { recursive: true, force: true });
  });

  // [address, what answers: status and whether it admits any origin, or the error]
  const HEALTH = [
    ['https://up.test/healthz', { status: 200, cors: true }],
    ['http://up.test/healthz', { status: 200, cors: true }],
    ['https://down.test/healthz', { status: 500, cors: true }],
    ['http://gone.test/healthz', { status: 404, cors: true }],
    ['https://closed.test/healthz', { status: 200, cors: false }],
    ['http://hung.test/healthz', { error: 'no answer' }],
    ['https://off.test/healthz', { error: 'ECONNREFUSED' }],
    ['http://off.test/healthz', { error: 'ECONNREFUSED' }],
    ['https://plain.test/healthz', { error: 'ECONNREFUSED' }],
    ['http://plain.test/healthz', { status: 200, cors: true }],
    ['https://mixed.test/healthz', { error: 'no answer' }],
    ['http://mixed.test/healthz', { error: 'ECONNREFUSED' }],
  ];
  for (const [url, expected] of HEALTH) {
    test(`${url}: ${JSON.stringify(expected)}`, async () => {
      // A hung server never answers: half a second shows it. One that answers
      // may be slow on a busy machine.
      const waitMs = expected.error === 'no answer' ? 500 : scaled(5000);
      const answer = await get(server.resolverRules, `${url}?t=1`, { ca: authority, waitMs });
      const seen = answer.error ? { error: answer.error }
        : { status: answer.status, cors: answer.headers['access-control-allow-origin'] === '*' };
      assert.deepEqual(seen, expected);
    });
  }

  test('every request is one record of one shape, the query apart from the path', async () => {
    const since = Date.now();
    await get(server.resolverRules, 'http://plain.test/healthz?t=7', { headers: { origin: 'lumaro://localhost' } });
    const [record] = server.healthChecks('plain.test').filter((r) => r.query === '?t=7');
    assert.ok(record.time >= since && record.time <= Date.now());
    assert.deepEqual({ ...record, time: 0 }, { type: 'request', host: 'plain.test', scheme: 'http', method: 'GET',
      path: '/healthz', query: '?t=7', origin: 'lumaro://localhost', body: undefined, time: 0 });
  });

  test('the certificate is refused by a client that does not trust the authority, and recorded', async () => {
    const answer = await get(server.resolverRules, 'https://up.test/healthz');
    assert.equal(answer.error, 'UNABLE_TO_VERIFY_LEAF_SIGNATURE');
    await until('the refusal recorded', () => server.records.some((r) => r.type === 'tls-refused' && r.host === 'up.test'),
      5000);
  });

  test('the site folder: the page with the site status, files whole or by range, nothing outside', async () => {
    const page = await get(server.resolverRules, 'http://up.test/tvz10/');
    assert.deepEqual([page.status, page.body.includes('<title>Player up.test</title>')], [503, true]);
    const RANGES = [
      [undefined, 200, '0123456789'],
      ['bytes=2-4', 206, '234'],
      ['bytes=7-', 206, '789'],
      ['bytes=-3', 206, '789'],
      ['bytes=8-99', 206, '89'],
      ['bytes=12-', 416, ''],
    ];
    for (const [range, status, body] of RANGES) {
      const answer = await get(server.resolverRules, 'http://up.test/tvz10/media/clip.mp4',
        { headers: range ? { range } : {} });
      assert.deepEqual([answer.status, answer.body], [status, body], range);
      if (status === 200) assert.equal(answer.headers['content-type'], 'video/mp4');
    }
    for (const path of ['media/none.mp4', '..%2foutside.txt', '%2e%2e/outside.txt', 'media', '%zz']) {
      assert.equal((await get(server.resolverRules, `http://up.test/tvz10/${path}`)).status, 404, path);
    }
  });
});
