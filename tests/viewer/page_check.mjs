// Checks a page corvane-sim --html wrote against the CSV of the same run, in two parts:
//  - the flight's data in the page: every kept step holds every object of the CSV's rows of
//    that step, by id, name and class, at the same global position and +z axis, bit for bit,
//    with the same focus; and the steps that must be kept (first, last, every event's) are;
//  - the page in headless Chromium (--dump-dom): it says it is ready, reports no error, its
//    canvas is not blank, no markup came out of a name, and what it reports having drawn (the
//    objects, their positions at sampled steps) is what the CSV holds.
// As a program:
//   node page_check.mjs --html FILE --csv FILE [--thinned yes|no] [--budget MB] [--browser-flag F]...
//   node page_check.mjs --sim CORVANE_SIM --work DIR [--thinned ...] -- [corvane-sim arguments]
// The second form runs corvane-sim once with --html and --csv added, then checks. Chromium is
// the one CORVANE_CHROMIUM names, or chromium on PATH. Prints each check and ends with
// "N passed, N failed"; exits 1 if one failed, 77 (skipped) where Chromium is missing outside CI.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const SKIPPED = 77;

// ---- Finding and running Chromium ----

export function findChromium() {
  if (process.env.CORVANE_CHROMIUM) {
    return process.env.CORVANE_CHROMIUM;
  }
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

// Exits: skipped where no Chromium is found, except in CI, where a missing tool is a failure.
export function requireChromium() {
  const chromium = findChromium();
  if (!chromium) {
    const inCi = process.env.CI === 'true';
    console.error((inCi ? 'error' : 'note') + ': no chromium found (on PATH, or named by CORVANE_CHROMIUM): ' +
      'Debian package chromium (scripts/packages.sh list test)' + (inCi ? '' : '; skipping'));
    process.exit(inCi ? 1 : SKIPPED);
  }
  return chromium;
}

// The flags every headless run gets: no first-run work and no connections of the browser's
// own (this machine has no network); WebGL from the software renderer, asked for explicitly so
// that a later Chromium does not quietly drop it. The sandbox stays on except as root, where
// Chromium cannot start with it.
export function chromiumFlags(profile) {
  const flags = ['--headless', '--enable-unsafe-swiftshader', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic', '--user-data-dir=' + profile];
  if (process.getuid?.() === 0) {
    flags.push('--no-sandbox');
  }
  return flags;
}

// The DOM of the page after its scripts ran (the first frame is drawn at load), asked to count
// its lit pixels (?lit-pixels).
export function dumpDom(htmlFile, extraFlags = []) {
  const chromium = requireChromium();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-chromium-'));
  try {
    const result = spawnSync(chromium, [...chromiumFlags(profile), '--window-size=1280,800', '--virtual-time-budget=3000',
      ...extraFlags, '--dump-dom', 'file://' + path.resolve(htmlFile) + '?lit-pixels'], { encoding: 'utf8', maxBuffer: 1 << 28, timeout: 120000 });
    if (result.status !== 0 || !result.stdout) {
      throw new Error('chromium --dump-dom failed (status ' + result.status + '): ' + (result.stderr || '').slice(-2000));
    }
    return result.stdout;
  } finally {
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// ---- Reading the page and the CSV ----

// The flight's data as the page holds it.
export function readPageData(html) {
  const start = html.indexOf('<script type="application/json" id="flight-data">');
  const end = html.indexOf('</script>', start);
  if (start < 0 || end < 0) {
    throw new Error('the page holds no flight data');
  }
  return JSON.parse(html.slice(html.indexOf('>', start) + 1, end));
}

// A name's bytes as the page shows them: valid UTF-8 as it is, any other byte as the text \xNN.
export function nameFromBytes(bytes) {
  let text = '';
  for (let at = 0; at < bytes.length;) {
    const lead = bytes[at];
    let length = 0;
    let code = 0;
    let least = 0;
    if (lead < 0x80) {
      length = 1; code = lead;
    } else if ((lead & 0xe0) === 0xc0) {
      length = 2; code = lead & 0x1f; least = 0x80;
    } else if ((lead & 0xf0) === 0xe0) {
      length = 3; code = lead & 0x0f; least = 0x800;
    } else if ((lead & 0xf8) === 0xf0) {
      length = 4; code = lead & 0x07; least = 0x10000;
    }
    let valid = length > 0 && at + length <= bytes.length;
    for (let i = 1; valid && i < length; ++i) {
      valid = (bytes[at + i] & 0xc0) === 0x80;
      code = code * 64 + (bytes[at + i] & 0x3f);
    }
    valid = valid && code >= least && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    if (!valid) {
      text += '\\x' + lead.toString(16).toUpperCase().padStart(2, '0');
      at += 1;
    } else {
      text += String.fromCodePoint(code);
      at += length;
    }
  }
  return text;
}

// The CSV's rows by step: [{id, name, class, position, axis, focus}], fields split as CSV
// quotes them (a quoted name may hold commas, quotes and line ends).
export function readCsv(file) {
  const bytes = fs.readFileSync(file);
  const records = [];
  let fields = [];
  let field = [];
  let quoted = false;
  for (let at = 0; at < bytes.length; ++at) {
    const c = bytes[at];
    if (quoted) {
      if (c === 0x22 && bytes[at + 1] === 0x22) {
        field.push(0x22);
        ++at;
      } else if (c === 0x22) {
        quoted = false;
      } else {
        field.push(c);
      }
    } else if (c === 0x22) {
      quoted = true;
    } else if (c === 0x2c) {
      fields.push(Buffer.from(field));
      field = [];
    } else if (c === 0x0a) {
      fields.push(Buffer.from(field));
      records.push(fields);
      fields = [];
      field = [];
    } else {
      field.push(c);
    }
  }
  const header = records.shift().map(String);
  const column = (name) => header.indexOf(name);
  const steps = new Map();
  for (const record of records) {
    const number = (name) => Number(String(record[column(name)]));
    const row = {
      step: number('step'),
      time: number('time'),
      id: number('id'),
      name: nameFromBytes(record[column('name')]),
      class: nameFromBytes(record[column('class')]),
      position: [number('x'), number('y'), number('z')],
      axis: [number('m13'), number('m23'), number('m33')],
      focus: number('focus') === 1,
    };
    if (!steps.has(row.step)) {
      steps.set(row.step, []);
    }
    steps.get(row.step).push(row);
  }
  return steps;
}

// ---- Checks: each returns a list of problems, empty when it holds ----

// Every frame of the page's data against the CSV's rows of that step, bit for bit. The CSV has
// no row for the state before the first step: frame 0 is checked for its objects only.
export function checkData(flight, csv) {
  const problems = [];
  const lastStep = csv.size > 0 ? Math.max(...csv.keys()) : 0;  // a run of no steps has no rows
  const steps = flight.frames.map((frame) => frame[0]);
  if (steps[0] !== 0 || steps[steps.length - 1] !== lastStep) {
    problems.push('the kept steps run from ' + steps[0] + ' to ' + steps[steps.length - 1] + ', not 0 to ' + lastStep);
  }
  for (const event of flight.events) {
    if (!steps.includes(event.step)) {
      problems.push('step ' + event.step + ' of a ' + event.kind + ' event is not kept');
    }
  }
  if (!flight.thinned && steps.length !== lastStep + 1) {
    problems.push('not thinned, yet ' + steps.length + ' of ' + (lastStep + 1) + ' steps kept');
  }
  const vessel = flight.objects.map((object) => object.class !== 'body');
  for (const frame of flight.frames) {
    const [step, time, focus, count] = frame;
    const rows = csv.get(step);
    if (step === 0) {
      continue;
    }
    if (!rows) {
      problems.push('step ' + step + ' is in the page but not in the CSV');
      continue;
    }
    if (rows.length !== count) {
      problems.push('step ' + step + ': ' + count + ' objects in the page, ' + rows.length + ' in the CSV');
      continue;
    }
    let at = 4;
    for (const row of rows) {
      const object = flight.objects[row.id];
      const where = 'step ' + step + ', ' + JSON.stringify(row.name) + ' (id ' + row.id + ')';
      if (!object || object.name !== row.name || object.class !== row.class) {
        problems.push(where + ': the page names it ' + JSON.stringify(object && object.name) + ' of class ' +
          JSON.stringify(object && object.class));
      }
      const position = frame.slice(at, at + 3);
      at += 3;
      if (position.some((value, i) => value !== row.position[i])) {
        problems.push(where + ': position ' + position.join(' ') + ' in the page, ' + row.position.join(' ') + ' in the CSV');
      }
      if (vessel[row.id]) {
        const axis = frame.slice(at, at + 3);
        at += 3;
        if (axis.some((value, i) => value !== row.axis[i])) {
          problems.push(where + ': +z axis ' + axis.join(' ') + ' in the page, ' + row.axis.join(' ') + ' in the CSV');
        }
      }
      if (row.focus !== (focus === row.id)) {
        problems.push(where + ': the focus differs');
      }
    }
    if (time !== rows[0].time) {
      problems.push('step ' + step + ': time ' + time + ' in the page, ' + rows[0].time + ' in the CSV');
    }
  }
  return problems;
}

// The attributes of the page's <html> element in a dumped DOM.
export function rootAttributes(dom) {
  const tag = /<html\b[^>]*>/.exec(dom);
  const attributes = {};
  for (const [, name, value] of (tag ? tag[0] : '').matchAll(/([a-z-]+)="([^"]*)"/g)) {
    attributes[name] = value;
  }
  return attributes;
}

// The JSON text of a <pre id=...> of the dumped DOM (the page writes <, > and & as JSON escapes).
export function reportOf(dom, id) {
  const match = new RegExp('<pre id="' + id + '"[^>]*>([^<]*)</pre>').exec(dom);
  return match && match[1] ? JSON.parse(match[1]) : null;
}

// Positions as the view holds them may differ from the data by the rounding of taking the
// centre off and adding it back: a few units in the last place of the larger of the two.
const RELATIVE_TOLERANCE = 1e-12;

export function checkReport(dom, csv, { minimumLitPixels = 100 } = {}) {
  const problems = [];
  const attributes = rootAttributes(dom);
  if (attributes['data-view-state'] !== 'ready') {
    problems.push('the page is not ready: data-view-state is ' + JSON.stringify(attributes['data-view-state']));
  }
  if (attributes['data-view-errors'] !== '0') {
    problems.push('the page reports ' + attributes['data-view-errors'] + ' errors: ' +
      ((/<div id="view-errors"[^>]*>([\s\S]*?)<\/div>\s*<pre/.exec(dom) || [])[1] || '').replace(/<[^>]*>/g, ' '));
  }
  const lit = Number(attributes['data-view-lit-pixels']);
  if (!(lit >= minimumLitPixels)) {
    problems.push('the canvas is blank or nearly: ' + attributes['data-view-lit-pixels'] + ' lit pixels');
  }
  const markup = /<(img|svg|iframe|object|embed|image)\b/i.exec(dom);
  if (markup) {
    problems.push('the page holds a ' + markup[1] + ' element, which can only have come from a name');
  }
  const summary = reportOf(dom, 'view-summary');
  if (!summary) {
    problems.push('the page reports no summary of what it drew');
    return problems;
  }
  if (csv.size === 0) {
    return problems;  // a run of no steps: the CSV has no rows to hold the drawing against
  }
  const lastStep = Math.max(...csv.keys());
  const lastRows = csv.get(lastStep);
  if (summary.objects.length !== lastRows.length) {
    problems.push('the page drew ' + summary.objects.length + ' objects, the CSV has ' + lastRows.length);
  }
  for (const row of lastRows) {
    const drawn = summary.objects[row.id];
    if (!drawn || drawn.name !== row.name || drawn.class !== row.class) {
      problems.push('object ' + row.id + ' is ' + JSON.stringify(row.name) + ' in the CSV, ' +
        JSON.stringify(drawn && drawn.name) + ' in the page');
    }
  }
  // Every object labelled, shown or hidden where it would overlap another label or a panel; in
  // a crowded flight the bodies and scenario vessels up to the limit, and the focus and the centre.
  const bodies = lastRows.filter((row) => row.class === 'body').length;
  const labels = summary.drawn.labels + summary.drawn.labelsHidden;
  const labelsExpected = lastRows.length <= summary.drawn.labelLimit ? labels === lastRows.length :
    labels >= Math.min(bodies, summary.drawn.labelLimit) && labels <= summary.drawn.labelLimit + 2;
  if (summary.drawn.markers !== lastRows.length || !labelsExpected || !(summary.drawn.labels >= 1)) {
    problems.push('at the last step the page drew ' + summary.drawn.markers + ' markers and ' + summary.drawn.labels +
      ' labels (' + summary.drawn.labelsHidden + ' hidden) for ' + lastRows.length + ' objects');
  }
  let compared = 0;
  for (const sample of summary.samples) {
    const rows = csv.get(sample.step);
    if (sample.step === 0) {
      continue;
    }
    if (!rows || rows.length !== sample.objects.length) {
      problems.push('sampled step ' + sample.step + ': ' + sample.objects.length + ' objects drawn, ' +
        (rows ? rows.length : 0) + ' in the CSV');
      continue;
    }
    for (const object of sample.objects) {
      const row = rows[object.id];
      const scale = Math.max(...row.position.map(Math.abs), ...object.position.map(Math.abs));
      const off = Math.max(...object.position.map((value, i) => Math.abs(value - row.position[i])));
      if (!(off <= scale * RELATIVE_TOLERANCE)) {
        problems.push('sampled step ' + sample.step + ', ' + JSON.stringify(row.name) + ' (id ' + row.id + '): drawn at ' +
          object.position.join(' ') + ', ' + off.toPrecision(3) + ' m from the CSV\'s ' + row.position.join(' '));
      }
      ++compared;
    }
  }
  if (compared === 0) {
    problems.push('the page reports no sampled positions');
  }
  return problems;
}

// ---- The program ----

function parseArguments(argv) {
  const options = { browserFlags: [], simArguments: [] };
  for (let i = 0; i < argv.length; ++i) {
    const argument = argv[i];
    if (argument === '--') {
      options.simArguments = argv.slice(i + 1);
      break;
    }
    const value = argv[++i];
    if (argument === '--browser-flag') {
      options.browserFlags.push(value);
    } else if (['--html', '--csv', '--sim', '--work', '--thinned', '--budget'].includes(argument)) {
      options[argument.slice(2)] = value;
    } else {
      throw new Error('unknown argument ' + argument);
    }
  }
  return options;
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  requireChromium();
  if (options.sim) {
    fs.mkdirSync(options.work, { recursive: true });
    options.html = path.join(options.work, 'flight.html');
    options.csv = path.join(options.work, 'flight.csv');
    const run = spawnSync(options.sim, [...options.simArguments, '--quiet', '--html', options.html, '--csv', options.csv],
      { encoding: 'utf8', timeout: 300000 });
    if (run.status !== 0) {
      console.error('corvane-sim failed (status ' + run.status + '): ' + run.stderr);
      process.exit(1);
    }
  }
  const html = fs.readFileSync(options.html, 'utf8');
  const csv = readCsv(options.csv);
  const flight = readPageData(html);
  const results = [];
  const check = (name, problems) => {
    results.push(problems.length === 0);
    console.log((problems.length === 0 ? 'ok: ' : 'FAILED: ') + name);
    for (const problem of problems.slice(0, 20)) {
      console.log('  ' + problem);
    }
    if (problems.length > 20) {
      console.log('  and ' + (problems.length - 20) + ' more');
    }
  };
  check('the page\'s data of ' + flight.frames.length + ' steps and ' + flight.objects.length +
    ' objects is the CSV\'s', checkData(flight, csv));
  if (options.thinned) {
    const expected = options.thinned === 'yes';
    check('the flight is ' + (expected ? '' : 'not ') + 'thinned', flight.thinned === expected ? [] :
      ['the page says thinned: ' + flight.thinned]);
  }
  if (options.budget) {
    const size = fs.statSync(options.html).size;
    const budget = Number(options.budget) * 1e6;
    check('the file (' + size + ' bytes) keeps to the budget of ' + budget + ' bytes',
      size <= budget ? [] : ['the file is ' + size + ' bytes']);
  }
  const dom = dumpDom(options.html, options.browserFlags);
  check('the page in Chromium is ready, without errors, drawn, and reports what the CSV holds', checkReport(dom, csv));
  if (flight.thinned) {
    check('the page says it is thinned', /<div id="view-thinned">Thinned/.test(dom) ? [] :
      ['no visible notice of thinning']);
  }
  const failed = results.filter((passed) => !passed).length;
  console.log(results.length - failed + ' passed, ' + failed + ' failed');
  process.exit(failed === 0 ? 0 : 1);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main();
}
