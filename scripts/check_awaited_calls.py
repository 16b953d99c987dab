#!/usr/bin/env python3
"""Lists every co_await whose call builds an object of class type in its arguments.

Such an object (a braced {...}, a lambda turned into a std::function, an explicit T(...), a
braced default argument) is a temporary of the co_await expression, which g++ before 13
destroys twice. QStringLiteral's strings are let through: their data is static, so nothing is
released twice. The tree's rule is named values only (app/support/ui_kit/include/quorvanem/ui_kit/notification_dialogs.h).

Usage, from the project's root after configuring a clang preset (default build/dev):
    scripts/check_awaited_calls.py [BUILD_DIR [SOURCE...]]
(with sources, only the compiles that read them)
Prints file:line of each offending co_await and exits 1 when there is any.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

QUERY = """set output diag
set bind-root false
set traversal AsIs
let made expr(anyOf(initListExpr(), lambdaExpr(), cxxTemporaryObjectExpr(), cxxFunctionalCastExpr(hasType(cxxRecordDecl()), unless(isExpandedFromMacro("QStringLiteral"))), cxxDefaultArgExpr(hasDescendant(initListExpr()))))
let args anyOf(made, hasDescendant(made))
match coawaitExpr(hasDescendant(expr(anyOf(callExpr(hasAnyArgument(args)), cxxConstructExpr(hasAnyArgument(args)))))).bind("await")
"""

HIT = re.compile(r'^(/[^:]+):(\d+):\d+: note: "await" binds here')


def sources_of(path):
    """The sources a compile reads: a unity batch's members, or the file itself."""
    if '/Unity/' not in path:
        return [path]
    with open(path, errors='replace') as f:
        return re.findall(r'#include "([^"]+)"', f.read())


def awaits(path):
    try:
        with open(path, errors='replace') as f:
            return 'co_await' in f.read()
    except OSError:
        return False


def query_args(entry):
    args = shlex.split(entry['command'])[1:]
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg == '-o':
            skip = True
        elif arg not in ('-c', entry['file'], '-Werror'):
            kept.append(arg)
    return kept


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build/dev'
    only = {os.path.abspath(p) for p in sys.argv[2:]}
    root = os.path.abspath('.')
    with open(os.path.join(build, 'compile_commands.json')) as f:
        entries = json.load(f)
    jobs = [e for e in entries
            if e['file'].endswith(('.cpp', '.cxx')) and any(map(awaits, sources_of(e['file'])))
            and (not only or only & set(map(os.path.abspath, sources_of(e['file']))))]
    with tempfile.NamedTemporaryFile('w', suffix='.query', delete=False) as q:
        q.write(QUERY)

    def run(entry):
        done = subprocess.run(['clang-query', '-f', q.name, entry['file'], '--'] + query_args(entry),
                              cwd=entry['directory'], capture_output=True, text=True)
        return entry['file'], done.stdout, done.stderr

    hits, failed = set(), []
    with ThreadPoolExecutor(os.cpu_count()) as pool:
        for path, out, err in pool.map(run, jobs):
            if ' error: ' in err or ' error: ' in out:
                failed.append(path)
            for line in out.splitlines():
                m = HIT.match(line)
                if m and m.group(1).startswith(root + '/') and '/build/' not in m.group(1):
                    hits.add((os.path.relpath(m.group(1), root), int(m.group(2))))
    os.unlink(q.name)
    for path, line in sorted(hits):
        print(f'{path}:{line}')
    for path in failed:
        print(f'could not parse {path}', file=sys.stderr)
    print(f'{len(jobs)} compiles read, {len(hits)} awaited calls build objects in their arguments',
          file=sys.stderr)
    return 1 if hits or failed else 0


if __name__ == '__main__':
    sys.exit(main())
