// A node:test reporter that lists the failed tests once, at the end, beside
// the usual reporter: a long run's log otherwise ends in "# fail 14" with the
// failures scattered far above. Each line names the file, the test with its
// parents, and the first line of its error:
//   node --test --test-reporter=tap --test-reporter-destination=stdout \
//     --test-reporter=./tests/lib/failed-tests-reporter.mjs --test-reporter-destination=stdout FILES
import { relative } from 'node:path';

function firstLine(error) {
  const cause = error?.cause ?? error;
  const lines = String(cause?.message ?? cause ?? '').split('\n').map((line) => line.trim()).filter(Boolean);
  // "Expected values to be strictly equal:" says little without the line after it.
  const text = (lines[0]?.endsWith(':') && lines[1] ? `${lines[0]} ${lines[1]}` : lines[0]) ?? '';
  return text.length > 200 ? `${text.slice(0, 200)}…` : text;
}

export default async function* failedTests(source) {
  // Per file, the failures seen so far: a test's subtests end before it does,
  // so a failing parent arrives after its failed children and names them.
  const failures = [];
  const pending = new Map();
  let listed = false;
  // One chunk: the other reporter writes to the same stream between chunks.
  const list = () => {
    listed = true;
    if (!failures.length) return '';
    const lines = failures.map(({ file, path, reason }) =>
      `  ${file ? `${relative(process.cwd(), file)}: ` : ''}${path.join(' › ')}${reason ? ` — ${reason}` : ''}\n`);
    return `\nfailed tests (${failures.length}):\n${lines.join('')}\n`;
  };
  for await (const { type, data } of source) {
    if (type === 'test:fail' && data.todo === undefined) {
      const file = data.file ?? '';
      const inFile = pending.get(file) ?? [];
      pending.set(file, inFile);
      for (const failure of inFile) {
        if (failure.outermost > data.nesting) {
          failure.path.unshift(data.name);
          failure.outermost = data.nesting;
        }
      }
      const error = data.details?.error;
      const kind = error?.failureType;
      if (kind === 'subtestsFailed') continue;  // its failed subtests are listed
      // A file that fails before its tests run is reported under its own path.
      const path = data.name === file ? ['(the file itself)'] : [data.name];
      const reason = kind === 'cancelledByParent' ? 'cancelled' : firstLine(error);
      const failure = { file, path, reason, outermost: data.nesting };
      inFile.push(failure);
      failures.push(failure);
    } else if (type === 'test:plan' && data.nesting === 0 && data.file === undefined && !listed) {
      // The run's own plan comes just before its closing counts: the list goes
      // above them, so that "# pass N" and "# fail N" stay the log's last lines.
      const text = list();
      if (text) yield text;
    }
  }
  const text = listed ? '' : list();
  if (text) yield text;
}
