import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { collectNotices, packageDirOf } from '../../scripts/package-notices.mjs';
import { NATIVE_CREDITS, readPackageNotices, splitPackageKey, usedInText } from '../../src/frame/licenses';

describe('package notices', () => {
  it.each([
    ['/w/node_modules/react/index.js', '/w/node_modules/react'],
    ['\0/w/node_modules/@mui/material/Button/Button.js?commonjs-proxy', '/w/node_modules/@mui/material'],
    ['/w/node_modules/a/node_modules/b/lib/x.js', '/w/node_modules/a/node_modules/b'],
    ['/w/src/main.tsx', null],
  ])('%s is in package %s', (id, dir) => {
    expect(packageDirOf(id)).toBe(dir);
  });

  it('lists each package once, keeps equal licence texts once, and reads them back', () => {
    const root = mkdtempSync(path.join(tmpdir(), 'notices-'));
    const pkg = (name: string, extra: object, license?: string) => {
      const dir = path.join(root, 'node_modules', name);
      mkdirSync(dir, { recursive: true });
      writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name, version: '1.0.0', ...extra }));
      if (license) writeFileSync(path.join(dir, 'LICENSE'), license);
      return dir;
    };
    const a = pkg('a', { license: 'MIT', author: 'Ann <a@x>', repository: 'git+https://example.org/a.git' }, 'MIT text\r\n');
    const b = pkg('@s/b', { licenses: [{ type: 'BSD-3-Clause' }, { type: 'MIT' }], author: { name: 'Bo' } }, 'MIT text');
    const c = pkg('c', { license: 'ISC', homepage: 'https://c.example' });
    const notices = collectNotices([a, b, a, c]);
    expect(notices.texts).toEqual(['MIT text']);
    expect(notices.packages).toEqual({
      '@s/b@1.0.0': { licenses: ['BSD-3-Clause', 'MIT'], repository: '', publisher: 'Bo', text: 0 },
      'a@1.0.0': { licenses: 'MIT', repository: 'https://example.org/a', publisher: 'Ann', text: 0 },
      'c@1.0.0': { licenses: 'ISC', repository: 'https://c.example', publisher: '', text: -1 },
    });
    const read = readPackageNotices(JSON.stringify(notices));
    expect(read.map((p) => [p.key, p.licenseText])).toEqual([['@s/b@1.0.0', 'MIT text'], ['a@1.0.0', 'MIT text'], ['c@1.0.0', '']]);
    expect(readPackageNotices('__KELVORIN_PACKAGE_NOTICES__')).toEqual([]);
  });

  it('splits keys at the last "@" after the first character; names the platforms', () => {
    expect(splitPackageKey('@mui/material@9.6.0')).toEqual({ name: '@mui/material', version: '9.6.0' });
    expect(splitPackageKey('react@19.3.1')).toEqual({ name: 'react', version: '19.3.1' });
    expect(usedInText({ linux: ['app', 'vst3'], other: ['x'] })).toBe('Linux: Standalone, VST3 / other: x');
  });

  it('native credits: only what this build links, each with a licence text', () => {
    expect(NATIVE_CREDITS.map((c) => c.name)).toEqual([
      'Kelvorin OPZ engine',
      'JSON for Modern C++ (nlohmann-json)',
      'RtMidi',
      'RtAudio',
      'stb (stb_image_write)',
      'WebKitGTK',
      'GTK',
      'JACK Audio Connection Kit (libjack)',
      'ALSA library (libasound)',
    ]);
    for (const c of NATIVE_CREDITS) expect([c.name, c.licenseText.length > 100 && Object.keys(c.platforms)]).toEqual([c.name, ['linux']]);
    expect(NATIVE_CREDITS.find((c) => c.name === 'GTK')?.licenseText).toMatch(/GNU LESSER GENERAL PUBLIC LICENSE\s+Version 2\.1/);
  });
});
