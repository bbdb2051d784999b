// The 3-D view driven as a person would, by playwright-core (viewer/node_modules, npm ci in
// viewer/) in headless Chromium: the slider, play and pause, the choice of centre, orbit and
// zoom with the mouse, the lines to the targets, a link that shows the same view; each time
// the page's own state report and its screenshot change as they should, and nothing logs an
// error, throws or reaches for the network. Hostile names show as text, never as markup.
// Usage: node browser_test.mjs CORVANE_SIM WORK_FOLDER HOSTILE_NAMES_PAGE
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser, openView, requireDrivenBrowser, settle, state } from './driven_browser.mjs';

const [sim, work, namesPage] = process.argv.slice(2);
requireDrivenBrowser();

fs.mkdirSync(work, { recursive: true });
const demoPage = path.join(work, 'demo.html');
const run = spawnSync(sim, ['--quiet', '--html', demoPage], { encoding: 'utf8' });
assert.equal(run.status, 0, run.stderr);

// The date and time in TT of t seconds into a flight that starts at the modified Julian date
// mjd (TT), as the page writes it: "2027-02-19 00:03:20 TT". Date counts no leap seconds, as TT does not.
function dateInTt(mjd, seconds) {
  const unixEpochMjd = 40587;
  return new Date(Math.round(((mjd - unixEpochMjd) * 86400 + seconds) * 1000)).toISOString().slice(0, 19).replace('T', ' ') + ' TT';
}
// The demo's start, from its page's flight data.
const demoStartMjd = (() => {
  const html = fs.readFileSync(demoPage, 'utf8');
  const open = '<script type="application/json" id="flight-data">';
  const start = html.indexOf(open) + open.length;
  return JSON.parse(html.slice(start, html.indexOf('</script>', start))).startMjd;
})();

let browser;
const trouble = [];  // console errors, page errors, dialogs and requests of every page opened

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Opens a page from disk; what goes wrong on it goes into seen.
function open(file, hash = '', seen = trouble, viewport = undefined) {
  return openView(browser, file, hash, seen, viewport);
}

async function changes(page, action) {
  const before = await page.screenshot();
  await action();
  await settle(page);
  const afterwards = await page.screenshot();
  assert.notDeepEqual(afterwards, before, 'the picture changes');
}

test('the demo view: slider, play, pause, centre, orbit, zoom, target lines, and a link to it', async () => {
  const page = await open(demoPage);
  let now = await state(page);
  assert.equal(now.step, 300, 'it opens at the last step');
  assert.equal(now.centre.follow, true, 'centred on the focus vessel');
  assert.equal(now.centre.id, 4, 'which is the pulse by then');
  assert.equal(await page.getAttribute('html', 'data-view-lit-pixels'), null, 'no pixel count unless asked for');
  assert.ok(await page.evaluate(() => window.corvaneView.countLitPixels()) > 100, 'the canvas is not blank');
  assert.ok(Number(await page.getAttribute('html', 'data-view-lit-pixels')) > 100, 'the count is reported');

  await changes(page, () => page.locator('#view-slider').fill('200'));  // the slider runs in time: t = 200 s
  now = await state(page);
  assert.equal(now.step, 100);
  assert.equal(now.centre.id, 4, 'the focus is the pulse from step 1 on');
  assert.ok((await page.textContent('#view-readout')).startsWith('step 100 of 300, t = 200 s (' + dateInTt(demoStartMjd, 200) +
    '); focus: \u2068Pellum #4\u2069 (id 4)'), await page.textContent('#view-readout'));

  await page.locator('#view-slider').fill('0');
  await settle(page);
  now = await state(page);
  assert.equal(now.step, 0);
  assert.equal(now.centre.id, 3, 'before the launch the emitter has the focus, and the view follows it');

  await page.locator('#view-speed').selectOption('16');
  await changes(page, async () => {
    await page.click('#view-play');
    await page.waitForFunction(() => JSON.parse(document.getElementById('view-state').textContent).step >= 40);
  });
  assert.equal((await state(page)).playing, true);
  await page.click('#view-play');
  const paused = await state(page);
  assert.equal(paused.playing, false);
  await page.waitForTimeout(300);
  assert.equal((await state(page)).step, paused.step, 'paused, it stays');
  // Playing on, slowly, the address follows the steps while it plays.
  await page.locator('#view-speed').selectOption('1');
  await page.click('#view-play');
  await page.waitForFunction((from) => JSON.parse(document.getElementById('view-state').textContent).playing &&
    Number(new URLSearchParams(location.hash.slice(1)).get('step')) > from, paused.step, { timeout: 4000 });
  await page.click('#view-play');

  await changes(page, () => page.locator('#view-centre').selectOption('1'));
  now = await state(page);
  assert.deepEqual([now.centre.follow, now.centre.id], [false, 1]);
  // Where Earth's marker was drawn, from the picking pass (its label may yield to the focus's).
  const earth = (await page.evaluate(() => window.corvaneView.view.pick())).markers[1];
  assert.ok(earth && Math.hypot(earth.at[0] - 640, earth.at[1] - 400) < 2,
    'Earth is in the middle of the picture: its marker at ' + (earth && earth.at));

  const orbit = now.camera;
  await changes(page, async () => {
    await page.mouse.move(640, 400);
    await page.mouse.down();
    await page.mouse.move(760, 440, { steps: 6 });
    await page.mouse.up();
  });
  now = await state(page);
  assert.ok(Math.abs(now.camera.azimuth - orbit.azimuth) > 0.1, 'the drag turns the camera about the centre');
  assert.ok(Math.abs(now.camera.distance / orbit.distance - 1) < 1e-9, 'at the same distance');

  await changes(page, async () => {
    await page.mouse.move(640, 400);
    await page.mouse.wheel(0, -600);
  });
  const zoomed = await state(page);
  assert.ok(zoomed.camera.distance < now.camera.distance * 0.9, 'the wheel zooms in');

  await changes(page, () => page.check('#view-target-lines'));
  assert.ok((await state(page)).drawn.targetLines >= 1, 'a line to what a vessel aims at');

  const expected = (await state(page)).fragment;
  await page.waitForFunction((fragment) => location.hash === fragment, expected);
  const link = new URL(page.url()).hash;
  assert.match(link, /^#step=\d+&centre=1&zoom=[0-9.e+]+&orbit=[-0-9.]+,[-0-9.]+&lines=1$/);
  const shown = await state(page);
  const again = await open(demoPage, link);
  const reopened = await state(again);
  assert.equal(reopened.step, shown.step);
  assert.deepEqual([reopened.centre.follow, reopened.centre.id], [false, 1]);
  assert.ok(Math.abs(reopened.camera.distance / shown.camera.distance - 1) < 1e-5);
  assert.ok(Math.abs(reopened.camera.azimuth - shown.camera.azimuth) < 1e-3);
  assert.equal(reopened.targetLines, true);
  assert.deepEqual(trouble, []);
});

test('hostile names show as text, and break nothing', async () => {
  const page = await open(namesPage);
  const summary = JSON.parse(await page.textContent('#view-summary'));
  const labels = await page.locator('.label').allTextContents();
  for (const object of summary.objects) {
    assert.ok(labels.includes(object.label), 'a label reads ' + JSON.stringify(object.label));
  }
  // Each label's name is isolated in its own direction, as in the panels.
  const isolates = await page.$$eval('.label', (elements) => elements.map((element) => {
    const name = element.firstChild;
    return name.nodeName + ' ' + name.dir + ' ' + window.getComputedStyle(name).unicodeBidi;
  }));
  assert.deepEqual([...new Set(isolates)], ['BDI auto isolate']);
  const byName = new Map(summary.objects.map((object) => [object.name, object.label]));
  assert.equal(byName.get('<img src=x onerror=alert(1)>'), '<img src=x onerror=alert(1)>');
  assert.equal(byName.get('</script><script>alert(2)</script>'), '</script><script>alert(2)</script>');
  assert.match(summary.objects[4].label, /^bell\\x07 escape\\x1B\[31mred\\x1B\[0m nul\\x00 tab\\x09 line\\x0Aend\\x0D$/);
  assert.match(summary.objects[6].label, /^not UTF-8: \\xFF\\xFE, overlong \\xC0\\xAF, cut \\xE2\\x82$/);
  assert.ok(summary.objects.some((object) => object.label.startsWith('Ωμέγα 火星 🚀 مريخ')));
  assert.equal(await page.locator('img, iframe, object, embed').count(), 0, 'no element came out of a name');
  assert.equal(await page.locator('script').count(), 4, 'the page\'s own four scripts only');
  assert.match(await page.textContent('#view-title'), /hostile names <b>bold\?<\/b> "quoted"/);
  const options = await page.locator('#view-centre option').allTextContents();
  assert.ok(options.includes('\u2068<img src=x onerror=alert(1)>\u2069 (\u2068body\u2069, id 1)'));
  // The centre moves to the farthest body, 1e13 m out, and to the nearest, 1e6 m from the Sun.
  for (const id of ['7', '1']) {
    await changes(page, () => page.locator('#view-centre').selectOption(id));
    assert.equal((await state(page)).centre.id, Number(id));
  }
  assert.deepEqual(trouble, []);
});

test('detail of a few hundred km shows 1e13 m out, and 1e6 m from the Sun in a flight 1e13 m wide', async () => {
  // Where each marker was drawn, from the picking pass (the scene drawn with ids as colours).
  const markerAt = async (page, name) => {
    const summary = JSON.parse(await page.textContent('#view-summary'));
    const id = summary.objects.find((object) => object.name === name).id;
    const marker = (await page.evaluate(() => window.corvaneView.view.pick())).markers[id];
    return marker && marker.at;
  };
  // Seen from above (polar 0.1 degrees) at 2e6 m from "far A": "far B" 3.6e5 m away lies clearly apart.
  const far = await open(namesPage, '#centre=9&zoom=2e6&orbit=0,0.1');
  const a = await markerAt(far, 'far A');
  const b = await markerAt(far, 'far B');
  assert.ok(Math.abs(a[0] - 640) < 2 && Math.abs(a[1] - 400) < 2, 'far A in the middle: ' + a);
  assert.ok(Math.hypot(b[0] - a[0], b[1] - a[1]) > 60, 'far B apart from it: ' + a + ' and ' + b);
  // The same 1e6 m from the Sun, with "<img ...>" 1e6 m out on x.
  const near = await open(namesPage, '#centre=0&zoom=5e6&orbit=0,0.1');
  const sun = await markerAt(near, 'Sun');
  const img = await markerAt(near, '<img src=x onerror=alert(1)>');
  assert.ok(img[0] - sun[0] > 60 && Math.abs(img[1] - sun[1]) < 2, 'x to the right: ' + sun + ' and ' + img);
  assert.deepEqual(trouble, []);
});

test('an error thrown when the slider moves is caught, counted and shown', async () => {
  const find = 'this.pause();\n      this.setFrame(frameAtTime(this.flight, Number(slider.value)), Number(slider.value));';
  const page = fs.readFileSync(demoPage, 'utf8');
  assert.ok(page.includes(find), 'the slider\'s handler is where the fault goes');
  const faulty = path.join(work, 'slider-throws.html');
  fs.writeFileSync(faulty, page.replace(find, 'throw new Error("a fault in the slider");\n      ' + find));
  const seen = [];
  const view = await open(faulty, '', seen);
  assert.deepEqual(seen, [], 'nothing is wrong before the slider moves');
  await view.locator('#view-slider').fill('10');
  await settle(view);
  assert.ok(seen.some((line) => /page error: a fault in the slider/.test(line)), seen.join('\n'));
  assert.equal(await view.getAttribute('html', 'data-view-errors'), '1');
  assert.match(await view.textContent('#view-errors'), /a fault in the slider/);
  assert.equal(await view.isVisible('#view-errors'), true);
});

// The panels, the scale bar and the timeline's Play at a phone's size, turned on its side, and
// on a low laptop screen, with an object selected and the grid drawn: no two of them overlap,
// Play is what a click there reaches, and no axis label lies on a panel.
test('panels never cover each other, the scale bar or the timeline', async () => {
  for (const viewport of [{ width: 390, height: 740 }, { width: 740, height: 390 }, { width: 1280, height: 600 }]) {
    const page = await open(demoPage, '#step=150&centre=1&zoom=3e7&select=3&grid=1', trouble, viewport);
    await settle(page);
    const seen = await page.evaluate(() => {
      const ids = ['view-header', 'view-legend', 'view-timeline', 'view-selection', 'view-scale'];
      const boxes = ids.map((id) => [id, document.getElementById(id).getBoundingClientRect()])
        .filter(([, box]) => box.width > 0 && box.height > 0);
      const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      const overlaps = [];
      for (let i = 0; i < boxes.length; ++i) {
        for (let j = i + 1; j < boxes.length; ++j) {
          if (meets(boxes[i][1], boxes[j][1])) {
            overlaps.push(boxes[i][0] + ' on ' + boxes[j][0]);
          }
        }
        const box = boxes[i][1];
        if (box.left < 0 || box.top < 0 || box.right > window.innerWidth || box.bottom > window.innerHeight) {
          overlaps.push(boxes[i][0] + ' off the page');
        }
      }
      const panels = boxes.filter(([id]) => id !== 'view-scale').map(([, box]) => box);
      const axisOnPanel = [...document.querySelectorAll('.axis-label')]
        .filter((label) => label.offsetParent && window.getComputedStyle(label).display !== 'none')
        .map((label) => label.getBoundingClientRect())
        .filter((label) => panels.some((panel) => meets(label, panel))).length;
      const play = document.getElementById('view-play').getBoundingClientRect();
      const hit = document.elementFromPoint((play.left + play.right) / 2, (play.top + play.bottom) / 2);
      return { overlaps, axisOnPanel, selected: !document.getElementById('view-selection').hidden, playReached: hit && hit.id === 'view-play' };
    });
    const size = viewport.width + 'x' + viewport.height;
    assert.ok(seen.selected, size + ': the selection panel is shown');
    assert.deepEqual(seen.overlaps, [], size);
    assert.ok(seen.playReached, size + ': Play is reachable');
    assert.equal(seen.axisOnPanel, 0, size + ': axis labels on a panel');
    const before = (await state(page)).playing;
    await page.click('#view-play');
    assert.notEqual((await state(page)).playing, before, size + ': Play plays');
    await page.close();
  }
});

// A key pressed at each of 200 neighbouring steps: every mark on the timeline can be hovered
// (none lies on another), and the marks together name every event.
test('event marks of neighbouring steps stay apart and name all their events', async () => {
  const keys = Array.from({ length: 200 }, (_, i) => (i + 1) + ':press:K').join(',');
  const pressed = path.join(work, 'pressed.html');
  const made = spawnSync(sim, ['--quiet', '--keys', keys, '--html', pressed], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  for (const viewport of [{ width: 1280, height: 800 }, { width: 390, height: 740 }]) {
    const page = await open(pressed, '', trouble, viewport);
    await settle(page);
    const seen = await page.evaluate(() => {
      const marks = [...document.querySelectorAll('.event-mark')];
      const covered = marks.filter((mark) => {
        const box = mark.getBoundingClientRect();
        return document.elementFromPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2) !== mark;
      }).length;
      const named = marks.reduce((sum, mark) => sum + mark.title.split('; ').length, 0);
      return { marks: marks.length, covered, named };
    });
    const size = viewport.width + 'x' + viewport.height;
    assert.ok(seen.marks > 1, size);
    assert.equal(seen.covered, 0, size + ': marks covered by another');
    assert.equal(seen.named, JSON.parse(await page.textContent('#view-summary')).events, size + ': events named');
    await page.close();
  }
});

// A vessel that looked up a name no object has: the aims panel lists that name as not found.
test('a looked-up name that matches no object is listed as not found', async () => {
  const lookingForVulcan = path.join(work, 'vulcan.html');
  const page = fs.readFileSync(demoPage, 'utf8');
  assert.ok(page.includes('"lookedUp":["Mars","Sun"]'));
  fs.writeFileSync(lookingForVulcan, page.replace('"lookedUp":["Mars","Sun"]', '"lookedUp":["Mars","Vulcan","Sun"]'));
  const opened = await open(lookingForVulcan, '#step=150');
  const aims = await opened.locator('.aim').allTextContents();
  assert.ok(aims.some((text) => text.endsWith('; not found: \u2068Vulcan\u2069')), aims.join('\n'));
  assert.ok(!aims.some((text) => /not found: .*(Mars|Sun)/.test(text)), 'only Vulcan is missing');
  await opened.close();
});
