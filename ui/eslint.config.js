// The page's script check: ESLint's recommended rules and Vue's recommended rules for components.
import js from '@eslint/js';
import pluginVue from 'eslint-plugin-vue';
import globals from 'globals';

export default [
  js.configs.recommended,
  ...pluginVue.configs['flat/recommended'],
  {
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module', globals: globals.browser },
  },
  // Web workers.
  {
    files: ['src/**/worker.js', 'src/**/*Worker.js'],
    languageOptions: { globals: globals.worker },
  },
  // The tools' settings and the tests that run under Node.
  {
    files: ['*.js', '*.mjs', 'src/*.test.js'],
    languageOptions: { globals: globals.node },
  },
  {
    files: ['*.cjs'],
    languageOptions: { sourceType: 'commonjs', globals: globals.node },
  },
];
