// Writes shell/domains.js, the built-in mirror list: 200 host names of one
// pattern (prefix, a number that grows with every entry, a fixed word, one
// TLD), on one line so that the page bundle's script digest covers exactly
// what the page runs. Deterministic: the same list on every run.
//
//   node tools/make_domains.mjs            rewrite shell/domains.js
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const COUNT = 200;
const PREFIX = 'lm';
const WORD = 'streamtv';
const TLD = 'online';
const FIRST = 17;
const STEP = 37;

// lm17streamtv.online ... lm7380streamtv.online: 19 to 21 characters.
export function mirrorNames() {
  const names = [];
  for (let i = 0; i < COUNT; i += 1) names.push(`${PREFIX}${FIRST + STEP * i}${WORD}.${TLD}`);
  return names;
}

export function domainsScript(names) {
  return `window.__DOMAINS__=[${names.map((name) => `"${name}"`).join(',')}];\n`;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const target = fileURLToPath(new URL('../shell/domains.js', import.meta.url));
  writeFileSync(target, domainsScript(mirrorNames()));
}
