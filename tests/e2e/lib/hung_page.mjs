// The engine finds out that a page hangs only at the user's input that gets
// no answer: move and click in the page until the program says its notice.
import { geometry } from './display.mjs';

export function nudgeUntilNotice(scenario, run, site) {
  const box = geometry(scenario.display, site);
  let nudge = 0;
  return scenario.waitFor('the notice for the hung page', () => {
    nudge = (nudge + 1) % 20;
    scenario.display.x('xdotool', ['mousemove', String(box.x + 200 + nudge * 10), String(box.y + 300), 'click', '1', 'key', 'shift']);
    return /notice: site\.test is not responding\./.test(run.stderr);
  }, 60000);
}
