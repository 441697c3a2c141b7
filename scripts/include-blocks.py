#!/usr/bin/env python3
"""Checks or sorts the include blocks of the tree's C++ files, and nothing else.

An include block is a run of adjacent `#include` lines. clang-format (with the checkout's
.clang-format) is given only those lines (`--lines`), so it sorts each block and leaves
every other line as it is; blank lines between blocks and `#if` lines keep blocks apart.

Usage: include-blocks.py check|sort CHECKOUT CLANG_FORMAT [--jobs N] [FILE...]
  check  lists the files whose include blocks are not sorted; exits 1 when there are any
  sort   rewrites those blocks in place and lists the files it changed
Without FILEs, every tracked .cpp, .hpp and .h file.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include\b')


def include_ranges(lines):
    """1-based, inclusive line ranges of the runs of adjacent #include lines."""
    ranges = []
    start = None
    for number, line in enumerate(lines, 1):
        if INCLUDE.match(line):
            if start is None:
                start = number
        elif start is not None:
            ranges.append((start, number - 1))
            start = None
    if start is not None:
        ranges.append((start, len(lines)))
    return ranges


def formatted(path, clang_format):
    """The file's text with its include blocks sorted (None when it has no include)."""
    with open(path, encoding='utf-8', errors='surrogateescape', newline='') as f:
        text = f.read()
    ranges = [r for r in include_ranges(text.split('\n')) if r[1] > r[0]]
    if not ranges:
        return text, text
    command = [clang_format, '--style=file', '--assume-filename=' + path]
    command += ['--lines=%d:%d' % r for r in ranges]
    result = subprocess.run(command, input=text.encode('utf-8', 'surrogateescape'), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, check=False)
    if result.returncode != 0:
        raise RuntimeError('%s: %s' % (path, result.stderr.decode(errors='replace').strip()))
    return text, result.stdout.decode('utf-8', 'surrogateescape')


def written_lines(text):
    return [line for line in text.split('\n') if line.strip()]


def only_include_lines_moved(before, after):
    """Sorting may only reorder include lines, drop a repeated one and close up a doubled
    blank line beside a block: every other line stays, in its order."""
    old, new = before.split('\n'), after.split('\n')

    def others(lines):
        return [line for line in lines if line.strip() and not INCLUDE.match(line)]

    def included(lines):
        return {line.strip() for line in lines if INCLUDE.match(line)}

    return others(old) == others(new) and included(old) == included(new)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('mode', choices=['check', 'sort'])
    parser.add_argument('checkout')
    parser.add_argument('clang_format')
    parser.add_argument('--jobs', type=int, default=os.cpu_count() or 2)
    parser.add_argument('files', nargs='*')
    args = parser.parse_intermixed_args()
    root = os.path.realpath(args.checkout)
    os.chdir(root)
    files = args.files
    if not files:
        out = subprocess.check_output(['git', 'ls-files', '-z', '--', '*.cpp', '*.hpp', '*.h'])
        files = sorted(p for p in out.decode().split('\0') if p)

    unsorted = []
    refused = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = [(path, pool.submit(formatted, path, args.clang_format)) for path in files]
        for path, future in results:
            before, after = future.result()
            if written_lines(before) == written_lines(after):
                continue  # only a doubled blank line would close up: not the order's business
            if not only_include_lines_moved(before, after):
                refused.append(path)
                continue
            unsorted.append(path)
            if args.mode == 'sort':
                with open(path, 'w', encoding='utf-8', errors='surrogateescape', newline='') as f:
                    f.write(after)

    for path in unsorted:
        print(path)
    if refused:
        # clang-format would change more than include lines and blank lines here: left alone.
        print('include-blocks: left alone, formatting would change more than the include order:', file=sys.stderr)
        for path in refused:
            print('  %s' % path, file=sys.stderr)
    if args.mode == 'check':
        if unsorted or refused:
            print('include-blocks: %d of %d files have include blocks out of order' % (len(unsorted) + len(refused),
                  len(files)), file=sys.stderr)
            print('Sort them with scripts/sort-includes.', file=sys.stderr)
            return 1
        print('include-blocks: the include blocks of %d files are sorted' % len(files))
        return 0
    print('include-blocks: sorted the include blocks of %d of %d files' % (len(unsorted), len(files)),
          file=sys.stderr)
    return 1 if refused else 0


if __name__ == '__main__':
    sys.exit(main())
