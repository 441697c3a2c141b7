#!/usr/bin/env python3
"""Module docstring
spanning lines."""
import os

@decorator(arg=1)
class Greeter(object):
    def greet(self, name: str) -> str:
        text = f"Hello {name!r} {{literal}} {len(name) + 1}"
        raw = r'C:\path\n' + b"bytes\x00" + 'it\'s'
        return text if name else None  # comment

value = 0x1F + 3.14 + 2j + 1_000
block = '''single quotes ''' + rb"raw\d"
