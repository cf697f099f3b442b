// Holds the URL parser against Node's URL over a fuzzing corpus: each file is
// one input. Outside the fuzzer, since Node is another process.
//
//   node fuzz/url_differential.mjs [corpus folder ...]
//
// Default folders: fuzz/corpus/fuzz_url and build-fuzz/corpus/fuzz_url. The
// probe is build-asan/tests/url/url_probe. Both folders are named after the
// build folder as scripts/sanitize.sh and scripts/fuzz.sh name them:
// $LUMARO_BUILD_DIR-asan and -fuzz, default build.
//
// A page hands the host a JavaScript string, never bytes, so every file is
// decoded as a browser decodes UTF-8 (each invalid sequence becomes U+FFFD,
// a byte-order mark is kept) and both parsers get that same string. Files
// that were not valid UTF-8 are counted; the fuzzer itself feeds the raw
// bytes to the parser, whose decoder does the same replacement.
//
// Prints each disagreement with its kind and exits 1 when there is one of a
// kind not known to differ on purpose (see tests/url/differential.test.mjs).
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { nodeParse, probeParse } from '../tests/url/parsers.mjs';

const repoRoot = resolve(import.meta.dirname, '..');
const build = (process.env.LUMARO_BUILD_DIR ?? 'build').replace(/\/$/, '');
const probe = resolve(repoRoot, `${build}-asan`, 'tests/url/url_probe');
const folders = process.argv.length > 2
  ? process.argv.slice(2)
  : ['fuzz/corpus/fuzz_url', `${build}-fuzz/corpus/fuzz_url`].map((f) => resolve(repoRoot, f));

const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
const strict = new TextDecoder('utf-8', { ignoreBOM: true, fatal: true });


// Why the two may differ, from the input alone; null when nothing explains it.
function knownKind(input) {
  const host = /^[a-z][a-z0-9+.-]*:[\\/]*(?:[^\\/?#]*@)?([^\\/?#]*)/i.exec(input.trim())?.[1] ?? '';
  if (/[^\x00-\x7f]|xn--/i.test(host)) return 'IDNA2008 (libidn2) against UTS 46 in Node';
  if (/(^|[\\/])(\.|%2e){1,2}([\\/?#]|$)/i.test(input)) return 'dot segments that Node 20 resolves wrongly';
  return null;
}

if (!existsSync(probe)) {
  console.error(`url_differential: no probe at ${probe} (build the url_probe target)`);
  process.exit(2);
}
const inputs = [];
let notUtf8 = 0;
for (const folder of folders.filter(existsSync)) {
  for (const name of readdirSync(folder)) {
    const bytes = readFileSync(join(folder, name));
    try {
      strict.decode(bytes);
    } catch {
      notUtf8 += 1;
    }
    inputs.push(decoder.decode(bytes));
  }
}
const unique = [...new Set(inputs)];
const ours = probeParse(probe, unique);

const byKind = new Map();
let unexplained = 0;
unique.forEach((input, i) => {
  const node = nodeParse(input);
  const same = ours[i].ok === node.ok &&
    (!node.ok || (ours[i].href === node.href && ours[i].origin === node.origin));
  if (same) return;
  const kind = knownKind(input) ?? 'UNEXPLAINED';
  if (kind === 'UNEXPLAINED') unexplained += 1;
  if (!byKind.has(kind)) byKind.set(kind, []);
  byKind.get(kind).push({ input, ours: ours[i], node });
});

console.log(`${unique.length} distinct inputs (${notUtf8} files not valid UTF-8, compared as decoded)`);
for (const [kind, cases] of byKind) {
  console.log(`\n${kind}: ${cases.length}`);
  for (const c of cases.slice(0, kind === 'UNEXPLAINED' ? Infinity : 10)) console.log(JSON.stringify(c));
}
process.exit(unexplained ? 1 : 0);
