// @vitest-environment node
// The layering check of `npm run lint` on small trees of its own (tests/ui/layering/<case>/src).
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { cruise } from 'dependency-cruiser';
import extractDepcruiseOptions from 'dependency-cruiser/config-utl/extract-depcruise-options';

const config = fileURLToPath(new URL('../.dependency-cruiser.cjs', import.meta.url));
const fixtures = fileURLToPath(new URL('../../tests/ui/layering/', import.meta.url));

/** The rules broken in the fixture tree `name`, as "rule: from → to". */
async function violationsIn(name) {
  const options = await extractDepcruiseOptions(config);
  const { output } = await cruise(['src'], { ...options, baseDir: `${fixtures}${name}` });
  return output.summary.violations.map(({ rule, from, to }) => `${rule.name}: ${from} → ${to}`);
}

describe('the layering check', () => {
  it.each([
    ['downward', []],
    ['upward', ['not-in-allowed: src/core/base.js → src/view/top.js']],
    ['new-folder', ['not-in-allowed: src/extra/piece.js → src/core/base.js']],
    ['circle', ['no-circular: src/browse/one.js → src/browse/two.js']],
    ['missing', ['not-in-allowed: src/core/base.js → ./gone.js', 'not-to-unresolvable: src/core/base.js → ./gone.js']],
  ])('on a tree with an import %s finds %j', async (name, expected) => {
    expect((await violationsIn(name)).sort()).toEqual(expected);
  });
});
