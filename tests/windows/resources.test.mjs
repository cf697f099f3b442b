// The resources compiled into lumaro.exe, read back with wrestool: the
// version information, the icon group 32512 and the manifest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';

import { EXE } from './lib.mjs';

// By number: a resource filed under a type name instead (a manifest under
// "RT_MANIFEST" when the .rc lacks the macro) is not found by Windows.
function resource(type, name) {
  return execFileSync('wrestool', ['-x', '--raw', `--type=${type}`, `--name=${name}`, EXE],
    { maxBuffer: 1 << 20 });
}

// VS_VERSIONINFO is a tree of blocks: length, value length, type (1: text),
// a NUL-terminated UTF-16 key, then the value and the children, each on a
// 4-byte boundary.
function readBlock(data, offset) {
  const length = data.readUInt16LE(offset);
  const valueLength = data.readUInt16LE(offset + 2);
  const isText = data.readUInt16LE(offset + 4) === 1;
  let at = offset + 6;
  let key = '';
  for (let unit; (unit = data.readUInt16LE(at)) !== 0; at += 2) key += String.fromCharCode(unit);
  at = (at + 2 + 3) & ~3;
  const valueBytes = isText ? valueLength * 2 : valueLength;
  const value = data.subarray(at, at + valueBytes);
  const children = [];
  for (let child = (at + valueBytes + 3) & ~3; child < offset + length; ) {
    const block = readBlock(data, child);
    children.push(block);
    child = (child + block.length + 3) & ~3;
  }
  const text = isText ? value.toString('utf16le').replace(/\0+$/, '') : undefined;
  return { length, key, value, text, children };
}

const skip = !existsSync(EXE) && `build the Windows folder first: ${EXE}`;

test('version information: 1.0.0.0, one language-neutral Unicode string table', { skip }, () => {
  const root = readBlock(resource(16, 1), 0);
  assert.equal(root.key, 'VS_VERSION_INFO');
  const fixed = root.value;
  assert.equal(fixed.readUInt32LE(0), 0xFEEF04BD);
  const version = (at) => [fixed.readUInt16LE(at + 2), fixed.readUInt16LE(at), fixed.readUInt16LE(at + 6),
    fixed.readUInt16LE(at + 4)].join('.');
  assert.equal(version(8), '1.0.0.0', 'file version');
  assert.equal(version(16), '1.0.0.0', 'product version');
  assert.equal(fixed.readUInt32LE(32), 0x00040004, 'VOS_NT_WINDOWS32');
  assert.equal(fixed.readUInt32LE(36), 1, 'VFT_APP');

  const strings = root.children.find((block) => block.key === 'StringFileInfo');
  assert.deepEqual(strings.children.map((table) => table.key), ['000004B0']);
  const values = Object.fromEntries(strings.children[0].children.map((entry) => [entry.key, entry.text]));
  assert.equal(values.FileDescription, 'Lumaro');
  assert.equal(values.ProductName, 'Lumaro');
  assert.equal(values.FileVersion, '1.0.0');
  assert.equal(values.ProductVersion, '1.0.0');
  assert.ok(values.CompanyName, 'the maker');
  assert.ok(values.LegalCopyright, 'the legal notice');

  const translation = root.children.find((block) => block.key === 'VarFileInfo').children[0];
  assert.equal(translation.key, 'Translation');
  assert.deepEqual([translation.value.readUInt16LE(0), translation.value.readUInt16LE(2)], [0, 1200]);
});

test('the icon group 32512 holds six PNG images: 32, 16, 24, 48, 64, 256', { skip }, () => {
  // GRPICONDIR: reserved, type 1, count; then 14-byte entries ending in the
  // RT_ICON id.
  const group = resource(14, 32512);
  assert.equal(group.readUInt16LE(2), 1);
  const count = group.readUInt16LE(4);
  const images = [];
  for (let i = 0; i < count; i++) {
    const entry = 6 + 14 * i;
    const png = resource(3, group.readUInt16LE(entry + 12));
    assert.equal(png.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', `image ${i} is a PNG`);
    images.push({
      size: png.readUInt32BE(16),
      height: png.readUInt32BE(20),
      rgba: png[24] === 8 && png[25] === 6,
      listed: group[entry] || 256,
      bits: group.readUInt16LE(entry + 6),
    });
  }
  assert.deepEqual(images.map((image) => image.size), [32, 16, 24, 48, 64, 256]);
  for (const image of images) {
    assert.deepEqual([image.height, image.listed, image.bits, image.rgba], [image.size, image.size, 32, true]);
  }
});

test('the manifest depends on Common Controls 6.0.0.0 for any processor, and on nothing else', { skip }, () => {
  const manifest = resource(24, 1).toString('utf8');
  const dependencies = [...manifest.matchAll(/<dependentAssembly>([\s\S]*?)<\/dependentAssembly>/g)];
  assert.equal(dependencies.length, 1, manifest);
  const attributes = Object.fromEntries([...dependencies[0][1].matchAll(/(\w+)="([^"]*)"/g)].map(([, k, v]) => [k, v]));
  assert.deepEqual(attributes, {
    type: 'win32',
    name: 'Microsoft.Windows.Common-Controls',
    version: '6.0.0.0',
    processorArchitecture: '*',
    publicKeyToken: '6595b64144ccf1df',
    language: '*',
  });
});
