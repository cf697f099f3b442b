// The URL parser against Node's URL, which implements the same standard:
// every input of cases.json must succeed or fail alike, with the same href
// and origin. Run with `node --test tests/url/`; LUMARO_BUILD_DIR names the
// build folder (default "build", relative to the repository root).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { nodeParse, probeParse } from './parsers.mjs';

const repoRoot = resolve(import.meta.dirname, '../..');
const probe = resolve(repoRoot, process.env.LUMARO_BUILD_DIR ?? 'build', 'tests/url/url_probe');
const cases = JSON.parse(readFileSync(resolve(import.meta.dirname, 'cases.json'), 'utf8'));

// Inputs where we differ from Node on purpose: what we give, and why. They
// are held to our own result, so that another Node release cannot move them.
//
// Domains: libidn2 implements IDNA2008 with the UTS 46 mapping, which is
// stricter than the UTS 46 of Node 20. It refuses symbols, punctuation and
// emoji in labels, hyphens at the ends of a label or in positions 3 and 4,
// Unicode labels longer than DNS allows, and right-to-left labels that begin
// with a digit; like current UTS 46 (Unicode 15.1) it refuses Punycode
// labels that decode to nothing but ASCII. No such name can be registered,
// so refusing them costs users nothing. (Pure ASCII labels without "xn--"
// never reach libidn2 and follow the URL Standard exactly.)
//
// Paths: Node 20 gets a few dot segments wrong, where the URL Standard is
// plain: a final ".." leaves an empty segment (Node drops the whole path of
// "sc:/.."), "." and ".." still count after a segment that starts with "."
// (Node keeps them in "/a/.b/."), and ".." keeps only a drive letter of
// exactly two code points (Node keeps "C:x").
const refusedDomain = { error: 'invalid international domain name' };
const deliberate = new Map(
  [
    ['http://\u2603.net/', refusedDomain, 'IDNA2008: a symbol'],
    ['http://xn--n3h.net/', refusedDomain, 'IDNA2008: a symbol, written as Punycode'],
    ['http://\u00a1.com/', refusedDomain, 'IDNA2008: punctuation'],
    ['http://xn--7a/', refusedDomain, 'IDNA2008: punctuation, written as Punycode'],
    ['http://\u00fc=.com/', refusedDomain, 'IDNA2008: ASCII punctuation in a Unicode label'],
    ['http://\u{1F4A9}.la/', refusedDomain, 'IDNA2008: an emoji'],
    ['http://-\u00fc.com/', refusedDomain, 'IDNA2008: a Unicode label that begins with "-"'],
    ['http://\u00fc-.com/', refusedDomain, 'IDNA2008: a Unicode label that ends with "-"'],
    ['http://\u00ad-x.com/', refusedDomain, 'IDNA2008: begins with "-" once the soft hyphen is dropped'],
    ['http://xn--ab--c-yua.com/', refusedDomain, 'IDNA2008: "--" in positions 3 and 4 of a Unicode label'],
    ['http://' + '\u00fc'.repeat(70) + '.com/', refusedDomain, 'IDNA2008: a label longer than DNS allows'],
    ['http://\u0661\u0662\u0663.com/', refusedDomain, 'IDNA2008 bidi rule: a leading digit in a right-to-left label'],
    ['http://xn--65536-/', refusedDomain, 'UTS 46: Punycode that decodes to ASCII only'],
    ['http://xn--xn--/', refusedDomain, 'UTS 46: Punycode that decodes to ASCII only'],
    ['sc:/..', { href: 'sc:/' }, 'Node 20 fault: a final ".."'],
    ['sc:/%2e%2e', { href: 'sc:/' }, 'Node 20 fault: a final ".."'],
    ['sc://h/..', { href: 'sc://h/' }, 'Node 20 fault: a final ".."'],
    ['sc:///..', { href: 'sc:///' }, 'Node 20 fault: a final ".."'],
    ['http://h/a/.b/.', { href: 'http://h/a/.b/' }, 'Node 20 fault: "." after a segment that starts with "."'],
    ['http://h/a/.b/..', { href: 'http://h/a/' }, 'Node 20 fault: ".." after a segment that starts with "."'],
    ['file:///C:x/..', { href: 'file:///' }, 'Node 20 fault: "C:x" is not a drive letter'],
    ['file:C:sc:\\..', { href: 'file:///' }, 'Node 20 fault: "C:sc:" is not a drive letter'],
  ].map(([input, ours, why]) => [input, { ours, why }]),
);


test('the cases have no duplicates and hold every deliberate difference', () => {
  assert.equal(new Set(cases).size, cases.length);
  assert.deepEqual([...deliberate.keys()].filter((input) => !cases.includes(input)), []);
});

test('url_probe agrees with Node on every case', () => {
  assert.ok(existsSync(probe), `${probe} is missing: build the url_probe target`);
  const results = probeParse(probe, cases);
  assert.equal(results.length, cases.length);
  const disagreements = [];
  cases.forEach((input, i) => {
    const ours = results[i];
    const expected = deliberate.get(input)?.ours;
    if (expected) {
      const same = expected.error ? ours.error === expected.error : ours.href === expected.href;
      if (!same) disagreements.push({ input, ours, expected });
      return;
    }
    const node = nodeParse(input);
    const same =
      ours.ok === node.ok && (!ours.ok || (ours.href === node.href && ours.origin === node.origin));
    if (!same) disagreements.push({ input, ours, node });
  });
  assert.deepEqual(disagreements, []);
});
