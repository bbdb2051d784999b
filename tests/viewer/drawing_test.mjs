// What a person sees of the 3-D view, read back from the drawing itself and held against the
// run's CSV: each marker where the CSV's position lands through the page's camera (found in a
// picking pass: the scene drawn again with each object's id as its colour, read back with
// readPixels), each aimed vessel's arrow pointing from its marker towards what it faces, each
// label beside its object; Play moving the time at the rate the speed menu promises, at every
// speed, on a short flight and on the demo; the step buttons, the timeline's times and event
// marks, the aims panel; and a link that keeps the pan.
// Usage: node drawing_test.mjs CORVANE_SIM WORK_FOLDER
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { launchBrowser, openView, requireDrivenBrowser, settle, state } from './driven_browser.mjs';
import { readCsv } from './page_check.mjs';

const [sim, work] = process.argv.slice(2);
requireDrivenBrowser();

// A flight written by corvane-sim as a page and a CSV.
function fly(name, ...options) {
  fs.mkdirSync(work, { recursive: true });
  const html = path.join(work, name + '.html');
  const csv = path.join(work, name + '.csv');
  const run = spawnSync(sim, ['--quiet', '--html', html, '--csv', csv, ...options], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return { html: html, csv: readCsv(csv), csvFile: csv };
}
// The demo's page under test may be another file (a copy with a fault in it, see drawing_faults_test.mjs).
const demo = fly('demo');
const short = fly('short', '--steps', '12');
// 20,000 steps with launches in a budget of 1 MB: thinned.
const thinned = fly('thinned', '--steps', '20000', '--keys', '1:press:K,777:press:K', '--html-budget', '1');
const demoPage = process.env.CORVANE_VIEW_PAGE || demo.html;

// The date and time in TT of t seconds into a flight that starts at the modified Julian date
// mjd (TT), as the page writes it: "2027-02-19 00:03:20 TT". Date counts no leap seconds, as TT does not.
function dateInTt(mjd, seconds) {
  const unixEpochMjd = 40587;
  return new Date(Math.round(((mjd - unixEpochMjd) * 86400 + seconds) * 1000)).toISOString().slice(0, 19).replace('T', ' ') + ' TT';
}

let browser;
const trouble = [];

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

function open(file, hash = '') {
  return openView(browser, file, hash, trouble);
}

// ---- Projecting the CSV through the page's camera ----

function multiply(matrix, vector) {
  const out = [0, 0, 0, 0];
  for (let row = 0; row < 4; ++row) {
    for (let column = 0; column < 4; ++column) {
      out[row] += matrix[column * 4 + row] * vector[column];
    }
  }
  return out;
}

// Where a global position lands on the picture (px from the top left), or null behind the camera.
function project(camera, centre, position) {
  const scene = [position[0] - centre[0], position[1] - centre[1], -(position[2] - centre[2]), 1];
  const clip = multiply(camera.projection, multiply(camera.view, scene));
  if (!(clip[3] > 0)) {
    return null;
  }
  return [(clip[0] / clip[3] + 1) / 2 * camera.width, (1 - clip[1] / clip[3]) / 2 * camera.height];
}

// The object a vessel faces, from the CSV alone: the other object nearest its +z axis, within 1 mrad.
function facedInCsv(rows, vessel) {
  let best = null;
  let bestAngle = 1e-3;
  for (const row of rows) {
    const d = row.position.map((value, i) => value - vessel.position[i]);
    const length = Math.hypot(...d);
    if (row.id === vessel.id || !(length > 0)) {
      continue;
    }
    const cosine = d.reduce((sum, value, i) => sum + value * vessel.axis[i], 0) / length;
    const angle = Math.acos(Math.min(1, cosine));
    if (angle < bestAngle) {
      bestAngle = angle;
      best = row;
    }
  }
  return best;
}

function angleBetween(a, b) {
  return Math.abs(Math.atan2(a[0] * b[1] - a[1] * b[0], a[0] * b[0] + a[1] * b[1]));
}

// Every check of one view of a page against the CSV; a list of problems.
async function checkDrawing(page, csv) {
  const problems = [];
  const now = await state(page);
  const pick = await page.evaluate(() => window.corvaneView.view.pick());
  const rows = csv.get(now.step);
  assert.ok(rows, 'the CSV has step ' + now.step);
  const centre = rows[now.centre.id].position;
  const camera = now.camera;
  const where = rows.map((row) => project(camera, centre, row.position));
  const onPicture = (p) => p && p[0] >= 0 && p[0] < camera.width && p[1] >= 0 && p[1] < camera.height;
  // A marker another one covers in part cannot be placed by its pixels: those are left out.
  const apart = (id) => where.every((p, other) => other === id || !p || Math.hypot(p[0] - where[id][0], p[1] - where[id][1]) > 16);
  let markersChecked = 0;
  for (const row of rows) {
    const expected = where[row.id];
    const drawn = pick.markers[row.id];
    if (!onPicture(expected) || !apart(row.id)) {
      continue;
    }
    ++markersChecked;
    if (!drawn) {
      problems.push('step ' + now.step + ': no marker of ' + row.name + ' (id ' + row.id + ') where the CSV puts it, ' + expected);
    } else if (Math.hypot(drawn.at[0] - expected[0], drawn.at[1] - expected[1]) > 2) {
      problems.push('step ' + now.step + ': the marker of ' + row.name + ' (id ' + row.id + ') is drawn at ' +
        drawn.at.map(Math.round) + ', the CSV puts it at ' + expected.map(Math.round));
    }
  }
  if (markersChecked < 1) {
    problems.push('step ' + now.step + ': only ' + markersChecked + ' markers could be checked');
  }
  let arrowsChecked = 0;
  for (const row of rows) {
    const aim = now.aims.find((entry) => entry.id === row.id);
    const faced = row.class !== 'body' ? facedInCsv(rows, row) : null;
    if (!aim || !aim.aimed || !faced || !onPicture(where[row.id]) || !where[faced.id]) {
      continue;
    }
    const arrow = pick.arrows[row.id];
    const from = where[row.id];
    const towards = [where[faced.id][0] - from[0], where[faced.id][1] - from[1]];
    const nearest = Math.min(...where.map((p, other) => (other === row.id || !p ? Infinity : Math.hypot(p[0] - from[0], p[1] - from[1]))));
    if (Math.hypot(...towards) < 20 || nearest < 20) {
      continue;  // too near another object on the picture to have an arrow that shows a direction
    }
    ++arrowsChecked;
    if (!arrow) {
      problems.push('step ' + now.step + ': ' + row.name + ' (id ' + row.id + ') has no arrow drawn');
      continue;
    }
    if (Math.hypot(arrow.tail[0] - from[0], arrow.tail[1] - from[1]) > 3) {
      problems.push('step ' + now.step + ': the arrow of ' + row.name + ' (id ' + row.id + ') starts at ' + arrow.tail.map(Math.round) +
        ', not at its marker, where the CSV puts it at ' + from.map(Math.round));
    }
    const drawn = [arrow.tip[0] - from[0], arrow.tip[1] - from[1]];
    const length = Math.hypot(...drawn);
    if (!(length >= 8) || angleBetween(drawn, towards) > 0.06) {
      problems.push('step ' + now.step + ': the arrow of ' + row.name + ' (id ' + row.id + ') ends at ' + arrow.tip.map(Math.round) +
        ', ' + length.toFixed(1) + ' px from its marker at ' + from.map(Math.round) + ', not towards ' + faced.name + ' at ' +
        where[faced.id].map(Math.round));
    }
    // An arrow that faces what its vessel looked up is a wide band: tracks are 1 px lines.
    if (aim.facing && !(arrow.pixels / length >= 3)) {
      problems.push('step ' + now.step + ': the arrow of ' + row.name + ' covers ' + arrow.pixels + ' px over ' + length.toFixed(1) +
        ' px of length: not a wide arrow');
    }
    if (length > nearest + 3) {
      problems.push('step ' + now.step + ': the arrow of ' + row.name + ' is ' + length.toFixed(1) + ' px long, its nearest neighbour ' +
        nearest.toFixed(1) + ' px away');
    }
  }
  // The labels shown stand beside their objects: left edge just right of the point, a vessel's
  // below it, a body's above.
  const labels = await page.$$eval('.label', (elements) => elements.filter((element) => element.style.display !== 'none')
    .map((element) => ({ text: element.textContent, box: element.getBoundingClientRect().toJSON() })));
  const summary = JSON.parse(await page.textContent('#view-summary'));
  let labelsChecked = 0;
  for (const label of labels) {
    const object = summary.objects.find((entry) => entry.label === label.text);
    const p = object && where[object.id];
    if (!p || !apart(object.id)) {
      continue;
    }
    ++labelsChecked;
    const { x, y, width, height } = label.box;
    const top = object.kind === 'body' ? p[1] - 1.1 * height : p[1] + 0.1 * height;
    if (Math.abs(x - (p[0] + 0.08 * width)) > 2 || Math.abs(y - top) > 2) {
      problems.push('step ' + now.step + ': the label ' + JSON.stringify(label.text) + ' is at ' + [x, y].map(Math.round) +
        ', its object at ' + p.map(Math.round));
    }
  }
  return { problems: problems, markers: markersChecked, arrows: arrowsChecked, labels: labelsChecked };
}

// Views of the demo where one step moves the pulse many pixels, and the emitter's arrow shows.
const views = [
  '#step=20&centre=1&zoom=2.5e10&orbit=0,60',
  '#step=150&centre=3&zoom=1.5e8&orbit=30,50',
  '#step=5&centre=focus&zoom=1e10&orbit=-40,70',
  '#step=100&centre=focus&zoom=3e11&orbit=-40,70',  // the Sun, Mars and the pulse apart, Earth and the emitter as one
  '',  // the view it opens with: the last step, centred on the focus, the whole flight in view
];

test('each marker, arrow and label is drawn where the CSV puts it, through the page\'s camera', async () => {
  let arrows = 0;
  let markers = 0;
  for (const hash of views) {
    const page = await open(demoPage, hash);
    const result = await checkDrawing(page, demo.csv);
    assert.deepEqual(result.problems, [], 'the view ' + JSON.stringify(hash));
    assert.ok(result.labels >= 1, 'a label was checked in ' + hash);
    arrows += result.arrows;
    markers += result.markers;
    await page.close();
  }
  assert.ok(arrows >= 3, arrows + ' arrows checked');
  assert.ok(markers >= 8, markers + ' markers checked');
  assert.deepEqual(trouble, []);
});

// The rate a speed option promises, from its text: "4× (120 s/s)".
function promised(text) {
  const match = /\(([-0-9.e+]+) s\/s\)/.exec(text);
  assert.ok(match, 'the option ' + JSON.stringify(text) + ' names its rate');
  return Number(match[1]);
}

// The slider's time and the step shown, with the page's clock.
async function timeline(page) {
  return page.evaluate(() => ({
    time: Number(document.getElementById('view-slider').value),
    step: JSON.parse(document.getElementById('view-state').textContent).step,
    clock: performance.now(),
  }));
}

test('Play runs the time at the rate each speed promises, on a short flight, a thinned one and the demo', async () => {
  for (const file of [short.html, thinned.html, demoPage]) {
    const page = await open(file);
    const options = await page.locator('#view-speed option').allTextContents();
    assert.equal(options.length, 4);
    for (const [index, text] of options.entries()) {
      await page.click('#view-reset');
      await page.locator('#view-speed').selectOption({ index: index });
      await page.click('#view-play');
      await page.waitForTimeout(100);
      const first = await timeline(page);
      await page.waitForTimeout(400);
      const second = await timeline(page);
      const rate = (second.time - first.time) / ((second.clock - first.clock) / 1000);
      assert.ok(Math.abs(rate / promised(text) - 1) < 0.2, path.basename(file) + ' at ' + text + ': the time runs at ' + rate + ' s/s');
      assert.equal((await state(page)).playing, true, 'still playing');
      await page.click('#view-play');
    }
    // At 1x the demo (30 s/s, steps of 2 s) moves many steps a second, and plays to its end.
    if (file === demoPage) {
      await page.click('#view-reset');
      await page.locator('#view-speed').selectOption({ index: 1 });
      await page.click('#view-play');
      await page.waitForTimeout(1000);
      const played = await state(page);
      assert.ok(played.step >= 8, 'a second at 1x on the demo reaches step ' + played.step);
    } else if (file === short.html) {
      await page.click('#view-reset');
      await page.locator('#view-speed').selectOption({ index: 3 });
      await page.click('#view-play');
      await page.waitForFunction(() => !JSON.parse(document.getElementById('view-state').textContent).playing, null, { timeout: 10000 });
      assert.equal((await state(page)).step, 12, 'it plays to the last step and stops there');
    }
    await page.close();
  }
  assert.deepEqual(trouble, []);
});

test('step buttons, the timeline\'s times and marks, and what each vessel faces', async () => {
  const page = await open(demoPage);
  const press = async (button) => {
    await page.click(button);
    await settle(page);
    return (await state(page)).step;
  };
  assert.equal(await press('#view-reset'), 0);
  await press('#view-forward');
  assert.equal(await press('#view-forward'), 2);
  assert.equal(await press('#view-back'), 1);
  const mjd = flightData(demo.html).data.startMjd;
  assert.equal(await page.textContent('#view-time-start'), 't = 0 s (' + dateInTt(mjd, 0) + ')');
  assert.equal(await page.textContent('#view-time-end'), 't = 600 s (' + dateInTt(mjd, 600) + ')');
  const readout = await page.textContent('#view-readout');
  assert.ok(readout.startsWith('step 1 of 300, t = 2 s (' + dateInTt(mjd, 2) + '); focus: \u2068Pellum #4\u2069 (id 4)'), readout);

  // Step 1's four events stacked on one spot, each named when reached by keyboard.
  const marks = page.locator('.event-stack').first().locator('.event-mark');
  assert.equal(await marks.count(), 4);
  const names = [];
  for (let i = 0; i < 4; ++i) {
    await marks.nth(i).focus();
    names.push(await page.textContent('#view-mark-text'));
  }
  assert.deepEqual(names.map((text) => text.replace('step 1, t = 2 s (' + dateInTt(mjd, 2) + '): ', '')), [
    'key K down', 'key K up', 'launch of \u2068Pellum #4\u2069 (id 4)',
    'the focus moves from \u2068Emitter\u2069 (id 3) to \u2068Pellum #4\u2069 (id 4)',
  ]);

  // Ticking the target lines draws a band from each vessel to what it faces: many pixels more.
  await page.evaluate(() => {
    location.hash = '#step=150&centre=3&zoom=1.5e8&orbit=30,50';
  });
  await settle(page);
  const unlined = await page.evaluate(() => window.corvaneView.countLitPixels());
  await page.check('#view-target-lines');
  await settle(page);
  const lined = await page.evaluate(() => window.corvaneView.countLitPixels());
  assert.ok(lined - unlined > 500, 'the target lines light ' + (lined - unlined) + ' more pixels');

  // Centred on the pulse before it is made: the readout says so.
  await page.evaluate(() => {
    location.hash = '#step=0&centre=4';
  });
  await settle(page);
  assert.match(await page.textContent('#view-readout'), /centre: \u2068Pellum #4\u2069 \(id 4\), which does not exist yet at this step \(made at step 1\)/);

  await page.click('#view-reset');
  await settle(page);
  assert.match(await page.textContent('#view-aims'), /\u2068Emitter\u2069 \(id 3\): not aimed yet/);
  assert.equal((await state(page)).drawn.arrows, 0, 'no arrow before the first step');
  await page.locator('#view-slider').fill('300');
  await settle(page);
  const aims = await page.locator('#view-aims .aim').allTextContents();
  assert.ok(aims.some((text) => /^\u2068Emitter\u2069 \(id 3\): faces \u2068Mars\u2069 \(id 2\); aim error \u2068Mars\u2069 \(id 2\) [0-9.e+-]+ mrad, \u2068Sun\u2069 \(id 0\) \d+/.test(text)), aims.join('\n'));
  assert.equal(await page.locator('#view-aims .aim.facing').count(), 2, 'both vessels face Mars');
  assert.deepEqual(trouble, []);
});

// A page's flight data: where it stands in the page, and the JSON read.
function flightData(file) {
  const html = fs.readFileSync(file, 'utf8');
  const open = '<script type="application/json" id="flight-data">';
  const start = html.indexOf(open) + open.length;
  const end = html.indexOf('</script>', start);
  return { html: html, start: start, end: end, data: JSON.parse(html.slice(start, end)) };
}

// A copy of a page with its flight's data changed, change(data) editing the JSON in place; in
// the page of the view given as template (the page under test), or else in its own.
function pageWithData(from, name, change, template = from) {
  const { data } = flightData(from);
  change(data);
  const { html, start, end } = flightData(template);
  const file = path.join(work, name + '.html');
  fs.writeFileSync(file, html.slice(0, start) + JSON.stringify(data).replace(/</g, '\\u003c') + html.slice(end));
  return file;
}

// The demo flown for 600 steps: for the first 290 or so the emitter is on the far side of Earth
// from Mars and its line to Mars runs through Earth (3,500 km from its centre at step 1, 5,200 km
// at step 150), where Earth's sphere hides its arrow; at step 600 the line clears Earth's surface
// by 450 km and the arrow points away from it. Its page, in the page of the view under test, and
// a copy with the emitter's +z axis turned 10 mrad at that step (towards +y, in the plane of the
// axis and y, so by exactly that angle whatever the axis): that arrow must then look different
// from one that faces what its vessel looked up.
const AIM_STEP = 600;
function pagesOfAims() {
  const flown = fly('aims', '--steps', String(AIM_STEP));
  const faced = pageWithData(flown.html, 'aims-faced', () => {}, demoPage);
  const turned = pageWithData(flown.html, 'aims-turned', (data) => {
    const frame = data.frames.find((row) => row[0] === AIM_STEP);
    const at = 4 + 9 + 3;  // the emitter (id 3) after the three bodies' positions, then its own
    const axis = frame.slice(at, at + 3);
    const towardsY = [0, 1, 0].map((value, i) => value - axis[i] * axis[1]);
    const length = Math.hypot(...towardsY);
    const turn = 0.01;
    for (let i = 0; i < 3; ++i) {
      frame[at + i] = axis[i] * Math.cos(turn) + towardsY[i] / length * Math.sin(turn);
    }
  }, demoPage);
  return [faced, turned];
}

test('an arrow that faces nothing its vessel looked up is thin and orange, and the panel says so', async () => {
  const hash = '#step=' + AIM_STEP + '&centre=3&zoom=5e7&orbit=30,50';
  const colours = [];
  const widths = [];
  for (const file of pagesOfAims()) {
    const page = await open(file, hash);
    const pick = await page.evaluate(() => window.corvaneView.view.pick());
    const arrow = pick.arrows[3];
    assert.ok(arrow, 'the emitter has an arrow');
    const length = Math.hypot(arrow.tip[0] - arrow.tail[0], arrow.tip[1] - arrow.tail[1]);
    widths.push(arrow.pixels / length);
    // The canvas's own colour along the arrow's shaft, read back from WebGL: of the points from
    // a fifth to a half of the way, the one least like the background.
    const points = [0.2, 0.3, 0.4, 0.5].map((f) => [0, 1].map((i) => Math.floor(arrow.tail[i] + (arrow.tip[i] - arrow.tail[i]) * f)));
    colours.push(await page.evaluate((where) => {
      const gl = document.querySelector('#view-scene canvas').getContext('webgl2');
      const read = ([px, py]) => {
        const pixel = new Uint8Array(4);
        gl.readPixels(px, gl.drawingBufferHeight - 1 - py, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        return [...pixel.slice(0, 3)];
      };
      const off = (c) => Math.abs(c[0] - 11) + Math.abs(c[1] - 14) + Math.abs(c[2] - 23);
      return where.map(read).reduce((a, b) => (off(b) > off(a) ? b : a));
    }, points));
    const emitter = await page.locator('#view-aims .aim[data-id="3"]');
    if (colours.length === 1) {
      assert.match(await emitter.getAttribute('class'), /facing/);
    } else {
      assert.match(await emitter.getAttribute('class'), /astray/);
      assert.match(await emitter.textContent(), /faces none of its lookups; nearest \u2068Mars\u2069 \(id 2\); aim error \u2068Mars\u2069 \(id 2\) 10\.0\d\d mrad/);
    }
    await page.close();
  }
  const [facing, astray] = colours;
  assert.ok(facing[1] > 200 && astray[0] > 200 && astray[1] < 150 && astray[2] < 100,
    'light where it faces, orange where not: ' + JSON.stringify(colours));
  assert.ok(widths[0] > 2 * widths[1], 'the facing arrow is wider: ' + widths.map((w) => w.toFixed(1)) + ' px');
  assert.deepEqual(trouble, []);
});

test('on a thinned flight the slider runs in time', async () => {
  const page = await open(thinned.html);
  await page.locator('#view-slider').fill('20000');  // half the flight's 40,000 s
  await settle(page);
  const now = await state(page);
  assert.ok(now.time <= 20000 && now.time > 19000, 'the step shown is the last kept one before t = 20,000 s: t = ' + now.time);
  await page.close();
});

test('a link keeps the pan, and shows the same picture', async () => {
  const page = await open(demoPage, '#step=150&centre=1&zoom=4e11&orbit=10,50');
  await page.mouse.move(640, 400);
  await page.mouse.down({ button: 'right' });
  await page.mouse.move(520, 330, { steps: 6 });
  await page.mouse.up({ button: 'right' });
  await settle(page);
  const shown = await state(page);
  assert.ok(shown.camera.pan.some((value) => value !== 0), 'the drag panned');
  await page.waitForFunction((fragment) => location.hash === fragment, shown.fragment);
  assert.match(shown.fragment, /&pan=[-0-9.e+]+,[-0-9.e+]+,[-0-9.e+]+/);
  const before = await page.evaluate(() => window.corvaneView.view.pick());
  const again = await open(demoPage, new URL(page.url()).hash);
  const after = await again.evaluate(() => window.corvaneView.view.pick());
  for (const [id, marker] of Object.entries(before.markers)) {
    assert.ok(after.markers[id], 'marker ' + id + ' shows again');
    assert.ok(Math.hypot(after.markers[id].at[0] - marker.at[0], after.markers[id].at[1] - marker.at[1]) < 1.5,
      'marker ' + id + ' at ' + marker.at + ', then at ' + after.markers[id].at);
  }
  const reopened = await checkDrawing(again, demo.csv);
  assert.deepEqual(reopened.problems, []);
  assert.deepEqual(trouble, []);
});

// The boxes (px) of the labels shown and of the panels.
async function boxes(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const r = element.getBoundingClientRect();
      return { text: element.textContent, left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const shown = (element) => element.style.display !== 'none' && !element.hidden;
    return {
      labels: [...document.querySelectorAll('.label')].filter(shown).map(box),
      panels: [...document.querySelectorAll('.panel')].filter((element) => !element.hidden).map(box),
    };
  });
}

function overlapping(a, b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

test('labels never overlap one another nor a panel, the panels fold away, and a hidden label shows on hover', async () => {
  const keys = Array.from({ length: 60 }, (_, i) => (2 * i + 1) + ':K').join(',');
  const crowded = fly('crowded', '--steps', '130', '--keys', keys);
  for (const [file, viewport] of [[crowded.html, { width: 1280, height: 800 }], [demoPage, { width: 390, height: 740 }]]) {
    const page = await browser.newPage({ viewport: viewport });
    await page.goto(pathToFileURL(file).href);
    await page.waitForFunction(() => document.documentElement.dataset.viewState !== 'loading');
    if (viewport.width < 640) {
      assert.equal(await page.locator('#view-legend.folded').count(), 1, 'on a phone the legend starts folded');
      await page.click('#view-header > .fold');
      await page.click('#view-timeline > .fold');
      await settle(page);
      const { panels } = await boxes(page);
      assert.ok(panels.every((panel) => (panel.right - panel.left) * (panel.bottom - panel.top) < 390 * 740 * 0.05),
        'folded, the panels take little room: ' + JSON.stringify(panels));
    }
    // Following the focus, far enough out to see Mars; from above the Sun, turned so that Earth
    // and Mars lie to its lower right, clear of the header.
    for (const hash of ['#step=40&centre=1&zoom=3e10&orbit=0,60', '#centre=focus&zoom=3e11', '#centre=0&zoom=6e11&orbit=180,0.1']) {
      await page.evaluate((fragment) => {
        location.hash = fragment;
      }, hash);
      await settle(page);
      const { labels, panels } = await boxes(page);
      assert.ok(labels.length >= 2, labels.length + ' labels shown in ' + hash);
      // A label stands beside its object (its left edge 8% of its width right of the point), which
      // is on the picture.
      for (const label of labels) {
        const x = label.left - 0.08 * (label.right - label.left);
        assert.ok(x >= -1 && x < viewport.width + 1 && label.bottom > 0 && label.top < viewport.height,
          JSON.stringify(label) + ' shown for an object off the picture in ' + hash);
      }
      for (const [i, a] of labels.entries()) {
        for (const b of [...labels.slice(i + 1), ...panels]) {
          assert.ok(!overlapping(a, b), JSON.stringify(a) + ' overlaps ' + JSON.stringify(b) + ' in ' + hash);
        }
      }
    }
    await page.close();
  }
  // A pulse of the crowded flight has no label of its own until the pointer is over it (turned so
  // that the first pulses lie to Earth's lower right, clear of the panels).
  const page = await open(crowded.html, '#step=40&centre=1&zoom=2e11&orbit=180,60');
  const pick = await page.evaluate(() => window.corvaneView.view.pick());
  const summary = JSON.parse(await page.textContent('#view-summary'));
  const shown = new Set((await boxes(page)).labels.map((label) => label.text));
  const pulse = summary.objects.find((object) => object.kind === 'pulse' && pick.markers[object.id] && !shown.has(object.label) &&
    Object.entries(pick.markers).every(([id, marker]) => Number(id) === object.id ||
      Math.hypot(marker.at[0] - pick.markers[object.id].at[0], marker.at[1] - pick.markers[object.id].at[1]) > 14));
  assert.ok(pulse, 'a pulse drawn apart from the others, its label hidden');
  const label = page.locator('.label', { hasText: new RegExp('^Pellum #' + pulse.id + '$') });
  assert.equal(await label.isVisible(), false);
  await page.mouse.move(...pick.markers[pulse.id].at);
  await settle(page);
  assert.equal(await label.isVisible(), true, 'its label shows under the pointer');
  assert.deepEqual(trouble, []);
});

// The pixels of the canvas that are not background, as their indices (the picture as drawn,
// read back from WebGL).
async function litPixels(page) {
  return new Set(await page.evaluate(() => {
    const gl = document.querySelector('#view-scene canvas').getContext('webgl2');
    const pixels = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
    gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    const lit = [];
    for (let i = 0; i < pixels.length; i += 4) {
      if (Math.abs(pixels[i] - 11) + Math.abs(pixels[i + 1] - 14) + Math.abs(pixels[i + 2] - 23) > 24) {
        lit.push(i / 4);
      }
    }
    return lit;
  }));
}

// How many pixels are lit in one picture and not in the other.
function differing(a, b) {
  let count = 0;
  for (const pixel of a) {
    count += b.has(pixel) ? 0 : 1;
  }
  for (const pixel of b) {
    count += a.has(pixel) ? 0 : 1;
  }
  return count;
}

test('the tracks grown step by step, cut back and moved to another centre are those a fresh page draws', async () => {
  const camera = '&zoom=6e11&orbit=20,40';
  const page = await open(demoPage, '#step=0&centre=focus' + camera);
  // Play to the end at 16x: the tracks grow by one or more kept steps each display frame.
  await page.selectOption('#view-speed', '16');
  await page.click('#view-play');
  await page.waitForFunction(() => JSON.parse(document.getElementById('view-state').textContent).playing === false);
  const cases = [
    ['played to the end', null, '#step=300&centre=focus'],
    ['back to step 150', () => page.locator('#view-slider').fill('300'), '#step=150&centre=focus'],
    ['centred on Earth', () => page.selectOption('#view-centre', '1'), '#step=150&centre=1'],
    ['on to step 240', () => page.locator('#view-slider').fill('480'), '#step=240&centre=1'],
  ];
  for (const [what, act, fragment] of cases) {
    if (act) {
      await act();
    }
    await settle(page);
    assert.equal((await state(page)).fragment.split('&zoom')[0], fragment, what);
    const fresh = await open(demoPage, fragment + camera);
    await settle(fresh);
    const [grown, drawn] = [await litPixels(page), await litPixels(fresh)];
    await fresh.close();
    assert.ok(drawn.size > 500, what + ': a picture with tracks: ' + drawn.size + ' lit pixels');
    assert.ok(differing(grown, drawn) <= drawn.size / 200, what + ': ' + differing(grown, drawn) + ' of ' + drawn.size +
      ' lit pixels differ from a fresh page\'s');
  }
  await page.close();
  assert.deepEqual(trouble, []);
});

test('a wrong fragment is tidied at load to what the view made of it', async () => {
  const cases = [
    ['#step=abc&centre=nobody&zoom=-5&orbit=1,2,3&pan=x&junk=%3Cb%3E&tracks=sideways', { step: 300, centre: 'focus' }],
    ['#step=150&centre=99&zoom=Infinity&orbit=10,50&lines=2&select=77&grid=yes', { step: 150, centre: 'focus', orbit: '10,50' }],
    ['#centre=1&step=120.7&zoom=3e7&unknown', { step: 120, centre: '1', zoom: '30000000' }],
  ];
  for (const [given, expected] of cases) {
    const page = await open(demoPage, given);
    const now = await state(page);
    const hash = await page.evaluate(() => location.hash);
    assert.equal(hash, now.fragment, given + ': the address holds the view\'s own fragment');
    const values = new URLSearchParams(hash.slice(1));
    assert.deepEqual([...values.keys()].filter((key) => !['step', 'centre', 'zoom', 'orbit', 'pan', 'lines', 'select', 'grid'].includes(key)), [], given);
    assert.equal(values.get('step'), String(expected.step), given);
    assert.equal(values.get('centre'), expected.centre, given);
    assert.equal(values.has('select') || values.has('grid'), false, given + ': no selection, no grid');
    if (expected.orbit) {
      assert.equal(values.get('orbit'), expected.orbit, given);
    }
    if (expected.zoom) {
      assert.equal(values.get('zoom'), expected.zoom, given);
    }
    await page.close();
  }
  assert.deepEqual(trouble, []);
});

test('a flight of no steps has no playback controls', async () => {
  const none = fly('none', '--steps', '0');
  const page = await open(none.html);
  for (const id of ['view-play', 'view-back', 'view-forward', 'view-reset', 'view-speed-box', 'view-slider-box']) {
    assert.equal(await page.isVisible('#' + id), false, id);
  }
  assert.match(await page.textContent('#view-time-now'), /^t = 0 s/);
  await page.close();
  assert.deepEqual(trouble, []);
});

// The CSV's velocity (vx, vy, vz) of an object at a step, read from the file's own columns.
function csvVelocity(file, step, id) {
  const [header, ...lines] = fs.readFileSync(file, 'utf8').trim().split('\n');
  const columns = header.split(',');
  const row = lines.map((line) => line.split(',')).find((fields) => Number(fields[0]) === step && Number(fields[2]) === id);
  return ['vx', 'vy', 'vz'].map((name) => Number(row[columns.indexOf(name)]));
}

function numbersIn(text) {
  return (text.match(/-?\d+(\.\d+)?(e[-+]\d+)?/g) || []).map(Number);
}

test('a click selects an object and its panel tells where it is and how fast; a double click centres; Escape deselects', async () => {
  const page = await open(demoPage, '#step=150&centre=1&zoom=3e7&orbit=20,50');
  const pick = await page.evaluate(() => window.corvaneView.view.pick());
  const emitter = pick.markers[3];
  assert.ok(emitter, 'the emitter is drawn');
  await page.mouse.click(emitter.at[0], emitter.at[1]);
  await settle(page);
  assert.equal((await state(page)).selected, 3);
  assert.equal(await page.isVisible('#view-selection'), true, 'the panel shows');
  const lines = await page.locator('#view-selection-lines > div').allTextContents();
  const line = (pattern) => lines.find((text) => pattern.test(text)) || assert.fail('no line ' + pattern + ' in ' + lines.join(' | '));
  assert.match(lines[0], /^\u2068Emitter\u2069 \(id 3\), a vessel of class \u2068Corvane\u2069$/);
  assert.match(line(/^reference body/), /\u2068Earth\u2069 \(id 1\)/);
  // Against Earth, both the centre and the reference body: the CSV's positions and velocities.
  const rows = new Map(demo.csv.get(150).map((row) => [row.id, row]));
  const from = numbersIn(line(/^from its reference body/).split(': ')[1]).slice(0, 3);
  const expected = rows.get(3).position.map((value, i) => value - rows.get(1).position[i]);
  from.forEach((value, i) => assert.ok(Math.abs(value - expected[i]) <= 1e-3 * Math.hypot(...expected), 'position ' + from + ' vs ' + expected));
  assert.ok(line(/^from the centre/), 'against the centre too');
  const [ve, vr] = [csvVelocity(demo.csvFile, 150, 3), csvVelocity(demo.csvFile, 150, 1)];
  const speed = Math.hypot(...ve.map((value, i) => value - vr[i]));
  const shownSpeed = Number(/, ([\d.e+-]+) m\/s$/.exec(line(/^velocity against its reference body/))[1]);
  assert.ok(Math.abs(shownSpeed - speed) <= 0.01 * speed, 'speed against Earth ' + shownSpeed + ' m/s, the CSV ' + speed);
  // The CSV's +z axis, to the three decimals shown.
  const axisLine = line(/^\+z axis/);
  assert.match(axisLine, /^\+z axis: \(-?\d(\.\d{1,3})?, -?\d(\.\d{1,3})?, -?\d(\.\d{1,3})?\)$/);
  numbersIn(axisLine).forEach((value, i) => assert.ok(Math.abs(value - rows.get(3).axis[i]) <= 5e-4 + 1e-12,
    axisLine + ', the CSV ' + rows.get(3).axis));
  assert.match(line(/^aim error towards/), /\u2068Mars\u2069 \(id 2\): [\d.e+-]+ mrad/);
  assert.match(line(/^faces /), /^faces \u2068Mars\u2069 \(id 2\), [\d.]+ Gm away$/);
  await page.waitForFunction(() => /&select=3/.test(location.hash));
  // The link keeps the selection.
  const again = await open(demoPage, new URL(page.url()).hash);
  assert.equal((await state(again)).selected, 3, 'a link keeps the selection');
  await again.close();

  // A double click on the emitter's marker (centred on Earth) centres on it; Escape deselects.
  await page.keyboard.press('Escape');
  await page.mouse.dblclick(emitter.at[0], emitter.at[1]);
  await settle(page);
  let now = await state(page);
  assert.deepEqual([now.centre.follow, now.centre.id, now.selected], [false, 3, 3]);
  await page.keyboard.press('Escape');
  await settle(page);
  now = await state(page);
  assert.equal(now.selected, -1);
  assert.equal(await page.isVisible('#view-selection'), false);
  await page.waitForFunction(() => !/select=/.test(location.hash));
  await page.close();
  assert.deepEqual(trouble, []);
});

test('keys: space plays and pauses, the arrows step, + and - zoom, Home resets the view', async () => {
  const page = await open(demoPage, '#step=100&centre=focus&zoom=5e11&orbit=40,70&pan=1e10,0,0');
  await page.locator('body').click({ position: { x: 5, y: 400 } });
  await page.keyboard.press('ArrowRight');
  await settle(page);
  assert.equal((await state(page)).step, 101);
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  await settle(page);
  assert.equal((await state(page)).step, 99);
  const distance = (await state(page)).camera.distance;
  await page.keyboard.press('+');
  await settle(page);
  assert.ok(Math.abs((await state(page)).camera.distance - distance / 1.25) < distance * 1e-6, '+ zooms in');
  await page.keyboard.press('-');
  await page.keyboard.press('-');
  await settle(page);
  assert.ok(Math.abs((await state(page)).camera.distance - distance * 1.25) < distance * 1e-6, '- zooms out');
  await page.keyboard.press('Home');
  await settle(page);
  let now = await state(page);
  assert.deepEqual(now.camera.pan, [0, 0, 0], 'Home drops the pan');
  assert.ok(Math.abs(now.camera.polar - Math.PI * 35 / 180) < 1e-6 && Math.abs(now.camera.azimuth) < 1e-6, 'and the orbit');
  await page.keyboard.press(' ');
  await settle(page);
  assert.equal((await state(page)).playing, true, 'space plays');
  await page.keyboard.press(' ');
  now = await state(page);
  assert.equal(now.playing, false, 'space pauses');
  await page.close();
  assert.deepEqual(trouble, []);
});

test('every control, legend row and event mark is reached by keyboard, and a legend row works from it', async () => {
  const page = await open(demoPage);
  const reached = new Set();
  for (let i = 0; i < 60; ++i) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => {
      const at = document.activeElement;
      return at.id || (at.classList.contains('legend-row') ? 'row:' + at.textContent : at.className);
    }));
  }
  for (const id of ['view-centre', 'view-tracks', 'view-target-lines', 'view-reset', 'view-back', 'view-play', 'view-forward', 'view-speed', 'view-slider']) {
    assert.ok(reached.has(id), id + ' reached: ' + [...reached].join(', '));
  }
  assert.ok([...reached].some((what) => what.startsWith('row:Earth')), 'the legend row of Earth');
  assert.ok([...reached].some((what) => /event-mark launch/.test(what)), 'a launch mark');
  await page.focus('#view-objects .legend-row:nth-child(2)');
  await page.keyboard.press('Enter');
  await settle(page);
  const now = await state(page);
  assert.deepEqual([now.centre.follow, now.centre.id, now.selected], [false, 1, 1], 'Enter on Earth\'s row centres on it');
  await page.close();
  assert.deepEqual(trouble, []);
});

test('the scale bar is a round length in m, km, Mm or AU, as long as that on the picture', async () => {
  const cases = [['#step=150&centre=3&zoom=300&orbit=20,50', 'm'], ['#step=150&centre=1&zoom=3e4&orbit=20,50', 'km'], ['#step=150&centre=1&zoom=3e7&orbit=20,50', 'Mm'],
    ['#step=300&centre=0&zoom=8e11&orbit=0,35', 'AU']];
  for (const [fragment, unit] of cases) {
    const page = await open(demoPage, fragment);
    const text = await page.textContent('#view-scale-text');
    const match = /^([\d,.]+) (m|km|Mm|AU)$/.exec(text);
    assert.ok(match, fragment + ': ' + text);
    assert.equal(match[2], unit, fragment);
    const value = Number(match[1].replace(/,/g, ''));
    assert.ok([1, 2, 5].includes(value / Math.pow(10, Math.floor(Math.log10(value) + 1e-9))), 'a round length: ' + text);
    const metres = value * { m: 1, km: 1e3, Mm: 1e6, AU: 1.495978707e11 }[unit];
    const { camera } = await state(page);
    // The length of a pixel at the distance looked at, from the page's projection: 2 d / (P[5] h).
    const perPixel = 2 * camera.distance / (camera.projection[5] * camera.height);
    const width = (await page.locator('#view-scale-bar').boundingBox()).width;
    assert.ok(Math.abs(width - metres / perPixel) <= 2, fragment + ': the bar is ' + width + ' px, ' + text + ' is ' + metres / perPixel + ' px');
    await page.close();
  }
  assert.deepEqual(trouble, []);
});

test('the ecliptic grid and the axes marker show when asked for, and the link keeps them', async () => {
  const page = await open(demoPage, '#step=150&centre=1&zoom=3e7&orbit=20,50');
  const without = await page.evaluate(() => window.corvaneView.countLitPixels());
  assert.equal(await page.isVisible('.axis-label'), false, 'no axes unless asked for');
  await page.check('#view-grid');
  await settle(page);
  const now = await state(page);
  assert.equal(now.grid.spacing, 1e6, 'lines 1,000 km apart, seen from 30,000 km');
  const lit = await page.evaluate(() => window.corvaneView.countLitPixels());
  assert.ok(lit > without + 5000, 'the grid lights many pixels: ' + without + ' without, ' + lit + ' with');
  assert.deepEqual(await page.locator('.axis-label').allTextContents(), ['+x', '+y', '+z']);
  await page.waitForFunction(() => /&grid=1/.test(location.hash));
  const pick = await page.evaluate(() => window.corvaneView.view.pick());
  assert.deepEqual(Object.keys(pick.markers).sort(), ['1', '3'], 'the picking pass sees markers only');
  await page.close();
  assert.deepEqual(trouble, []);
});

test('a body of known radius is drawn as a sphere of that radius once close enough', async () => {
  // A scenario's BODY line may give the radius: here Mars's, a made-up one, and none for Earth (its default).
  const scenario = path.join(work, 'radius.scn');
  fs.writeFileSync(scenario, 'STEP 2\nBODY Sun 0 0 0 0 0 0\nBODY Earth 1.496e11 0 0 0 0 29780\n' +
    'BODY Mars 1.4961e11 0 0 0 0 29780 1234567\nFOCUS Emitter\nVESSEL Emitter:Corvane\nRBODY Earth\nRPOS 0 0 2e7\nEND\n');
  const given = fly('radius', scenario, '--steps', '3');
  const page = await open(given.html, '#step=3&centre=2&zoom=3e7&orbit=0,35');
  assert.deepEqual((await state(page)).spheres.find((sphere) => sphere.id === 2), { id: 2, radius: 1234567 }, 'Mars as its line gives it');
  await page.close();
  const cases = [['#step=150&centre=1&zoom=3e7&orbit=20,50', true], ['#step=150&centre=1&zoom=3e10&orbit=20,50', false]];
  for (const [fragment, close] of cases) {
    const page = await open(demoPage, fragment);
    const now = await state(page);
    const earth = now.spheres.find((sphere) => sphere.id === 1);
    assert.equal(Boolean(earth), close, fragment + ': ' + JSON.stringify(now.spheres));
    if (close) {
      assert.equal(earth.radius, 6.371e6, 'Earth\'s default radius');
      // Earth's middle on the picture and its radius there (px), through the page's camera.
      const [x, y] = project(now.camera, now.centre.position, demo.csv.get(150).find((row) => row.id === 1).position);
      const radius = 6.371e6 * now.camera.projection[5] * now.camera.height / (2 * now.camera.distance);
      const colours = await page.evaluate(({ x, y, radius }) => {
        const gl = document.querySelector('#view-scene canvas').getContext('webgl2');
        const off = (px, py) => {
          const pixel = new Uint8Array(4);
          gl.readPixels(Math.round(px), gl.drawingBufferHeight - 1 - Math.round(py), 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
          return Math.abs(pixel[0] - 11) + Math.abs(pixel[1] - 14) + Math.abs(pixel[2] - 23);
        };
        return [[-0.9, 0], [0, -0.9], [0, 0.9], [-1.15, 0], [0, -1.15]].map(([dx, dy]) => off(x + dx * radius, y + dy * radius));
      }, { x: x, y: y, radius: radius });
      assert.ok(colours.slice(0, 3).every((value) => value > 60), 'inside the disc: ' + colours);
      assert.ok(colours.slice(3).every((value) => value < 25), 'outside it, the background: ' + colours);
    }
    await page.close();
  }
  assert.deepEqual(trouble, []);
});

// A vessel in a circle of 7,000 km round Earth, which moves at 29.78 km/s round the Sun: flown by
// corvane-sim under Earth's gravity from a scenario with a date, placed by its orbital elements in
// the ecliptic (the plane y = 0) 36 degrees past +x, 97 steps of 60 s a turn, 100 steps flown.
// Earth moves 180,000 km meanwhile: in the global frame the track is a long coil, against Earth a
// circle. The flight goes into the page under test (the demo's, or a copy with a fault in it).
const ORBIT_RADIUS = 7e6;
function orbitFlight() {
  const scenario = path.join(work, 'orbit.scn');
  fs.writeFileSync(scenario, 'MJD 61455\nSTEP 60\nGRAVITY on\nBODY Sun 0 0 0 0 0 0\n' +
    'BODY Earth 1.496e11 0 0 0 0 29780 6.371e6 GM 3.986004418e14\n' +
    'FOCUS Orbiter\nVESSEL Orbiter:Corvane\nRBODY Earth\nELEMENTS ' + ORBIT_RADIUS + ' 0 0 0 0 36\nEND\n');
  const flown = fly('orbit-flown', scenario, '--steps', '100');
  return pageWithData(flown.html, 'orbit', () => {}, demoPage);
}

test('an orbit round a moving body is drawn as a closed curve round it, centred on it or following the vessel', async () => {
  const page = orbitFlight();
  // Seen from +y (the orbit's plane face on), at step 100, where the vessel is 45 degrees past +x:
  // whether the pixels at the orbit's radius right, left, below and above Earth are lit, and at
  // 1.5 times it. Following the vessel (or asked to draw the vessel's track against its
  // reference body), Earth's own track is as flown: it trails below Earth, along -z; and so does
  // the vessel's when every track is as flown (the global frame).
  const cases = [
    ['centre=1', [true, true, true, true], [false, false, false, false], /; tracks against the centre$/],
    ['centre=focus', [true, true, true, true], [false, false, true, false], /; tracks of vessels against their reference bodies, of bodies as flown$/],
    ['centre=1&tracks=reference', [true, true, true, true], [false, false, true, false], /; tracks of vessels against their reference bodies, of bodies as flown$/],
    ['centre=1&tracks=flown', [false, false, true, false], [false, false, true, false], /; tracks as flown, in the global frame$/],
  ];
  for (const [fragment, on, beyond, readout] of cases) {
    const view = await open(page, '#step=100&' + fragment + '&zoom=3.4e7&orbit=0,0.01');
    const now = await state(view);
    const data = JSON.parse(await view.textContent('#view-summary')).samples.find((sample) => sample.step === 100);
    const earth = data.objects[1].position;
    const [x, y] = project(now.camera, now.centre.position, earth);
    const edge = project(now.camera, now.centre.position, [earth[0] + ORBIT_RADIUS, earth[1], earth[2]]);
    const radius = Math.hypot(edge[0] - x, edge[1] - y);
    assert.ok(radius > 150, 'the orbit spans ' + radius + ' px');
    const lit = await view.evaluate(({ x, y, radius }) => {
      const gl = document.querySelector('#view-scene canvas').getContext('webgl2');
      // Whether any pixel is lit within 4 px of the point at r radii in the direction (dx, dy).
      const litNear = (r, dx, dy) => {
        for (let k = -4; k <= 4; ++k) {
          const px = Math.round(x + dx * (r * radius + k));
          const py = Math.round(y + dy * (r * radius + k));
          const pixel = new Uint8Array(4);
          gl.readPixels(px, gl.drawingBufferHeight - 1 - py, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
          if (Math.abs(pixel[0] - 11) + Math.abs(pixel[1] - 14) + Math.abs(pixel[2] - 23) > 24) {
            return true;
          }
        }
        return false;
      };
      const sides = [[1, 0], [-1, 0], [0, 1], [0, -1]];
      return { on: sides.map(([dx, dy]) => litNear(1, dx, dy)), beyond: sides.map(([dx, dy]) => litNear(1.5, dx, dy)) };
    }, { x: x, y: y, radius: radius });
    assert.deepEqual(lit.on, on, fragment + ': lit at the orbit\'s radius right, left, below and above Earth');
    assert.deepEqual(lit.beyond, beyond, fragment + ': lit at 1.5 times it');
    assert.match(await view.textContent('#view-readout'), readout, fragment);
    await view.close();
  }
  assert.deepEqual(trouble, []);
});

test('the date and time of the step shown, in TT with its MJD, follow the slider; the tooltip gives UTC', async () => {
  const cases = [
    // [the slider's time (s), the date shown, UTC in its tooltip]
    [null, '2027-02-19 01:40:00 TT (MJD 61455.069444)', '2027-02-19 01:38:51 UTC'],
    ['3000', '2027-02-19 00:50:00 TT (MJD 61455.034722)', '2027-02-19 00:48:51 UTC'],
    ['3059', '2027-02-19 00:50:00 TT (MJD 61455.034722)', '2027-02-19 00:48:51 UTC'],  // still step 50
    ['0', '2027-02-19 00:00:00 TT (MJD 61455.000000)', '2027-02-18 23:58:51 UTC'],
  ];
  const view = await open(orbitFlight());
  for (const [time, text, utc] of cases) {
    if (time !== null) {
      await view.locator('#view-slider').fill(time);
      await settle(view);
    }
    assert.equal(await view.textContent('#view-date'), text, 'at t = ' + time);
    assert.ok((await view.getAttribute('#view-date', 'title')).includes('so this is ' + utc + '.'), 'at t = ' + time);
  }
  await view.close();
  // The demo's date, from its start MJD, at step 150 (t = 300 s); after 2017, so its tooltip gives UTC.
  const mjd = flightData(demo.html).data.startMjd;
  const demoView = await open(demoPage, '#step=150');
  assert.equal(await demoView.textContent('#view-date'), dateInTt(mjd, 300) + ' (MJD ' + (mjd + 300 / 86400).toFixed(6) + ')');
  assert.ok((await demoView.getAttribute('#view-date', 'title')).includes('so this is ' + dateInTt(mjd, Math.round(300 - 69.184)).replace(/ TT$/, ' UTC') + '.'));
  await demoView.close();
  // A scenario without MJD starts at J2000.0, before today's leap seconds: the tooltip says so and gives no UTC.
  const scenario = path.join(work, 'j2000.scn');
  fs.writeFileSync(scenario, 'STEP 2\nBODY Sun 0 0 0 0 0 0\nFOCUS Emitter\nVESSEL Emitter:Corvane\nRBODY Sun\nRPOS 1e9 0 0\nEND\n');
  const early = await open(pageWithData(fly('j2000', scenario, '--steps', '3').html, 'j2000', () => {}, demoPage), '#step=3');
  assert.equal(await early.textContent('#view-date'), '2000-01-01 12:00:06 TT (MJD 51544.500069)');
  assert.match(await early.getAttribute('#view-date', 'title'), /^Terrestrial Time \(TT\).* 69\.184 s from 2017-01-01 on; this date is before that/);
  await early.close();
  assert.deepEqual(trouble, []);
});
