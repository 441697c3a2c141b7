#!/usr/bin/env python3
"""Compiles every header of the tree on its own and lists those that do not compile.

The builds compile in unity batches over shared precompiled headers, so a header that
leans on what an earlier file of its batch (or the precompiled set) included still builds
there; here each header is the only file of its translation unit.

Each header takes the include paths and definitions of its own target, read from a compile
database with one entry per source (scripts/compile-database): those of the source with the
header's name, else of another source in its folder (a test source for test support), else
of the nearest folder above with sources, else the flags every target shares.

The heavy third-party headers a header reaches through its own includes (Asio, Beast, JSON,
the test framework, GLib, Cairo, libsodium) come precompiled, one precompiled set for each
combination that several headers reach. A set holds exactly what its headers include
anyway, so it hides no include that one of them is missing: a header that forgets one
reaches a smaller combination and is compiled against that. Headers whose combination is
their own, or empty, are compiled without a precompiled header.

Usage: header-alone.py CHECKOUT COMPILE_COMMANDS CACHE_DIR [--jobs N] [--compiler CXX]
                       [HEADER...]
With HEADERs (paths relative to CHECKOUT) only those are compiled. Exits 1 when one fails.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">\n]+)[">]', re.M)
HEAVY_PREFIXES = ('boost/', 'gtest/', 'gmock/', 'gio/', 'glib', 'cairo', 'sodium', 'SDL2/', 'libsecret/')
HEAVY_FILES = ('nlohmann/json.hpp',)
# Flags that decide how a header parses; the rest (warnings, code generation, output) are
# dropped. Warnings are left out on purpose: a header compiled as a main file warns about
# its own unused file-local entities, which no real unit does.
KEPT_PREFIXES = ('-D', '-U', '-I', '-std=', '-isystem', '-iquote', '-include', '-f')
DROPPED_F = ('-fPIC', '-fPIE', '-fpic', '-fpie', '-fvisibility', '-fdiagnostics', '-fcolor', '-fsanitize',
             '-fno-sanitize', '-fprofile', '-fcoverage', '-fno-omit-frame-pointer', '-fdebug')


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument('checkout')
    parser.add_argument('database')
    parser.add_argument('cache')
    parser.add_argument('--jobs', type=int, default=os.cpu_count() or 2)
    parser.add_argument('--compiler', default='clang++-16')
    parser.add_argument('headers', nargs='*')
    return parser.parse_intermixed_args()


def tracked_headers(root):
    out = subprocess.check_output(['git', 'ls-files', '-z', '--', '*.hpp', '*.h'], cwd=root)
    return sorted(p for p in out.decode().split('\0') if p)


def parse_flags(command, root):
    """The flags of one compile command that shape parsing, with paths made absolute."""
    args = shlex.split(command) if isinstance(command, str) else list(command)
    kept = []
    i = 1
    while i < len(args):
        arg = args[i]
        if arg in ('-o', '-c', '-MF', '-MT', '-MQ'):
            i += 2
            continue
        if arg in ('-isystem', '-I', '-D', '-U', '-iquote', '-include'):
            if i + 1 < len(args):
                kept += [arg, args[i + 1]]
            i += 2
            continue
        if arg == '-pthread':
            kept.append(arg)
        elif arg.startswith(KEPT_PREFIXES) and not arg.startswith(DROPPED_F) and not arg.startswith('-fno-sanitize'):
            kept.append(arg)
        i += 1
    return kept


def is_test_support(path):
    base = os.path.basename(path)
    return ('testing' in path.split('/')[:-1] or 'fixture' in base or 'test_support' in base
            or base.startswith(('fake_', 'test_')) or base.endswith('_test.hpp'))


def load_database(root, database):
    """Maps each folder (relative to the checkout) to its sources' flags: {dir: {stem: (is_test, flags)}}."""
    folders = {}
    with open(database) as f:
        entries = json.load(f)
    for entry in entries:
        path = os.path.normpath(os.path.join(entry.get('directory', ''), entry['file']))
        rel = os.path.relpath(path, root)
        if rel.startswith('..') or not rel.endswith(('.cpp', '.cc', '.cxx')):
            continue
        command = entry.get('command') or entry.get('arguments')
        stem = os.path.splitext(os.path.basename(rel))[0]
        test = stem.endswith('_test')
        folders.setdefault(os.path.dirname(rel), {})[stem] = (test, parse_flags(command, root))
    return folders


def shared_flags(folders):
    """The flags every entry has, in the order of the first entry (for headers outside any target)."""
    all_flags = [flags for sources in folders.values() for _, flags in sources.values()]
    if not all_flags:
        return []
    first = all_flags[0]
    pairs = []
    i = 0
    while i < len(first):
        if first[i] in ('-isystem', '-I', '-D', '-U', '-iquote', '-include'):
            pairs.append((first[i], first[i + 1]))
            i += 2
        else:
            pairs.append((first[i],))
            i += 1

    def as_pairs(flags):
        out = set()
        j = 0
        while j < len(flags):
            if flags[j] in ('-isystem', '-I', '-D', '-U', '-iquote', '-include'):
                out.add((flags[j], flags[j + 1]))
                j += 2
            else:
                out.add((flags[j],))
                j += 1
        return out

    common = set(pairs)
    for flags in all_flags:
        common &= as_pairs(flags)
    # Every include path any target uses, so that a header outside the build finds its libraries.
    system = []
    for flags in all_flags:
        for j in range(len(flags) - 1):
            if flags[j] == '-isystem' and flags[j + 1] not in system:
                system.append(flags[j + 1])
    out = [x for pair in pairs if pair in common for x in pair]
    for path in system:
        out += ['-isystem', path]
    if '-pthread' not in out:
        out.append('-pthread')
    return out


def flags_for(header, folders, fallback):
    """The header's target flags and where they came from."""
    folder = os.path.dirname(header)
    stem = os.path.splitext(os.path.basename(header))[0]
    wants_test = is_test_support(header)
    sources = folders.get(folder, {})
    if stem in sources:
        return sources[stem][1], folder + '/' + stem + '.cpp'
    while True:
        sources = folders.get(folder, {})
        if sources:
            ordered = sorted(sources.items(), key=lambda kv: (kv[1][0] != wants_test, kv[0]))
            name, (_, flags) = ordered[0]
            return flags, (folder + '/' if folder else '') + name + '.cpp'
        if not folder:
            return fallback, None
        folder = os.path.dirname(folder)


class IncludeGraph:
    def __init__(self, root):
        self.root = root
        self.direct = {}

    def includes(self, path):
        if path not in self.direct:
            try:
                with open(os.path.join(self.root, path), errors='replace') as f:
                    text = f.read()
            except OSError:
                text = ''
            ours, outside = [], []
            for kind, name in INCLUDE.findall(text):
                found = None
                if kind == '"':
                    for candidate in (name, os.path.normpath(os.path.join(os.path.dirname(path), name))):
                        if os.path.isfile(os.path.join(self.root, candidate)):
                            found = candidate
                            break
                if found:
                    ours.append(found)
                else:
                    outside.append(name)
            self.direct[path] = (ours, outside)
        return self.direct[path]

    def heavy_reached(self, header):
        """The heavy third-party headers that the header's include closure names, sorted."""
        seen, stack, heavy = set(), [header], set()
        while stack:
            path = stack.pop()
            if path in seen:
                continue
            seen.add(path)
            ours, outside = self.includes(path)
            stack += ours
            heavy.update(n for n in outside if n.startswith(HEAVY_PREFIXES) or n in HEAVY_FILES)
        return tuple(sorted(heavy))


def run(command):
    started = time.monotonic()
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout, time.monotonic() - started


def main():
    args = parse_args()
    root = os.path.realpath(args.checkout)
    os.makedirs(args.cache, exist_ok=True)
    folders = load_database(root, args.database)
    fallback = shared_flags(folders)
    graph = IncludeGraph(root)
    headers = args.headers or tracked_headers(root)
    headers = [os.path.relpath(os.path.realpath(os.path.join(root, h)), root) for h in headers]
    missing = [h for h in headers if not os.path.isfile(os.path.join(root, h))]
    headers = [h for h in headers if h not in missing]

    plan = []
    outside = []
    for header in headers:
        flags, source = flags_for(header, folders, fallback)
        if source is None:
            outside.append(header)
        plan.append((header, flags, graph.heavy_reached(header)))

    # One precompiled set per combination of heavy headers that two or more headers reach,
    # made with the flags every target shares (Clang takes further definitions and include
    # paths beside a precompiled header; it refuses other definitions of the ones it holds).
    counts = {}
    for _, _, heavy in plan:
        if heavy:
            counts[heavy] = counts.get(heavy, 0) + 1
    base = [args.compiler, '-x', 'c++-header'] + fallback
    pch_jobs = {}
    for heavy, count in counts.items():
        if count < 2:
            continue
        text = ''.join('#include <%s>\n' % name for name in heavy)
        key = hashlib.sha256((text + '\0' + '\0'.join(base)).encode()).hexdigest()[:16]
        source = os.path.join(args.cache, key + '.hpp')
        pch = os.path.join(args.cache, key + '.pch')
        if not os.path.exists(pch):
            with open(source, 'w') as f:
                f.write(text)
            pch_jobs[heavy] = (pch, base + [source, '-o', pch + '.tmp'])
        else:
            pch_jobs[heavy] = (pch, None)

    started = time.monotonic()
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        made = {heavy: pool.submit(run, command) for heavy, (pch, command) in pch_jobs.items() if command}
        usable = {}
        for heavy, (pch, command) in pch_jobs.items():
            if command is None:
                usable[heavy] = pch
                continue
            code, output, _ = made[heavy].result()
            if code == 0:
                os.replace(pch + '.tmp', pch)
                usable[heavy] = pch
            else:
                # A set that does not build is reported, and its headers compile without it.
                print('header-alone: the precompiled set of %s did not build:\n%s' % (', '.join(heavy), output),
                      file=sys.stderr)

        jobs = []
        for header, flags, heavy in plan:
            command = [args.compiler, '-x', 'c++-header', '-fsyntax-only', '-w', '-ferror-limit=5'] + flags
            if '-pthread' not in flags:
                command.append('-pthread')
            if heavy in usable:
                command += ['-include-pch', usable[heavy]]
            command.append(os.path.join(root, header))
            jobs.append((header, pool.submit(run, command)))
        slowest = []
        for header, future in jobs:
            code, output, seconds = future.result()
            slowest.append((seconds, header))
            if code != 0:
                failures.append((header, output))
    elapsed = time.monotonic() - started

    for header, output in failures:
        print('--- %s' % header)
        print(output.rstrip())
    if missing:
        print('header-alone: not found: %s' % ' '.join(missing), file=sys.stderr)
    with_pch = sum(1 for _, _, heavy in plan if heavy in usable)
    print('header-alone: %d headers compiled alone in %.0f s with %d jobs (%d over %d precompiled sets, %d outside '
          'any target with the shared flags)' % (len(plan), elapsed, args.jobs, with_pch, len(usable), len(outside)))
    if outside:
        print('header-alone: outside any target: %s' % ' '.join(outside))
    if failures:
        print('header-alone: %d headers do not compile on their own:' % len(failures), file=sys.stderr)
        for header, _ in failures:
            print('  %s' % header, file=sys.stderr)
        print('Include (or forward-declare) what each uses.', file=sys.stderr)
        return 1
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
