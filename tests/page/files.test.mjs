// The page files as they are shipped: dialect of the script, shape of the
// mirror list.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import test from 'node:test';
import * as acorn from 'acorn';
import { domainsScript, mirrorNames } from '../../tools/make_domains.mjs';

const shell = new URL('../../shell/', import.meta.url);
const read = (name) => readFileSync(new URL(name, shell), 'utf8');

test('boot.js is ES5: one strict-mode function called at once', () => {
  // Television engines of 2015 run nothing newer; acorn refuses any later syntax.
  const program = acorn.parse(read('boot.js'), { ecmaVersion: 5, sourceType: 'script' });
  assert.equal(program.body.length, 1);
  const call = program.body[0].expression;
  assert.equal(call.type, 'CallExpression');
  assert.equal(call.callee.type, 'FunctionExpression');
  assert.equal(call.callee.body.body[0].directive, 'use strict');
});

test('domains.js: one line assigning 200 distinct mirror names of one pattern', () => {
  const text = read('domains.js');
  assert.match(text, /^window\.__DOMAINS__=\["[^\n]*"\];\n$/);
  const names = JSON.parse(text.slice('window.__DOMAINS__='.length, -2));
  assert.equal(text, `window.__DOMAINS__=[${names.map((n) => `"${n}"`).join(',')}];\n`, 'no spaces, double quotes');
  assert.equal(names.length, 200);
  assert.equal(new Set(names).size, 200);

  const pattern = /^([a-z]{2})([0-9]+)([a-z]+)\.([a-z]+)$/;
  const parts = names.map((name) => {
    assert.ok(name.length >= 19 && name.length <= 21, `${name} has ${name.length} characters`);
    const match = pattern.exec(name);
    assert.ok(match, name);
    assert.doesNotMatch(match[2], /^0/, name);
    return { prefix: match[1], number: Number(match[2]), word: match[3], tld: match[4] };
  });
  for (const field of ['prefix', 'word', 'tld']) {
    assert.equal(new Set(parts.map((p) => p[field])).size, 1, `one ${field} for all`);
  }
  parts.slice(1).forEach((p, i) => assert.ok(p.number > parts[i].number, `${names[i + 1]} after ${names[i]}`));
});

test('domains.js is what tools/make_domains.mjs writes', () => {
  assert.equal(read('domains.js'), domainsScript(mirrorNames()));
});
