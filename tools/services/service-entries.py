#!/usr/bin/env python3
"""Writes the list of every service-table entry for the keeping test.

A service table is a struct of std::function members in a header of a layer's
`services/` folder; its one instance is a `gName` global or a `TheName()` accessor.
The output is a C++ source defining AllServiceEntries(): per entry its header, table,
name and a check whether the live entry still holds the least default of the table's
declaration (ServiceEntries.h, HoldsLeastDefault).

usage: service-entries.py <source root> <output .cpp>
"""
import os
import re
import sys

root, output = sys.argv[1], sys.argv[2]
skip = ('/tests', '/build', '/.git')

headers = []
for dirpath, dirs, files in os.walk(root):
    rel = os.path.relpath(dirpath, root)
    if any(('/' + rel).startswith(s) for s in skip) or rel.startswith(('tests', 'build', '.git')):
        dirs[:] = []
        continue
    for f in sorted(files):
        if f.endswith('.h'):
            headers.append(os.path.relpath(os.path.join(dirpath, f), root))
headers.sort()
texts = {h: open(os.path.join(root, h), errors='replace').read() for h in headers}

member = re.compile(r'std::function<[^;{]*?>\s+(\w+)\s*(=|;|\{)')
tables = []  # (header, struct, [names])
for h in headers:
    if os.path.basename(os.path.dirname(h)) != 'services':
        continue
    text = texts[h]
    for m in re.finditer(r'^struct\s+(\w+)\s*\{', text, re.M):
        start = m.end()
        depth, i = 1, start
        while i < len(text) and depth:
            depth += {'{': 1, '}': -1}.get(text[i], 0)
            i += 1
        body = text[start:i - 1]
        names = []
        for e in member.finditer(body):
            prefix = body[:e.start()]
            if prefix.count('{') - prefix.count('}') == 0:
                names.append(e.group(1))
        if names:
            tables.append((h, m.group(1), names))


def instance(struct, first):
    """The expression naming the table's instance and the header declaring it."""
    for h in [first] + headers:
        t = texts[h]
        g = re.search(r'\binline\s+' + struct + r'\s+(g\w+)\s*;', t)
        if g:
            return g.group(1), h
        a = re.search(r'\b' + struct + r'\s*&\s*(The\w+)\s*\(\s*\)', t)
        if a:
            return a.group(1) + '()', h
    return None, None


out = ['// Written by tools/services/service-entries.py from the services/ headers.',
       '#include "tests/net/ServiceEntries.h"', '']
includes = set()
rows = []
for h, struct, names in tables:
    expr, decl = instance(struct, h)
    includes.add(h)
    if decl:
        includes.add(decl)
    for n in names:
        check = ('[] { return HoldsLeastDefault(%s.%s, LeastTable<%s>().%s); }' % (expr, n, struct, n)
                 if expr else 'nullptr')
        rows.append('        { "%s", "%s", "%s", %s },' % (h, struct, n, check))
out[2:2] = ['#include "%s"' % i for i in sorted(includes)]
out += ['', 'const std::vector<ServiceEntry>& AllServiceEntries()', '{',
        '    static const std::vector<ServiceEntry> entries = {'] + rows + ['    };', '    return entries;', '}', '']
text = '\n'.join(out)
if not os.path.exists(output) or open(output).read() != text:
    with open(output, 'w') as f:
        f.write(text)
