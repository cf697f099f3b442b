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

// Inputs where we differ from Node on purpose. libidn2 implements IDNA2008
// with the UTS 46 mapping, which is stricter than the ICU-style UTS 46 that
// Node uses: symbols and emoji are not allowed in labels, and non-ASCII
// labels must not begin or end with "-" or carry "--" in positions 3 and 4.
// Such names cannot be registered, so refusing them costs users nothing.
const deliberate = new Map([
  ['http://\u2603.net/', 'IDNA2008: a symbol'],
  ['http://xn--n3h.net/', 'IDNA2008: a symbol, written as Punycode'],
  ['http://\u{1F4A9}.la/', 'IDNA2008: an emoji'],
  ['http://-\u00fc.com/', 'IDNA2008: a non-ASCII label that begins with "-"'],
  ['http://\u00fc-.com/', 'IDNA2008: a non-ASCII label that ends with "-"'],
  ['http://xn--ab--c-yua.com/', 'IDNA2008: "--" in positions 3 and 4 of the Unicode label'],
  ['http://' + '\u00fc'.repeat(70) + '.com/', 'IDNA2008: a label longer than DNS allows (63)'],
  ['http://\u0661\u0662\u0663.com/', 'IDNA2008 bidi rule: a right-to-left label must not begin with a digit'],
  // Node 20 drops the whole path of a non-special URL that ends in ".."
  // right after its first "/"; the path state leaves an empty segment after
  // a final "..", as Node itself does for "sc:/a/..".
  ['sc:/..', 'Node 20 fault'],
  ['sc:/%2e%2e', 'Node 20 fault'],
  ['sc://h/..', 'Node 20 fault'],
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

test('the cases have no duplicates', () => {
  assert.equal(new Set(cases).size, cases.length);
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
