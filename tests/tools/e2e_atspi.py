#!/usr/bin/python3
"""Reads the running program's window over AT-SPI, as a screen reader would.

Usage: e2e_atspi.py PID COMMAND [ARG] [--timeout SECONDS]
  dump          every showing object of the application: role, name, states (and text)
  cells ROLE    the cells of the first showing object of that role ("tree table" for the
                directory tree, "table" for the note list), one per line: NAME<TAB>STATES
  editor        the text of the one showing text object of the frame "Marlowen" (the editor)
  focus         the role of the control that has the keyboard focus ("text" for the editor,
                "table" for the note list, "tree table" for the directory tree)
  labels        the texts of the labels of the program's active window (a dialog: its title
                is the X window's, which AT-SPI does not carry for message boxes)
  where ROLE NAME   the screen point "X Y" at the middle of the cell NAME of that object
                (ROLE "text" and no NAME: the middle of the editor)
Exit status: 0 done; 1 the asked-for object is not there; 2 the accessibility bus or the
application with that pid could not be reached (the message says which).
"""
import sys
import time

SHOWN_STATES = ("focused", "selected", "expanded", "expandable", "active")


def fail(status, message):
    print(message, file=sys.stderr)
    sys.exit(status)


def parse_arguments(argv):
    timeout = 10.0
    rest = []
    index = 0
    while index < len(argv):
        if argv[index] == "--timeout" and index + 1 < len(argv):
            timeout = float(argv[index + 1])
            index += 2
            continue
        rest.append(argv[index])
        index += 1
    if len(rest) < 2:
        fail(2, __doc__)
    return int(rest[0]), rest[1], rest[2:], timeout


def find_application(pyatspi, pid, timeout):
    try:
        desktop = pyatspi.Registry.getDesktop(0)
    except Exception as error:
        fail(2, f"AT-SPI registry unreachable: {error}")
    deadline = time.monotonic() + timeout
    while True:
        try:
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                if app is not None and app.get_process_id() == pid:
                    return app
            registered = desktop.childCount
        except Exception as error:
            fail(2, f"AT-SPI registry unreachable: {error}")
        if time.monotonic() > deadline:
            fail(2, f"no accessible application with pid {pid} on the AT-SPI bus "
                    f"({registered} applications registered); is the toolkit's bridge loaded "
                    f"(NO_AT_BRIDGE=0, GTK_A11Y=atspi) and the session bus the same?")
        time.sleep(0.2)


def state_names(pyatspi, accessible):
    states = accessible.getState()
    names = []
    for name in SHOWN_STATES:
        if states.contains(getattr(pyatspi, "STATE_" + name.upper())):
            names.append(name)
    return names


def is_showing(pyatspi, accessible):
    role = accessible.getRole()
    if role in (pyatspi.ROLE_APPLICATION, pyatspi.ROLE_TABLE_CELL):
        return True  # cells of a tree view may lack "showing" while scrolled; keep them
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def text_of(accessible):
    try:
        text = accessible.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def walk(pyatspi, accessible, depth=0):
    """Depth first over the showing objects, with their depth."""
    if accessible is None or not is_showing(pyatspi, accessible):
        return
    yield depth, accessible
    for index in range(accessible.childCount):
        yield from walk(pyatspi, accessible.getChildAtIndex(index), depth + 1)


def dump(pyatspi, app):
    for depth, accessible in walk(pyatspi, app):
        line = f"{'  ' * depth}{accessible.getRoleName()} {accessible.name!r}"
        states = state_names(pyatspi, accessible)
        if states:
            line += " [" + ",".join(states) + "]"
        if accessible.getRole() == pyatspi.ROLE_TEXT:
            line += f" text={text_of(accessible)!r}"
        print(line)


def cells(pyatspi, app, role_name):
    for _, accessible in walk(pyatspi, app):
        if accessible.getRoleName() == role_name:
            for _, cell in walk(pyatspi, accessible):
                if cell.getRole() == pyatspi.ROLE_TABLE_CELL and cell.name:
                    print(f"{cell.name}\t{','.join(state_names(pyatspi, cell))}")
            return
    fail(1, f"no showing object with the role {role_name!r}")


def editor_text(pyatspi, app):
    for _, frame in walk(pyatspi, app):
        if frame.getRole() == pyatspi.ROLE_FRAME and frame.name == "Marlowen":
            texts = [a for _, a in walk(pyatspi, frame) if a.getRole() == pyatspi.ROLE_TEXT]
            if not texts:
                fail(1, "the frame shows no text object")
            if len(texts) > 1:
                fail(1, f"the frame shows {len(texts)} text objects, not one")
            sys.stdout.write(text_of(texts[0]))
            return
    fail(1, "no showing frame named 'Marlowen'")


def window_labels(pyatspi, app):
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        if window is not None and window.getState().contains(pyatspi.STATE_ACTIVE):
            for _, accessible in walk(pyatspi, window):
                if accessible.getRole() == pyatspi.ROLE_LABEL and accessible.name:
                    print(accessible.name)
            return
    fail(1, "the program has no active window")


def focused_control(pyatspi, app):
    focused = [a.getRoleName() for _, a in walk(pyatspi, app)
               if a.getRole() != pyatspi.ROLE_TABLE_CELL and a.getState().contains(pyatspi.STATE_FOCUSED)]
    if not focused:
        fail(1, "no control has the keyboard focus")
    print("\n".join(focused))


def middle_of(pyatspi, accessible, what):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if box.width <= 0 or box.height <= 0:
        fail(1, f"{what} has no extent on screen")
    x, y = box.x + box.width // 2, box.y + box.height // 2
    # A row scrolled out of its view still reports where it would be: a click there hits
    # whatever else is on screen.
    viewport = accessible.parent
    while viewport is not None and viewport.getRole() != pyatspi.ROLE_SCROLL_PANE:
        viewport = viewport.parent
    if viewport is not None:
        view = viewport.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if not (view.x <= x < view.x + view.width and view.y <= y < view.y + view.height):
            fail(1, f"{what} is scrolled out of sight")
    print(f"{x} {y}")


def cell_point(pyatspi, app, role_name, name):
    if role_name == "text":
        for _, accessible in walk(pyatspi, app):
            if accessible.getRole() == pyatspi.ROLE_TEXT:
                middle_of(pyatspi, accessible, "the editor")
                return
        fail(1, "no showing text object")
    for _, accessible in walk(pyatspi, app):
        if accessible.getRoleName() == role_name:
            for _, cell in walk(pyatspi, accessible):
                if cell.getRole() == pyatspi.ROLE_TABLE_CELL and cell.name == name:
                    middle_of(pyatspi, cell, f"the cell {name!r}")
                    return
            fail(1, f"no cell {name!r} in the {role_name!r}")
    fail(1, f"no showing object with the role {role_name!r}")


def main():
    pid, command, arguments, timeout = parse_arguments(sys.argv[1:])
    try:
        import pyatspi
    except ImportError as error:
        fail(2, f"the AT-SPI Python bindings are missing (python3-pyatspi): {error}")
    app = find_application(pyatspi, pid, timeout)
    if command == "dump":
        dump(pyatspi, app)
    elif command == "cells" and len(arguments) == 1:
        cells(pyatspi, app, arguments[0])
    elif command == "editor":
        editor_text(pyatspi, app)
    elif command == "labels":
        window_labels(pyatspi, app)
    elif command == "focus":
        focused_control(pyatspi, app)
    elif command == "where" and arguments and arguments[0] == "text":
        cell_point(pyatspi, app, "text", None)
    elif command == "where" and len(arguments) == 2:
        cell_point(pyatspi, app, arguments[0], arguments[1])
    else:
        fail(2, __doc__)


if __name__ == "__main__":
    main()
