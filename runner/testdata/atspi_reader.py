#!/usr/bin/python3
# A screen reader's side of the program's tests: finds the program on the desktop's
# accessibility bus through the service's own client library and reads or uses it.
#
#   atspi_reader.py dump                  every object: depth, role, name, states, text
# ROLE may be empty: any role.
#   atspi_reader.py type ROLE NAME TEXT   gives the object TEXT through EditableText
#   atspi_reader.py text ROLE NAME        the object's text
#   atspi_reader.py press ROLE NAME       runs the object's first action
#   atspi_reader.py focus ROLE NAME       gives the object the keyboard focus
#   atspi_reader.py listen SECONDS EVENT...  prints each event heard ("ready" first)
import json
import sys

import pyatspi
from gi.repository import GLib

APPLICATION = "Tarvik"


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APPLICATION:
            return app
    return None


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def states(node):
    return sorted(pyatspi.stateToString(s) for s in node.getState().getStates())


def text_of(node):
    try:
        t = node.queryText()
    except NotImplementedError:
        return None
    return t.getText(0, -1)


def find(role, name):
    app = application()
    if app is None:
        return None
    for node, _ in walk(app):
        if (not role or node.getRoleName() == role) and node.name == name:
            return node
    return None


def main(argv):
    command = argv[1]
    if command == "dump":
        app = application()
        if app is None:
            print(json.dumps({"error": "no application"}))
            return 1
        for node, depth in walk(app):
            extents = None
            try:
                e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                extents = [e.x, e.y, e.width, e.height]
            except NotImplementedError:
                pass
            attributes = dict(a.split(":", 1) for a in node.getAttributes() if ":" in a)
            print(json.dumps({"depth": depth, "role": node.getRoleName(), "name": node.name,
                              "states": states(node), "text": text_of(node), "extents": extents,
                              "level": int(attributes.get("level", "0"))},
                             ensure_ascii=False))
        return 0
    if command == "listen":
        seconds = float(argv[2])
        loop = GLib.MainLoop()

        def heard(event):
            print(json.dumps({"type": str(event.type), "source": event.source.name if event.source else None,
                              "role": event.source.getRoleName() if event.source else None,
                              "detail1": event.detail1, "data": event.any_data if isinstance(event.any_data, str) else None},
                             ensure_ascii=False), flush=True)

        pyatspi.Registry.registerEventListener(heard, *argv[3:])
        GLib.timeout_add(int(seconds * 1000), loop.quit)
        print(json.dumps({"type": "ready"}), flush=True)
        loop.run()
        return 0
    node = find(argv[2], argv[3])
    if node is None:
        print(json.dumps({"error": "not found"}))
        return 1
    if command == "type":
        ok = node.queryEditableText().setTextContents(argv[4])
        print(json.dumps({"ok": bool(ok)}))
    elif command == "text":
        print(json.dumps({"text": text_of(node)}, ensure_ascii=False))
    elif command == "press":
        action = node.queryAction()
        name = action.getName(0)
        print(json.dumps({"ok": bool(action.doAction(0)), "action": name}), flush=True)
    elif command == "focus":
        print(json.dumps({"ok": bool(node.queryComponent().grabFocus())}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
