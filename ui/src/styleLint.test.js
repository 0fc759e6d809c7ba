// @vitest-environment node
import { describe, expect, it } from 'vitest';
import stylelint from 'stylelint';
import config from '../stylelint.config.mjs';

const lint = async (selector) => {
  const code = `<template><div /></template>\n<style scoped>\n${selector} {\n  opacity: 1;\n}\n</style>\n`;
  const { results } = await stylelint.lint({ code, codeFilename: 'Component.vue', config });
  return results[0].warnings.map((warning) => warning.rule);
};

describe('the style check of scoped selectors', () => {
  it.each([
    [':global(.viewer-container:hover) .toolbar', ['selector-disallowed-list']],
    [':global(.a) > .b', ['selector-disallowed-list']],
    [':global(.a:not(.b)) .c', ['selector-disallowed-list']],
    ['.a :global(.b)', ['selector-disallowed-list']],
    ['.x, :global(.a) .b', ['selector-disallowed-list']],
    [':global(.a)', []],
    [':global(.a:not(.b))', []],
    ['.viewer-container:hover .toolbar', []],
    ['.x, :global(.a)', []],
  ])('%s', async (selector, rules) => {
    expect(await lint(selector)).toEqual(rules);
  });
});
