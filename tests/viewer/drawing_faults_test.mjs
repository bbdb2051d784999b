// Faults of the drawing that drawing_test.mjs must catch, each put into a copy of the demo's
// page and the test run on it (CORVANE_VIEW_PAGE): every marker drawn at the centre object,
// every arrow reversed, every position one kept step late, the tracks drawn as flown where
// they should be drawn against the centre, and Play that does not move at 1x
// (the play time reset on every display frame). Each must fail the named test, with the
// problem it names. drawing_test.mjs on the page as written passes (it runs on its own too).
// Usage: node drawing_faults_test.mjs CORVANE_SIM WORK_FOLDER
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { requireDrivenBrowser } from './driven_browser.mjs';

const [sim, work] = process.argv.slice(2);
requireDrivenBrowser();
const here = path.dirname(fileURLToPath(import.meta.url));
fs.mkdirSync(work, { recursive: true });
const demo = path.join(work, 'demo.html');
const run = spawnSync(sim, ['--quiet', '--html', demo], { encoding: 'utf8' });
assert.equal(run.status, 0, run.stderr);
const page = fs.readFileSync(demo, 'utf8');

// Runs the tests of drawing_test.mjs whose names match on a copy of the page with find
// replaced; what the run printed, and whether it failed.
function runOnFaulty(name, find, replacement, tests) {
  assert.equal(page.split(find).length, 2, 'the page holds ' + JSON.stringify(find) + ' once');
  const file = path.join(work, name + '.html');
  fs.writeFileSync(file, page.replace(find, replacement));
  const result = spawnSync(process.execPath, ['--test-name-pattern=' + tests, path.join(here, 'drawing_test.mjs'), sim,
    path.join(work, name)], { encoding: 'utf8', env: { ...process.env, CORVANE_VIEW_PAGE: file }, timeout: 200000 });
  return { failed: result.status !== 0, output: result.stdout + result.stderr };
}

const cases = [
  {
    fault: 'every marker drawn at the centre object',
    find: 'toScene(position, centre, scratch, 0);\n          attributes.position.array.set',
    replacement: 'toScene(centre, centre, scratch, 0);\n          attributes.position.array.set',
    tests: 'each marker',
    problem: /the marker of Pellum \(id 4\) is drawn at 640,400, the CSV puts it at/,
  },
  {
    fault: 'every arrow reversed',
    find: 'direction.set(axis[0], axis[1], -axis[2]).normalize();',
    replacement: 'direction.set(-axis[0], -axis[1], axis[2]).normalize();',
    tests: 'each marker',
    problem: /the arrow of \w+ \(id \d\) ends at .*, not towards Mars/,
  },
  {
    fault: 'every position one kept step late',
    find: '    const frame = this.frame;\n    const centre = this.centrePosition();\n    const centreId = this.centreId();\n    const focus',
    replacement: '    const frame = Math.max(0, this.frame - 1);\n    const centre = this.centrePosition();\n    const centreId = this.centreId();\n    const focus',
    tests: 'each marker',
    problem: /step 20: the marker of Pellum \(id 4\) is drawn at .*, the CSV puts it at/,
  },
  {
    fault: 'the tracks drawn as flown, not against the centre',
    find: "runs: [{ frameId: id, members:",
    replacement: "runs: [{ frameId: -1, members:",
    tests: 'an orbit round a moving body',
    problem: /centre=1: lit at the orbit's radius right, left, below and above Earth/,
  },
  {
    fault: 'the play time reset on every display frame (Play still at 1x)',
    find: 'this.setFrame(frameAtTime(this.flight, time), time);',
    replacement: 'this.setFrame(frameAtTime(this.flight, time));',
    tests: 'Play runs',
    problem: /\.html at 0\.25\u00d7 \([0-9.]+ s\/s\): the time runs at 0 s\/s/,  // the demo's copy; short.html is whole
  },
];

for (const c of cases) {
  test(c.fault + ' fails "' + c.tests + '"', () => {
    const name = c.fault.replace(/\W+/g, '-');
    const { failed, output } = runOnFaulty(name, c.find, c.replacement, c.tests);
    assert.ok(failed, 'the test passed with the fault in:\n' + output.slice(-3000));
    assert.match(output, c.problem);
  });
}
