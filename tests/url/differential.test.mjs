// The URL parser against Node's URL, which implements the same standard:
// every input of cases.json must succeed or fail alike, with the same href
// and origin. Run with `node --test tests/url/`; LUMARO_BUILD_DIR names the
// build folder (default "build", relative to the repository root).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const repoRoot = resolve(import.meta.dirname, '../..');
const probe = resolve(repoRoot, process.env.LUMARO_BUILD_DIR ?? 'build', 'tests/url/url_probe');
const cases = JSON.parse(readFileSync(resolve(import.meta.dirname, 'cases.json'), 'utf8'));

// Inputs where we differ from Node on purpose, each with the reason.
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
const deliberate = new Map([
  ['http://\u2603.net/', 'IDNA2008: a symbol'],
  ['http://xn--n3h.net/', 'IDNA2008: a symbol, written as Punycode'],
  ['http://\u00a1.com/', 'IDNA2008: punctuation'],
  ['http://xn--7a/', 'IDNA2008: punctuation, written as Punycode'],
  ['http://\u00fc=.com/', 'IDNA2008: ASCII punctuation in a Unicode label'],
  ['http://\u{1F4A9}.la/', 'IDNA2008: an emoji'],
  ['http://-\u00fc.com/', 'IDNA2008: a Unicode label that begins with "-"'],
  ['http://\u00fc-.com/', 'IDNA2008: a Unicode label that ends with "-"'],
  ['http://\u00ad-x.com/', 'IDNA2008: begins with "-" once the soft hyphen is dropped'],
  ['http://xn--ab--c-yua.com/', 'IDNA2008: "--" in positions 3 and 4 of the Unicode label'],
  ['http://' + '\u00fc'.repeat(70) + '.com/', 'IDNA2008: a label longer than DNS allows (63)'],
  ['http://\u0661\u0662\u0663.com/', 'IDNA2008 bidi rule: a right-to-left label must not begin with a digit'],
  ['http://xn--65536-/', 'UTS 46: Punycode that decodes to ASCII only'],
  ['http://xn--xn--/', 'UTS 46: Punycode that decodes to ASCII only'],
  ['sc:/..', 'Node 20 fault: a final ".."'],
  ['sc:/%2e%2e', 'Node 20 fault: a final ".."'],
  ['sc://h/..', 'Node 20 fault: a final ".."'],
  ['sc:///..', 'Node 20 fault: a final ".."'],
  ['http://h/a/.b/.', 'Node 20 fault: "." after a segment that starts with "."'],
  ['http://h/a/.b/..', 'Node 20 fault: ".." after a segment that starts with "."'],
  ['file:///C:x/..', 'Node 20 fault: "C:x" is not a drive letter'],
  ['file:C:sc:\\..', 'Node 20 fault: "C:sc:" is not a drive letter'],
]);

function nodeParse(input) {
  try {
    const url = new URL(input);
    return { ok: true, href: url.href, origin: url.origin };
  } catch {
    return { ok: false };
  }
}

function probeParse(inputs) {
  const output = execFileSync(probe, { input: inputs.map((input) => JSON.stringify(input)).join('\n') + '\n' });
  return output.toString('utf8').trimEnd().split('\n').map((line) => JSON.parse(line));
}

test('the cases have no duplicates and hold every deliberate difference', () => {
  assert.equal(new Set(cases).size, cases.length);
  assert.deepEqual([...deliberate.keys()].filter((input) => !cases.includes(input)), []);
});

test('url_probe agrees with Node on every case', { skip: !existsSync(probe) && `no ${probe}` }, () => {
  const results = probeParse(cases);
  assert.equal(results.length, cases.length);
  const disagreements = [];
  cases.forEach((input, i) => {
    const ours = results[i];
    const node = nodeParse(input);
    const same = ours.ok === node.ok && (!ours.ok || (ours.href === node.href && ours.origin === node.origin));
    if (same === deliberate.has(input)) {
      disagreements.push({ input, ours, node, deliberate: deliberate.get(input) });
    }
  });
  assert.deepEqual(disagreements, []);
});
