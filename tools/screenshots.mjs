// Takes the README's pictures of the real program under Xvfb with openbox,
// in the end-to-end tests' network sandbox: the splash while no mirror
// answers (it searches for ever), and the player window revealed on the test
// servers' small player page at the first mirror of the built-in list.
// Needs root (the sandbox) and a build.
//
//   sudo node tools/screenshots.mjs      writes docs/images/splash.png and player.png
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { findWindows, geometry } from '../tests/e2e/lib/display.mjs';
import { LUMARO, REPO, startScenario } from '../tests/e2e/lib/harness.mjs';
import { openScreen } from '../tests/e2e/lib/xscreen.mjs';

const IMAGES = join(REPO, 'docs/images');
const PAGE_BLUE = [0x12, 0x34, 0x56];  // the test servers' player page (tests/lib/mirror-server.mjs)
const SHOW_ADDRESS = `document.body.insertAdjacentHTML('beforeend',
  '<p style="font:20px sans-serif">' + location.host + location.pathname + '</p>');`;

// The one visible window titled Lumaro, once it is `width` pixels wide.
async function shownWindow(scenario, what, width) {
  return scenario.waitFor(what, (see) => {
    const shown = findWindows(scenario.display, 'Lumaro');
    const box = shown.length === 1 ? geometry(scenario.display, shown[0]) : null;
    see({ windows: shown.length, box });
    return box && box.width >= width ? { id: shown[0], box } : null;
  }, 30000);
}

// The window's own pixels, stripped of metadata.
function capture(scenario, id, name) {
  mkdirSync(IMAGES, { recursive: true });
  const file = join(IMAGES, name);
  const dump = `${file}.xwd`;
  try {
    scenario.display.x('xwd', ['-id', String(id), '-silent', '-out', dump]);
    execFileSync('convert', [`xwd:${dump}`, '-strip', `png:${file}`]);
  } finally {
    rmSync(dump, { force: true });
  }
  console.log(`screenshots: ${file}`);
}

async function splash() {
  const scenario = await startScenario();
  const screen = await openScreen(scenario.display.display);
  try {
    scenario.launch(LUMARO);
    const { id, box } = await shownWindow(scenario, 'the splash', 460);
    // The program's own first frame has no spinner; the page's turns.
    let before = null;
    await scenario.waitFor('the spinner to turn', async () => {
      const now = Buffer.from(await screen.pixels(box));
      const turned = before !== null && !now.equals(before);
      before = now;
      return turned;
    }, 20000);
    capture(scenario, id, 'splash.png');
  } finally {
    screen.close();
    await scenario.close();
  }
}

async function player() {
  const names = JSON.parse(/=(\[.*\]);/.exec(readFileSync(join(REPO, 'shell/domains.js'), 'utf8'))[1]);
  const scenario = await startScenario({ mirrors: { [names[0]]: { health: 'up' } }, site: { script: SHOW_ADDRESS } });
  const screen = await openScreen(scenario.display.display);
  try {
    scenario.launch(LUMARO);
    const { id, box } = await shownWindow(scenario, 'the player window alone', 1280);
    const middle = { x: box.x + Math.floor(box.width / 2), y: box.y + Math.floor(box.height / 2), width: 1, height: 1 };
    await scenario.waitFor('the player page on screen', async (see) => {
      const [blue, green, red] = await screen.pixels(middle);
      see([red, green, blue]);
      return red === PAGE_BLUE[0] && green === PAGE_BLUE[1] && blue === PAGE_BLUE[2];
    }, 20000);
    capture(scenario, id, 'player.png');
  } finally {
    screen.close();
    await scenario.close();
  }
}

await splash();
await player();
