// A throw-away test certificate authority and one certificate it signs for a
// set of host names, all as PEM text. A client rejects the certificate unless
// it is told to: headless Chromium with ignoreHTTPSErrors, the program with
// the authority as its system's trusted certificates.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function testCertificates(names) {
  const dir = mkdtempSync(join(tmpdir(), 'lumaro-cert-'));
  const file = (name) => join(dir, name);
  const openssl = (...args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  // P-256 keys: made in milliseconds, unlike RSA ones.
  const newKey = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  try {
    openssl('req', '-x509', ...newKey, '-days', '2', '-subj', '/CN=Lumaro Test Authority',
      '-keyout', file('authority-key.pem'), '-out', file('authority.pem'));
    openssl('req', ...newKey, '-subj', '/CN=lumaro-test-mirror', '-keyout', file('key.pem'), '-out', file('csr.pem'));
    writeFileSync(file('names.cnf'),
      `subjectAltName=${[...new Set(['localhost', ...names])].map((name) => `DNS:${name}`).join(',')}\n`);
    openssl('x509', '-req', '-in', file('csr.pem'), '-CA', file('authority.pem'), '-CAkey', file('authority-key.pem'),
      '-CAcreateserial', '-days', '2', '-extfile', file('names.cnf'), '-out', file('cert.pem'));
    const read = (name) => readFileSync(file(name), 'utf8');
    return { authority: read('authority.pem'), key: read('key.pem'), cert: read('cert.pem') };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
