#!/usr/bin/python3
"""Prints the accessible tree of a running application, as a screen reader sees it.

One line per accessible, indented two blanks per level:  role "name" [state, state, ...]

Usage: atspi_dump.py (--pid PID | --name NAME) [--wait SECONDS] [--max-depth N] [--showing-only]
  --pid PID        the application whose process id is PID
  --name NAME      the first application whose accessible name is NAME (case-insensitive),
                   or whose name starts with NAME when none matches exactly
  --wait SECONDS   how long to wait for the application to appear on the bus (default 10)
  --max-depth N    stop descending below depth N (the application is depth 0)
  --showing-only   leave out accessibles (and what they hold) that are not showing

Exit status: 0 the tree was printed; 2 AT-SPI unreachable (no bindings, no session bus or no
accessibility bus); 3 no such application on the bus within the wait.
Needs the AT-SPI Python bindings (Debian: python3-gi, gir1.2-atspi-2.0); when the running
interpreter lacks them, the script runs itself again with the system's /usr/bin/python3.
"""
import argparse
import os
import sys
import time

SYSTEM_PYTHON = "/usr/bin/python3"


def fail(status, message):
    print(f"atspi_dump: {message}", file=sys.stderr)
    sys.exit(status)


def load_atspi():
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        return Atspi
    except (ImportError, ValueError) as error:
        if os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) and os.path.exists(SYSTEM_PYTHON):
            os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, os.path.abspath(__file__)] + sys.argv[1:])
        fail(2, f"AT-SPI bindings unavailable: {error}")


def applications(Atspi):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app is not None:
            yield app


def find_application(Atspi, pid, name):
    apps = list(applications(Atspi))
    if pid is not None:
        return next((app for app in apps if safe(lambda: app.get_process_id()) == pid), None)
    wanted = name.lower()
    names = [(app, (safe(lambda: app.get_name()) or "").lower()) for app in apps]
    exact = next((app for app, app_name in names if app_name == wanted), None)
    return exact or next((app for app, app_name in names if app_name.startswith(wanted)), None)


def safe(call, default=None):
    try:
        return call()
    except Exception:  # an accessible that went away while we looked
        return default


def state_names(Atspi, accessible):
    state_set = safe(lambda: accessible.get_state_set())
    if state_set is None:
        return []
    return sorted(Atspi.StateType(state).value_nick for state in state_set.get_states())


def dump(Atspi, accessible, depth, options, out):
    role = safe(lambda: accessible.get_role_name(), "?")
    name = safe(lambda: accessible.get_name(), "") or ""
    states = state_names(Atspi, accessible)
    if options.showing_only and depth > 0 and "showing" not in states:
        return
    out.append(f'{"  " * depth}{role} "{name}" [{", ".join(states)}]')
    if options.max_depth is not None and depth >= options.max_depth:
        return
    for index in range(safe(lambda: accessible.get_child_count(), 0)):
        child = safe(lambda: accessible.get_child_at_index(index))
        if child is not None:
            dump(Atspi, child, depth + 1, options, out)


def parse_arguments():
    parser = argparse.ArgumentParser(description="Print the accessible tree of a running application.")
    target = parser.add_mutually_exclusive_group(required=True)
    target.add_argument("--pid", type=int)
    target.add_argument("--name")
    parser.add_argument("--wait", type=float, default=10.0)
    parser.add_argument("--max-depth", type=int)
    parser.add_argument("--showing-only", action="store_true")
    return parser.parse_args()


def main():
    options = parse_arguments()
    Atspi = load_atspi()
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        fail(2, "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is unset): run under dbus-run-session")
    deadline = time.monotonic() + options.wait
    while True:
        try:
            app = find_application(Atspi, options.pid, options.name)
        except Exception as error:
            fail(2, f"AT-SPI registry unreachable: {error}")
        if app is not None:
            break
        if time.monotonic() > deadline:
            what = f"pid {options.pid}" if options.pid is not None else f'name "{options.name}"'
            known = ", ".join(f'"{safe(lambda: a.get_name())}" (pid {safe(lambda: a.get_process_id())})'
                              for a in applications(Atspi)) or "none"
            fail(3, f"no accessible application with {what}; registered: {known}")
        time.sleep(0.2)
    out = []
    dump(Atspi, app, 0, options, out)
    print("\n".join(out))


if __name__ == "__main__":
    main()
