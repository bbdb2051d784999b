// The linter's rules for the view's own code (guard.js, view.js), the browser tests in
// tests/viewer/ and the view's benchmark (bench/view_bench.mjs): ESLint's recommended set, plus a
// few that keep plain browser code plain.
// viewer/lint.sh runs it (scripts/test-all.sh does), from the repository's root.
import js from '@eslint/js';

const browser = Object.fromEntries(
  ['window', 'document', 'history', 'location', 'navigator', 'performance', 'requestAnimationFrame',
    'cancelAnimationFrame', 'console', 'setTimeout', 'clearTimeout', 'URLSearchParams', 'Float64Array',
    'Float32Array', 'Uint8Array'].map((name) => [name, 'readonly']));
const node = Object.fromEntries(
  ['process', 'console', 'Buffer', 'URL', 'setTimeout', 'clearTimeout'].map((name) => [name, 'readonly']));

export default [
  { ignores: ['**/node_modules/', '**/three.bundle.min.js'] },
  js.configs.recommended,
  {
    rules: {
      'no-var': 'error',
      'prefer-const': 'error',
      eqeqeq: 'error',
      'no-implicit-globals': 'error',
      'no-eval': 'error',
      'no-implied-eval': 'error',
      'no-new-func': 'error',
    },
  },
  {
    // The page's scripts: classic scripts, so that the page works opened from disk.
    files: ['viewer/guard.js', 'viewer/view.js'],
    languageOptions: {
      sourceType: 'script',
      ecmaVersion: 2020,
      globals: { ...browser, CorvaneThree: 'readonly' },
    },
    rules: { strict: ['error', 'function'] },
  },
  {
    files: ['viewer/three-entry.js', 'viewer/eslint.config.mjs'],
    languageOptions: { sourceType: 'module' },
  },
  {
    files: ['tests/viewer/*.mjs', 'bench/*.mjs'],
    // Node programs, with functions that run in the page (page.evaluate) too.
    languageOptions: { sourceType: 'module', ecmaVersion: 2022, globals: { ...node, ...browser } },
  },
];
