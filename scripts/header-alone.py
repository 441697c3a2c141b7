#!/usr/bin/env python3
"""Compiles every header of the tree on its own and lists those that do not compile.

The builds compile in unity batches over shared precompiled headers, so a header that
leans on what an earlier file of its batch (or the precompiled set) included still builds
there; here each header is the only file of its translation unit.

Each header takes the include paths and definitions of its own target, read from a compile
database with one entry per source (scripts/compile-database): those of the source with the
header's name, else of a source that includes it (see flags_for), else of the nearest
folder above with sources, else the flags every target shares (named in the summary).

Most headers are compiled over a precompiled set: either one project header that the
header includes (directly or further down) with all that one includes, or heavy
third-party headers it reaches through its own includes (Asio, Beast, JSON, the test
framework, GLib, Cairo, libsodium). A set holds only what the header's own includes reach
anyway, and never the header itself, so it hides no include the header is missing; the
sets are picked by the parsing they save (choose_precompiled_sets). A set is included
first, so a header whose own include order matters and that fails over its set is compiled
again without it before it counts as failed.

Sources (.cpp), which the builds compile in unity batches, are checked the same way, each
with its own flags: named on the command line, or a share of them with --sources.

Usage: header-alone.py CHECKOUT COMPILE_COMMANDS CACHE_DIR [--jobs N] [--compiler CXX]
                       [--slice N/K] [--changed-since REV] [--sources N/K] [FILE...]
With FILEs (paths relative to CHECKOUT) only those are compiled. Exits 1 when one fails.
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
import threading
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
    parser.add_argument('--slice', help='N/K: only the headers whose place in the sorted list is N modulo K')
    parser.add_argument('--changed-since', help='a commit: also every header changed since it, and those '
                        'that include one directly')
    parser.add_argument('--sources', help='N/K: also the built sources (.cpp) whose place in the sorted list is '
                        'N modulo K, and with --changed-since every source whose include lines changed since it')
    parser.add_argument('headers', nargs='*')
    return parser.parse_intermixed_args()


def tracked_sources(root, folders):
    out = subprocess.check_output(['git', 'ls-files', '-z', '--', '*.cpp'], cwd=root)
    built = set((folder + '/' if folder else '') + stem + '.cpp' for folder, sources in folders.items()
                for stem in sources)
    return sorted(p for p in out.decode().split('\0') if p in built)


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


def flags_for(header, folders, includers, fallback):
    """The header's target flags and the source they came from: the source with its name,
    else one that includes it from its folder, else (for test support) a test that includes
    it, else another source of its folder, else any source that includes it, else a source
    of the nearest folder above; None when no target holds it."""
    folder = os.path.dirname(header)
    stem = os.path.splitext(os.path.basename(header))[0]
    wants_test = is_test_support(header)
    sources = folders.get(folder, {})
    if stem in sources:
        return sources[stem][1], folder + '/' + stem + '.cpp'
    users = sorted(includers.get(header, ()), key=lambda u: (os.path.dirname(u[0]) != folder,
                                                             u[1] != wants_test, u[0]))
    if users and os.path.dirname(users[0][0]) == folder:
        return users[0][2], users[0][0]
    if wants_test and users:
        return users[0][2], users[0][0]

    def pick(sources, where):
        ordered = sorted(sources.items(), key=lambda kv: (kv[1][0] != wants_test, kv[0]))
        name, (_, flags) = ordered[0]
        return flags, (where + '/' if where else '') + name + '.cpp'

    if sources:
        return pick(sources, folder)
    if users:
        return users[0][2], users[0][0]
    while folder:
        folder = os.path.dirname(folder)
        if folders.get(folder):
            return pick(folders[folder], folder)
    return fallback, None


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

    def closure(self, header):
        """The project headers the header reaches (itself too) and the heavy third-party
        headers among what they include."""
        seen, stack, heavy = set(), [header], set()
        while stack:
            path = stack.pop()
            if path in seen:
                continue
            seen.add(path)
            ours, outside = self.includes(path)
            stack += ours
            heavy.update(n for n in outside if n.startswith(HEAVY_PREFIXES) or n in HEAVY_FILES)
        return frozenset(seen), frozenset(heavy)


# What a header costs to parse, counted in bytes of source: its project headers' own, and
# for its heavy third-party headers a weight for the first and a smaller one for each
# further one (Asio's headers share most of what they include).
HEAVY_FIRST = 300_000
HEAVY_MORE = 15_000


def heavy_cost(heavy):
    return HEAVY_FIRST + HEAVY_MORE * (len(heavy) - 1) if heavy else 0


class PrecompiledSet:
    """Either one project header with all it includes (`hub`), or heavy third-party headers."""

    def __init__(self, hub=None, heavy=()):
        self.hub = hub
        self.heavy = tuple(sorted(heavy))
        self.name = ' + '.join(x for x in (hub, ', '.join(self.heavy)) if x)

    def text(self, root):
        text = '#include "%s"\n' % os.path.join(root, self.hub) if self.hub else ''
        return text + ''.join('#include <%s>\n' % name for name in self.heavy)

    def __eq__(self, other):
        return isinstance(other, PrecompiledSet) and (self.hub, self.heavy) == (other.hub, other.heavy)

    def __hash__(self):
        return hash((self.hub, self.heavy))


def choose_precompiled_sets(root, headers, closures, graph, limit=160):
    """For each header, the precompiled set it is compiled over, or None.

    A set is usable for a header only when all it holds is reached by the header's own
    includes anyway (a project header the header includes, directly or further down, with
    everything that one includes; or heavy third-party headers the header reaches), so it
    hides nothing the header fails to include. The sets are picked greedily by the parsing
    they save, up to `limit` of them."""
    sizes = {}

    def size(path):
        if path not in sizes:
            try:
                sizes[path] = os.path.getsize(os.path.join(root, path))
            except OSError:
                sizes[path] = 0
        return sizes[path]

    def cost(files, heavy):
        return sum(size(f) for f in files) + heavy_cost(heavy)

    users = {}
    cover = {}
    for header in headers:
        files, heavy = closures[header]
        for hub in files:
            if hub == header or hub not in closures and not os.path.isfile(os.path.join(root, hub)):
                continue
            if hub not in closures:
                closures[hub] = graph.closure(hub)
            if header in closures[hub][0]:
                continue  # an include cycle: the hub would hold the header itself
            candidate = PrecompiledSet(hub=hub)
            users.setdefault(candidate, []).append(header)
        if heavy:
            users.setdefault(PrecompiledSet(heavy=heavy), [])
    for candidate in list(users):
        if candidate.hub:
            files, heavy = closures[candidate.hub]
            cover[candidate] = cost(files, heavy)
        else:
            wanted = set(candidate.heavy)
            users[candidate] = [h for h in headers if wanted <= closures[h][1]]
            cover[candidate] = cost((), candidate.heavy)
    # A much-included project header together with third-party headers its includers reach
    # beyond it: still only what each of those includers reaches itself.
    hubs = sorted((c for c in users if c.hub), key=lambda c: -len(users[c]))[:40]
    for hub in hubs:
        files, hub_heavy = closures[hub.hub]
        for heavy in {closures[h][1] for h in users[hub]}:
            extra = heavy - hub_heavy
            if not extra:
                continue
            candidate = PrecompiledSet(hub=hub.hub, heavy=extra)
            if candidate in users:
                continue
            users[candidate] = [h for h in users[hub] if extra <= closures[h][1]]
            cover[candidate] = cost(files, hub_heavy | extra)

    best = {header: (0, None) for header in headers}
    for _ in range(limit):
        pick, pick_gain = None, 0
        for candidate, takers in users.items():
            value = cover[candidate]
            gain = sum(value - best[h][0] for h in takers if value > best[h][0]) - value
            if gain > pick_gain:
                pick, pick_gain = candidate, gain
        if pick is None:
            break
        value = cover[pick]
        for header in users.pop(pick):
            if value > best[header][0]:
                best[header] = (value, pick)
    return {header: chosen for header, (_, chosen) in best.items()}


def run(command):
    started = time.monotonic()
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout, time.monotonic() - started


def main():
    args = parse_args()
    root = os.path.realpath(args.checkout)
    os.makedirs(args.cache, exist_ok=True)
    folders = load_database(root, args.database)
    if not folders:
        print('header-alone: %s names no source of %s' % (args.database, root), file=sys.stderr)
        return 1
    graph = IncludeGraph(root)
    fallback = shared_flags(folders)
    headers = args.headers or tracked_headers(root)
    if args.slice:
        part, parts = (int(x) for x in args.slice.split('/'))
        chosen = set(h for i, h in enumerate(headers) if i % parts == part % parts)
        if args.changed_since:
            out = subprocess.check_output(['git', 'diff', '--name-only', '-z', args.changed_since, '--', '*.hpp',
                                           '*.h'], cwd=root)
            changed = set(p for p in out.decode().split('\0') if p)
            chosen |= changed
            for header in headers:
                if changed & set(graph.includes(header)[0]):
                    chosen.add(header)
        print('header-alone: %d of %d headers: slice %d of %d%s' % (
            len(chosen & set(headers)), len(headers), part % parts, parts,
            ', and those changed since %s or including one' % args.changed_since if args.changed_since else ''))
        headers = [h for h in headers if h in chosen]
    if args.sources:
        part, parts = (int(x) for x in args.sources.split('/'))
        sources = tracked_sources(root, folders)
        chosen = set(c for i, c in enumerate(sources) if i % parts == part % parts)
        if args.changed_since:
            # A source leans on its unity batch when it uses what it does not include: new
            # sources and those whose includes changed are the likely ones.
            out = subprocess.check_output(['git', 'diff', '--name-only', '-z', '-G', r'^[ \t]*#[ \t]*include',
                                           args.changed_since, '--', '*.cpp'], cwd=root)
            chosen |= set(p for p in out.decode().split('\0') if p)
        picked = [c for c in sources if c in chosen]
        print('header-alone: and %d of %d sources: slice %d of %d%s' % (
            len(picked), len(sources), part % parts, parts,
            ', and those whose includes changed since %s' % args.changed_since if args.changed_since else ''))
        headers = headers + picked
    headers = [os.path.relpath(os.path.realpath(os.path.join(root, h)), root) for h in headers]
    missing = [h for h in headers if not os.path.isfile(os.path.join(root, h))]
    headers = [h for h in headers if h not in missing]

    plan = []
    outside = []
    closures = {}
    includers = {}
    for folder, sources in folders.items():
        for stem, (test, flags) in sources.items():
            source = (folder + '/' if folder else '') + stem + '.cpp'
            for included in graph.includes(source)[0]:
                includers.setdefault(included, []).append((source, test, flags))
    for header in headers:
        if header.endswith('.cpp'):
            folder, stem = os.path.dirname(header), os.path.splitext(os.path.basename(header))[0]
            own = folders.get(folder, {}).get(stem)
            flags, source = (own[1], header) if own else (fallback, None)
        else:
            flags, source = flags_for(header, folders, includers, fallback)
        if source is None:
            outside.append(header)
        closures[header] = graph.closure(header)
        plan.append((header, flags))
    sets = choose_precompiled_sets(root, headers, closures, graph)

    base = [args.compiler, '-x', 'c++-header'] + fallback
    pch_jobs = {}
    for chosen in sorted({c for c in sets.values() if c is not None}, key=lambda c: c.name):
        text = chosen.text(root)
        files = sorted(closures[chosen.hub][0]) if chosen.hub else []
        digest = hashlib.sha256((text + '\0' + '\0'.join(base)).encode())
        for path in files:
            with open(os.path.join(root, path), 'rb') as f:
                digest.update(f.read())
        key = digest.hexdigest()[:16]
        source = os.path.join(args.cache, key + '.hpp')
        pch = os.path.join(args.cache, key + '.pch')
        if os.path.exists(pch):
            pch_jobs[chosen] = (pch, None)
            continue
        with open(source, 'w') as f:
            f.write(text)
        # Without time stamps: the key names the contents, and a checkout touches files it
        # does not change.
        pch_jobs[chosen] = (pch, base + ['-Xclang', '-fno-pch-timestamp', source, '-o', pch + '.tmp'])

    started = time.monotonic()
    failures = []
    timings = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        # The precompiled sets go first in the queue: a header waits only for a set already started.
        made = {c: pool.submit(run, command) for c, (pch, command) in pch_jobs.items() if command}
        lock = threading.Lock()
        usable = {}
        retried = []

        def pch_of(chosen):
            if chosen is None:
                return None
            with lock:
                if chosen in usable:
                    return usable[chosen]
            pch, command = pch_jobs[chosen]
            result = pch
            if command is not None:
                code, output, _ = made[chosen].result()
                with lock:
                    if chosen in usable:
                        return usable[chosen]
                    if code == 0:
                        os.replace(pch + '.tmp', pch)
                    else:
                        # A set that does not build is reported; its headers compile without it.
                        print('header-alone: the precompiled set %s did not build:\n%s' % (chosen.name, output),
                              file=sys.stderr)
                        result = None
                    # Recorded under the same lock as the rename, so that no other header of
                    # the set renames again a file already moved.
                    usable[chosen] = result
                return result
            with lock:
                usable[chosen] = result
            return result

        def check(header, flags):
            language = 'c++' if header.endswith('.cpp') else 'c++-header'
            command = [args.compiler, '-x', language, '-fsyntax-only', '-w', '-ferror-limit=5'] + flags
            if '-pthread' not in flags:
                command.append('-pthread')
            pch = pch_of(sets[header])
            path = os.path.join(root, header)
            if pch:
                code, output, seconds = run(command + ['-include-pch', pch, path])
                if code == 0:
                    return code, output, seconds
                # A set holds only what the header includes, but included first: a header
                # whose own order matters (X11's macros before the test framework's names,
                # say) is judged without it.
                with lock:
                    retried.append(header)
                    if os.environ.get('HEADER_ALONE_VERBOSE'):
                        print('--- %s over %s\n%s' % (header, sets[header].name, output.rstrip()))
            return run(command + [path])

        jobs = [(header, pool.submit(check, header, flags)) for header, flags in plan]
        for header, future in jobs:
            code, output, seconds = future.result()
            timings.append((seconds, header, sets[header].name if sets[header] else '-'))
            if code != 0:
                failures.append((header, output))
    elapsed = time.monotonic() - started

    if os.environ.get('HEADER_ALONE_TIMES'):
        with open(os.environ['HEADER_ALONE_TIMES'], 'w') as f:
            for seconds, header, name in sorted(timings, reverse=True):
                f.write('%.2f\t%s\t%s\n' % (seconds, header, name))
    for header, output in failures:
        print('--- %s' % header)
        print(output.rstrip())
    if missing:
        print('header-alone: not found: %s' % ' '.join(missing), file=sys.stderr)
    with_pch = sum(1 for header, _ in plan if usable.get(sets[header]))
    print('header-alone: %d files compiled alone in %.0f s with %d jobs (%d over %d precompiled sets, %d outside '
          'any target with the shared flags)' % (len(plan), elapsed, args.jobs, with_pch,
                                                 sum(1 for p in usable.values() if p), len(outside)))
    if outside:
        print('header-alone: outside any target: %s' % ' '.join(outside))
    if retried:
        print('header-alone: compiled again without their precompiled set: %s' % ' '.join(sorted(retried)))
    if failures:
        print('header-alone: %d files do not compile on their own:' % len(failures), file=sys.stderr)
        for header, _ in failures:
            print('  %s' % header, file=sys.stderr)
        print('Include (or forward-declare) what each uses.', file=sys.stderr)
        return 1
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
