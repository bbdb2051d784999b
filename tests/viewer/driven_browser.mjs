// Headless Chromium driven by playwright-core (viewer/node_modules, npm ci in viewer/), as the
// browser tests that drive the view share it: the check that both are there, the launch, the
// view's page opened from disk with what goes wrong on it noted, the view's own state report,
// and a frame's wait.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { SKIPPED, requireChromium } from './page_check.mjs';

const playwrightEntry = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'viewer', 'node_modules',
  'playwright-core', 'index.mjs');

// Chromium's path. Where Chromium or playwright-core is missing, exits 77, skipped, except in CI
// (CI=true), where that fails the test.
export function requireDrivenBrowser() {
  const chromiumPath = requireChromium();
  if (!fs.existsSync(playwrightEntry)) {
    const inCi = process.env.CI === 'true';
    console.error((inCi ? 'error' : 'note') + ': playwright-core is not installed: run npm ci in viewer/' +
      (inCi ? '' : '; skipping'));
    process.exit(inCi ? 1 : SKIPPED);
  }
  return chromiumPath;
}

export async function launchBrowser() {
  const executablePath = requireDrivenBrowser();
  const { chromium } = await import(pathToFileURL(playwrightEntry).href);
  // playwright passes --no-sandbox itself; the page gets WebGL from the software renderer.
  return chromium.launch({ executablePath: executablePath, args: ['--enable-unsafe-swiftshader'] });
}

// Opens a page of the view from disk and holds that it is ready; what goes wrong on it (console
// errors, page errors, dialogs, requests beyond the file) goes into seen.
export async function openView(browser, file, hash, seen, viewport = { width: 1280, height: 800 }) {
  const page = await browser.newPage({ viewport });
  page.on('console', (message) => {
    if (message.type() === 'error') {
      seen.push('console error: ' + message.text());
    }
  });
  page.on('pageerror', (error) => seen.push('page error: ' + error.message));
  page.on('dialog', (dialog) => {
    seen.push('dialog: ' + dialog.message());
    dialog.dismiss();
  });
  page.on('request', (request) => {
    if (!request.url().startsWith('file:') && !request.url().startsWith('data:') && !request.url().startsWith('blob:')) {
      seen.push('request: ' + request.url());
    }
  });
  await page.goto(pathToFileURL(file).href + hash);
  await page.waitForFunction(() => document.documentElement.dataset.viewState !== 'loading');
  assert.equal(await page.getAttribute('html', 'data-view-state'), 'ready');
  return page;
}

// The view's own report of what it shows (#view-state).
export async function state(page) {
  return JSON.parse(await page.textContent('#view-state'));
}

// A frame's time for the view to draw what it was told.
export async function settle(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}
