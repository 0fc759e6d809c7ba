// Exits 0 when <folder>/node_modules holds exactly the versions that <folder>/package-lock.json
// pins (optional packages that were skipped on this platform aside), 1 otherwise.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

function packagesOf(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8')).packages ?? {};
  } catch {
    return null;
  }
}

const folder = process.argv[2] ?? '.';
const wanted = packagesOf(join(folder, 'package-lock.json'));
const installed = packagesOf(join(folder, 'node_modules', '.package-lock.json'));
if (!wanted || !installed) process.exit(1);

const current = Object.entries(wanted).every(([name, entry]) => {
  if (name === '') return true;
  const have = installed[name];
  if (!have) return entry.optional === true;
  return have.version === entry.version;
}) && Object.keys(installed).every((name) => name in wanted);
process.exit(current ? 0 : 1);
