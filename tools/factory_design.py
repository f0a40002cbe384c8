#!/usr/bin/env python3
"""Writes the factory library's sources (presets/factory/*.json) from the
design files in tools/factory/: one file per folder, one record per sound
(see tools/factory/README.md for the designer's loop).

  python3 tools/factory_design.py               every folder and the Performances
  python3 tools/factory_design.py woodwinds ... only the folders named (file names
                                                without .py); "performances" for them

Each voice's level is its record's patch volume plus the trim the measuring
tool wrote to tools/factory/levels/<folder>.json, on Patch Volume's 0.5 dB
grid.
"""
import importlib.machinery
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DESIGN = os.path.join(HERE, 'factory')
OUT = os.path.join(HERE, '..', 'presets', 'factory')
sys.path.insert(0, DESIGN)

import common  # noqa: E402

# The voice folders' design files, in the table's order of sources.
FOLDERS = ['bass', 'bowed_string', 'brass_and_poly', 'kelvorin_sound_team', 'keyboard', 'lead', 'mallet_and_bell',
           'pad_and_strings', 'plucked_string', 'se_and_percussions', 'woodwinds']


def load(stem):
    # Each folder's design file runs as a module of its own name.
    path = os.path.join(DESIGN, stem + '.py')
    loader = importlib.machinery.SourceFileLoader('factory_' + stem, path)
    module = type(sys)(loader.name)
    module.__file__ = path
    loader.exec_module(module)
    return module


def slug(folder):
    """The folder's part of the source file names ("Brass & Poly": brass-and-poly)."""
    return folder.replace(' & ', '-and-').replace(' ', '-').lstrip('- ').lower()


def levels(name):
    path = os.path.join(DESIGN, 'levels', name + '.json')
    if not os.path.exists(path):
        return {}
    with open(path, encoding='utf-8') as f:
        return json.load(f)


def write(path, document):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(json.dumps(document, indent=2, ensure_ascii=False) + '\n')


def source_marks(module):
    marks = {'loudnessLufs': module.TARGET_LUFS}
    if getattr(module, 'REDESIGNED', False):
        marks['redesigned'] = True
    return marks


def write_folder(stem):
    module = load(stem)
    trims = levels(slug(module.FOLDER))
    names = [r['name'] for r in module.VOICES]
    unknown = sorted(set(trims) - set(names))
    if unknown:
        sys.exit('%s: trims of voices it does not have: %s' % (stem, ', '.join(unknown)))
    write(os.path.join(OUT, 'voices-%s.json' % slug(module.FOLDER)),
          {'kind': 'voices', 'folder': module.FOLDER, 'sound': source_marks(module),
           'voices': [common.voice_entry(r, trims.get(r['name'], 0.0)) for r in module.VOICES]})


def write_performances():
    module = load('performances')
    trims = levels('performances')
    targets = {load(stem).FOLDER: load(stem).TARGET_LUFS for stem in FOLDERS}
    for folder, records in module.PERFORMANCES.items():
        marks = {'loudnessLufs': targets[folder]}
        if module.REDESIGNED:
            marks['redesigned'] = True
        write(os.path.join(OUT, 'performances-%s.json' % slug(folder)),
              {'kind': 'performances', 'folder': folder, 'sound': marks,
               'performances': [common.performance_entry(r, trims.get(folder + '/' + r['name'], 0.0))
                                for r in records]})


def main():
    wanted = sys.argv[1:] or FOLDERS + ['performances']
    for stem in wanted:
        if stem == 'performances':
            write_performances()
        elif stem in FOLDERS:
            write_folder(stem)
        else:
            sys.exit('no design file tools/factory/%s.py' % stem)


if __name__ == '__main__':
    main()
