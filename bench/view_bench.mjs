// How fast the 3-D view is in headless Chromium (its software renderer) at 1400x900: the time
// to load, the script time of a step change (one kept step on, while playing or stepping, and
// one back) and of a change of centre (which lays the tracks out anew and refills them), and
// the display frames while playing at 1x; on the demo's page and on a long flight thinned to
// the default budget of 20 MB. It prints figures; it asserts nothing (docs/performance.md
// holds what it printed).
// Usage: node bench/view_bench.mjs CORVANE_SIM [WORK_FOLDER]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { requireChromium } from '../tests/viewer/page_check.mjs';

const [sim, workArgument] = process.argv.slice(2);
if (!sim) {
  console.error('usage: node bench/view_bench.mjs CORVANE_SIM [WORK_FOLDER]');
  process.exit(2);
}
const work = workArgument || fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-view-bench-'));
const chromiumPath = requireChromium();
const here = path.dirname(fileURLToPath(import.meta.url));
const playwrightEntry = path.join(here, '..', 'viewer', 'node_modules', 'playwright-core', 'index.mjs');
if (!fs.existsSync(playwrightEntry)) {
  console.error('error: playwright-core is not installed: run npm ci in viewer/');
  process.exit(1);
}
const { chromium } = await import(pathToFileURL(playwrightEntry).href);

function fly(name, ...options) {
  fs.mkdirSync(work, { recursive: true });
  const html = path.join(work, name + '.html');
  const run = spawnSync(sim, ['--quiet', '--html', html, ...options], { encoding: 'utf8' });
  if (run.status !== 0) {
    throw new Error(name + ': corvane-sim failed: ' + run.stderr);
  }
  return html;
}

const pages = [
  ['demo', fly('demo')],
  // 1,170,000 steps of the demo with a pulse launched every 50,000: thinned to 19.4 MB, near the
  // default budget of 20 MB.
  ['20 MB budget', fly('long', '--steps', '1170000', '--keys',
    Array.from({ length: 19 }, (_, i) => (i + 1) * 50000 + ':press:K').join(','))],
];

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

const figures = (values) => 'median ' + percentile(values, 0.5).toFixed(2) + ' ms, 90% ' + percentile(values, 0.9).toFixed(2) +
  ' ms, max ' + Math.max(...values).toFixed(2) + ' ms';

const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--enable-unsafe-swiftshader'] });
try {
  for (const [name, file] of pages) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    const started = performance.now();
    await page.goto(pathToFileURL(file).href);
    await page.waitForFunction(() => document.documentElement.dataset.viewState !== 'loading', null, { timeout: 120000 });
    const wall = performance.now() - started;
    const state = await page.getAttribute('html', 'data-view-state');
    const loaded = await page.evaluate(() => {
      const view = window.corvaneView.view;
      return { scripts: window.corvaneView.loadMilliseconds, frames: view.flight.frames.length, objects: view.flight.objects.length };
    });
    console.log(name + ': ' + (fs.statSync(file).size / 1e6).toFixed(2) + ' MB, ' + loaded.frames + ' kept steps, ' +
      loaded.objects + ' objects; ' + state);
    console.log('  load: ' + wall.toFixed(0) + ' ms from navigation to ready (' + Number(loaded.scripts).toFixed(0) +
      ' ms of it in the view\'s script)');
    // Step changes near the end of the flight, where the tracks are longest: one kept step on
    // each time (as Play and the forward button do), then one back each time.
    const steps = await page.evaluate(() => {
      const view = window.corvaneView.view;
      const last = view.flight.frames.length - 1;
      const count = Math.min(60, last);
      const time = (frame) => {
        const begin = performance.now();
        view.setFrame(frame);
        view.draw();
        return performance.now() - begin;
      };
      time(last - count);
      const forward = [];
      for (let f = last - count + 1; f <= last; ++f) {
        forward.push(time(f));
      }
      const back = [];
      for (let f = last - 1; f >= last - count; --f) {
        back.push(time(f));
      }
      return { forward: forward, back: back };
    });
    // A change of centre, which lays the tracks out anew and refills all of them: from the
    // focus to the first body (every track against it) and back (each vessel's against its
    // reference body), 10 times, at the last kept step.
    const centres = await page.evaluate(() => {
      const view = window.corvaneView.view;
      view.setFrame(view.flight.frames.length - 1);
      view.draw();
      const times = [];
      for (let i = 0; i < 20; ++i) {
        const begin = performance.now();
        view.setCentre(i % 2 === 0 ? '0' : 'focus');
        view.draw();
        times.push(performance.now() - begin);
      }
      return times;
    });
    console.log('  a change of centre: ' + figures(centres));
    if (steps.forward.length > 0) {
      console.log('  a kept step on: ' + figures(steps.forward) + ' (' + steps.forward.length + ' steps)');
      console.log('  a kept step back: ' + figures(steps.back));
    }
    // Playing at 1x for 3 s of the page's time: the display frames drawn, and the script time of each.
    const playing = await page.evaluate(() => new Promise((resolve) => {
      const view = window.corvaneView.view;
      view.setFrame(0);
      view.draw();
      const speed = document.getElementById('view-speed');
      speed.value = '1';
      speed.dispatchEvent(new window.Event('change'));
      const tick = view.tick.bind(view);
      const ticks = [];
      view.tick = (now) => {
        const begin = performance.now();
        tick(now);
        ticks.push(performance.now() - begin);
      };
      const firstFrame = view.frame;
      view.play();
      const begin = performance.now();
      setTimeout(() => {
        const seconds = (performance.now() - begin) / 1000;
        view.pause();
        view.tick = tick;
        resolve({ ticks: ticks, seconds: seconds, steps: view.frame - firstFrame });
      }, 3000);
    }));
    if (playing.ticks.length > 0) {
      console.log('  playing at 1x: ' + (playing.ticks.length / playing.seconds).toFixed(1) + ' display frames/s, ' +
        playing.steps + ' kept steps shown in ' + playing.seconds.toFixed(1) + ' s; script per frame ' + figures(playing.ticks));
    }
    await page.close();
  }
} finally {
  await browser.close();
}
