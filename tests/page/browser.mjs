// Headless Debian Chromium through playwright-core, with the background
// services off that this closed network would refuse anyway.
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

const FLAGS = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

export function chromiumPath() {
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// resolverRules maps the test's mirror names to loopback ports; args are
// further switches.
export function launchChromium({ resolverRules, args: extra = [] } = {}) {
  const args = [...FLAGS, ...extra];
  if (resolverRules) args.push(`--host-resolver-rules=${resolverRules}`);
  return chromium.launch({ executablePath: chromiumPath(), args, timeout: 30_000 });
}

// Records the page's content-policy violations, from before its first script.
export async function watchViolations(context) {
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (event) => {
      window.__violations.push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
}
