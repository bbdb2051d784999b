// The page's first script, in <head> before anything else runs: it catches every error of the
// page from here on (a script that fails to parse, a throw at load, one in a later frame, a
// rejected promise), shows it to the person looking, and counts it on <html data-view-errors>,
// so that a test sees it too. view.js reports its own failures through window.corvaneView.report.
(function () {
  'use strict';
  const root = document.documentElement;
  const errors = [];

  function show() {
    const box = document.getElementById('view-errors');
    if (!box) {
      return;  // the body is not parsed yet: shown once it is
    }
    box.hidden = errors.length === 0;
    box.textContent = '';
    const heading = document.createElement('strong');
    heading.textContent = 'The view ran into ' + (errors.length === 1 ? 'an error' : errors.length + ' errors') + ':';
    box.appendChild(heading);
    for (const text of errors.slice(0, 5)) {
      const line = document.createElement('div');
      line.textContent = text;  // as text: a message may quote anything
      box.appendChild(line);
    }
  }

  function report(text) {
    errors.push(String(text).slice(0, 500));
    root.setAttribute('data-view-errors', String(errors.length));
    show();
  }

  window.addEventListener('error', function (event) {
    const where = event.filename ? ' (line ' + event.lineno + ')' : '';
    report((event.message || String(event.error)) + where);
  });
  window.addEventListener('unhandledrejection', function (event) {
    report('unhandled rejection: ' + String(event.reason));
  });
  document.addEventListener('DOMContentLoaded', show);

  window.corvaneView = { errors: errors, report: report };
})();
