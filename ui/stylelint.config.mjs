// Checks of the components' styles (npm run lint). In a scoped style Vue keeps only what
// :global(...) holds and drops the rest of the selector: ":global(.a:hover) .b" styles .a, not .b.
// So a :global() must stand alone as a whole selector; anything before or after it is an error.
export const GLOBAL_WITH_MORE = /.:global\(|:global\((?:[^()]|\([^()]*\))*\)\s*\S/;

export default {
  customSyntax: 'postcss-html',
  rules: {
    'selector-disallowed-list': [
      [GLOBAL_WITH_MORE],
      {
        splitList: true,
        message: (selector) =>
          `"${selector}": a scoped style keeps only the :global() part of a selector; write the whole selector without :global()`,
      },
    ],
  },
};
