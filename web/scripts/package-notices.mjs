// Vite plug-in that writes the licence notices of the npm packages that end up in the page into
// the page itself (the About dialog lists them) and beside it as package-notices.json.
// Only packages whose code or files the bundle carries are listed; equal licence texts are kept once.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

export const NOTICES_PLACEHOLDER = '__KELVORIN_PACKAGE_NOTICES__';
const LICENSE_FILE = /^(licen[cs]e|copying)(\.(md|txt))?$/i;

/** The package folder of a module inside node_modules, or null for the page's own modules. */
export function packageDirOf(moduleId) {
  const id = moduleId.replace(/^\0/, '').split('?')[0].replace(/\\/g, '/');
  const at = id.lastIndexOf('/node_modules/');
  if (at < 0) return null;
  const rest = id.slice(at + '/node_modules/'.length).split('/');
  const depth = rest[0].startsWith('@') ? 2 : 1;
  if (rest.length < depth) return null;
  return id.slice(0, at + '/node_modules/'.length) + rest.slice(0, depth).join('/');
}

const licensesOf = (pkg) => {
  if (typeof pkg.license === 'string') return pkg.license;
  if (pkg.license && typeof pkg.license.type === 'string') return pkg.license.type;
  if (Array.isArray(pkg.licenses)) return pkg.licenses.map((l) => (typeof l === 'string' ? l : l.type)).filter(Boolean);
  return 'UNKNOWN';
};

const repositoryOf = (pkg) => {
  const repo = typeof pkg.repository === 'string' ? pkg.repository : pkg.repository?.url;
  const url = repo || pkg.homepage || '';
  return url.replace(/^git\+/, '').replace(/^git:\/\//, 'https://').replace(/\.git$/, '').replace(/^github:/, 'https://github.com/');
};

const publisherOf = (pkg) => {
  const a = pkg.author;
  if (typeof a === 'string') return a.replace(/\s*[<(].*$/, '').trim();
  return a?.name ?? '';
};

/**
 * Notices of the given package folders: { packages: { "name@version": { licenses, repository,
 * publisher, text } }, texts: [licence texts] }, where `text` indexes `texts` or is -1.
 */
export function collectNotices(dirs) {
  const packages = {};
  const texts = [];
  for (const dir of [...new Set(dirs)].sort()) {
    const file = path.join(dir, 'package.json');
    if (!existsSync(file)) continue;
    const pkg = JSON.parse(readFileSync(file, 'utf8'));
    if (!pkg.name || !pkg.version) continue;
    const licenseFile = readdirSync(dir).find((f) => LICENSE_FILE.test(f));
    let text = -1;
    if (licenseFile) {
      const body = readFileSync(path.join(dir, licenseFile), 'utf8').replace(/\r\n/g, '\n').trim();
      text = texts.indexOf(body);
      if (text < 0) text = texts.push(body) - 1;
    }
    packages[`${pkg.name}@${pkg.version}`] = { licenses: licensesOf(pkg), repository: repositoryOf(pkg), publisher: publisherOf(pkg), text };
  }
  return { packages, texts };
}

/** `extraDirs`: folders of packages the bundle carries without importing them (the inline fonts). */
export function packageNotices(extraDirs = []) {
  return {
    name: 'kelvorin-package-notices',
    generateBundle: {
      order: 'pre',
      handler(_options, bundle) {
        const dirs = [...extraDirs];
        for (const item of Object.values(bundle)) {
          if (item.type !== 'chunk') continue;
          for (const id of Object.keys(item.modules)) {
            const dir = packageDirOf(id);
            if (dir) dirs.push(dir);
          }
        }
        const notices = collectNotices(dirs);
        const literal = JSON.stringify(JSON.stringify(notices));
        const pattern = new RegExp(`(["'\`])${NOTICES_PLACEHOLDER}\\1`, 'g');
        for (const item of Object.values(bundle)) {
          if (item.type === 'chunk') item.code = item.code.replace(pattern, () => literal);
        }
        this.emitFile({ type: 'asset', fileName: 'package-notices.json', source: JSON.stringify(notices, null, 1) });
      },
    },
  };
}
