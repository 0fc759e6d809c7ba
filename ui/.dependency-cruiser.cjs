// The page's layers, lowest first: a module imports only from its own folder and the folders below
// it, and no import goes round in a circle. A dependency that no rule below allows is an error, so
// a file in a folder missing from this list, or importing from above its level, fails the check.
const LAYERS = ['core', 'icons', 'native', 'media', 'info', 'thumbs', 'view', 'browse', 'shell'];

const layerRules = LAYERS.map((layer, level) => ({
  from: { path: `^src/${layer}/` },
  to: { path: `^src/(${LAYERS.slice(0, level + 1).join('|')})/` },
}));

module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      comment: 'Modules that import each other, directly or through others.',
      severity: 'error',
      from: {},
      to: { circular: true },
    },
    {
      name: 'not-to-unresolvable',
      comment: 'An import that leads to no file.',
      severity: 'error',
      from: {},
      to: { couldNotResolve: true },
    },
  ],
  allowed: [
    ...layerRules,
    // The application's root (App.vue, main.js) and the checks of the tools' settings beside it.
    { from: { path: '^src/[^/]+$' }, to: { path: '^(src/|[^/]+$)' } },
    // Packages.
    { from: {}, to: { dependencyTypes: ['npm', 'npm-dev'] } },
    // Tests use the shared fakes and fixtures; those stand below every layer but the bottom ones
    // (the channel they replace, the EXIF reader that describes their files).
    { from: { path: '\\.test\\.js$' }, to: { path: '^\\.\\./tests/(ui|fixtures)/' } },
    { from: { path: '^\\.\\./tests/(ui|fixtures)/' }, to: { path: '^(\\.\\./tests/(ui|fixtures)/|src/(core|native|media)/)' } },
  ],
  allowedSeverity: 'error',
  options: {
    doNotFollow: { path: 'node_modules' },
    moduleSystems: ['es6'],
    tsPreCompilationDeps: false,
    // Packages resolve as Vite resolves them for the page: by their ES module exports.
    enhancedResolveOptions: { exportsFields: ['exports'], conditionNames: ['import', 'browser', 'default'] },
  },
};
