// Faults the checks of page_check.mjs must catch, each put into a copy of the demo's page: a
// thrown error, WebGL missing (the page must then tell the person why, readably), positions the
// view cannot draw (beyond its range, or not finite: the page must say so), the flight's
// data off at one step, and the view drawing one step off although the data is right. The page
// as written passes the same checks, so that each failure below is the fault's doing.
// Usage: node faults_test.mjs CORVANE_SIM WORK_FOLDER
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import { checkData, checkReport, dumpDom, readCsv, readPageData, requireChromium, rootAttributes } from './page_check.mjs';

const [sim, work] = process.argv.slice(2);
requireChromium();
fs.mkdirSync(work, { recursive: true });
const htmlFile = path.join(work, 'demo.html');
const csvFile = path.join(work, 'demo.csv');
const run = spawnSync(sim, ['--quiet', '--html', htmlFile, '--csv', csvFile], { encoding: 'utf8' });
assert.equal(run.status, 0, run.stderr);
const page = fs.readFileSync(htmlFile, 'utf8');
const csv = readCsv(csvFile);

// A copy of the page with one piece of text replaced; the replacement must have happened.
function faulty(name, find, replacement) {
  assert.ok(page.includes(find), 'the page holds ' + JSON.stringify(find));
  const file = path.join(work, name + '.html');
  fs.writeFileSync(file, page.replace(find, replacement));
  return file;
}

// What the page shows in its message box, or null if the box is hidden.
function shownMessage(dom) {
  return /<div id="view-message" class="panel">([^<]*)<\/div>/.exec(dom)?.[1] ?? null;
}

test('the page as written passes every check', () => {
  assert.deepEqual(checkData(readPageData(page), csv), []);
  assert.deepEqual(checkReport(dumpDom(htmlFile), csv), []);
});

test('an error thrown while the view starts is reported and fails the check', () => {
  const file = faulty('thrown', '// The 3-D view of one flight', 'throw new Error("a fault put in on purpose");\n// The 3-D view of one flight');
  const dom = dumpDom(file);
  assert.equal(rootAttributes(dom)['data-view-errors'], '1');
  assert.match(dom, /<div id="view-errors" class="panel">[^]*a fault put in on purpose/);
  const problems = checkReport(dom, csv);
  assert.ok(problems.some((problem) => /reports 1 errors: .*a fault put in on purpose/.test(problem)), problems.join('\n'));
  assert.ok(problems.some((problem) => /not ready/.test(problem)), problems.join('\n'));
});

test('without WebGL the page says so readably, and the check fails', () => {
  const dom = dumpDom(htmlFile, ['--disable-webgl']);
  assert.equal(rootAttributes(dom)['data-view-state'], 'no-webgl');
  const message = shownMessage(dom);
  assert.ok(message !== null, 'the message is shown (not hidden)');
  assert.match(message, /needs WebGL/);
  assert.match(message, /5 objects, 300 steps/);
  for (const dead of ['view-legend', 'view-timeline']) {
    assert.match(dom, new RegExp('<div id="' + dead + '" class="panel" hidden'), 'no ' + dead + ' that would do nothing');
  }
  const problems = checkReport(dom, csv);
  assert.ok(problems.some((problem) => /not ready: data-view-state is "no-webgl"/.test(problem)), problems.join('\n'));
});

// The page with its data changed by change.
function withData(change) {
  const flight = readPageData(page);
  change(flight);
  const start = page.indexOf('<script type="application/json" id="flight-data">');
  const end = page.indexOf('</script>', start);
  return page.slice(0, page.indexOf('>', start) + 1) + JSON.stringify(flight) + page.slice(end);
}

// The page with Earth's x (id 1: after the Sun's three numbers) at step 150 changed.
function withEarthAt150(x) {
  return withData((flight) => {
    const frame = flight.frames.find((row) => row[0] === 150);
    frame[4 + 3] = x(frame[4 + 3]);
  });
}

test('data of another format version is refused, naming the version the page reads', () => {
  // The version corvane-sim writes is the page's own: the page as written is ready (above).
  const written = readPageData(page).format;
  assert.ok(Number.isInteger(written), 'the data names its format version');
  const cases = [['the next', written + 1], ['as text', String(written)], ['none', undefined]];
  for (const [name, format] of cases) {
    const file = path.join(work, 'format-' + name.replace(/ /g, '-') + '.html');
    fs.writeFileSync(file, withData((flight) => { flight.format = format; }));
    const dom = dumpDom(file);
    const attributes = rootAttributes(dom);
    assert.equal(attributes['data-view-state'], 'failed', name);
    assert.equal(attributes['data-view-errors'], '1', name);
    assert.equal(shownMessage(dom), 'This page cannot show its flight: the flight data is not in format ' + written + '.', name);
    assert.match(dom, /<div id="view-timeline" class="panel" hidden/, name + ': no timeline');
  }
});

test('a flight the view cannot draw says so and states its range, instead of being ready', () => {
  const cases = [
    ['far', () => 1e200, /its positions reach 1\.000e\+200 m from the origin \(\u2068Earth\u2069, id 1, at step 150\), and the view draws positions up to 1e\+150 m/],
    ['the largest number', () => 1.7e308, /its positions reach 1\.700e\+308 m/],
    ['not finite', () => null, /at step 150 a coordinate of \u2068Earth\u2069 \(id 1\) is not a finite number \(null in the data\)/],
  ];
  for (const [name, x, expected] of cases) {
    const file = path.join(work, 'undrawable-' + name.replace(/ /g, '-') + '.html');
    fs.writeFileSync(file, withEarthAt150(x));
    const dom = dumpDom(file);
    const attributes = rootAttributes(dom);
    assert.equal(attributes['data-view-state'], 'failed', name);
    assert.equal(attributes['data-view-errors'], '1', name);
    const message = shownMessage(dom);
    assert.ok(message !== null, name + ': the message is shown');
    assert.match(message, /^This page cannot draw its flight: /, name);
    assert.match(message, expected, name);
    assert.match(dom, /<div id="view-timeline" class="panel" hidden/, name + ': no timeline');
    assert.ok(checkReport(dom, csv).some((problem) => /not ready: data-view-state is "failed"/.test(problem)), name);
  }
});

test('the data 1 km off at one step is caught, naming the step and the object', () => {
  const changed = withEarthAt150((x) => x + 1000);
  const problems = checkData(readPageData(changed), csv);
  assert.equal(problems.length, 1, problems.join('\n'));
  assert.match(problems[0], /^step 150, "Earth" \(id 1\): position /);
});

test('the view drawing one step 1 km off is caught by what it reports, though the data is right', () => {
  // Step 1 is always sampled: the launch happens there.
  const file = faulty('drawn-off', 'return [frame.values[at], frame.values[at + 1], frame.values[at + 2]];',
    'return [frame.values[at] + (frame.step === 1 && id === 1 ? 1000 : 0), frame.values[at + 1], frame.values[at + 2]];');
  assert.deepEqual(checkData(readPageData(fs.readFileSync(file, 'utf8')), csv), []);
  const problems = checkReport(dumpDom(file), csv);
  assert.ok(problems.some((problem) => /^sampled step 1, "Earth" \(id 1\): drawn at .*, 1\.00e\+3 m from/.test(problem)),
    problems.join('\n'));
});
