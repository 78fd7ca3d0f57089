"""What a screen reader reads of the running program over AT-SPI: each amount row once, the
never-shown minimise button not at all, and no piece of a figure on its own. Exit code 0 when
so, 1 with the reasons otherwise."""
import sys
import time

import pyatspi


def find_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name and "quorvin" in app.name.lower() and app.childCount:
            return app
    return None


def walk(node, out):
    for child in node:
        if child is None:
            continue
        out.append((child.name, child.getState().contains(pyatspi.STATE_SHOWING)))
        walk(child, out)


app = None
for _ in range(100):
    app = find_app()
    if app is not None:
        break
    time.sleep(0.1)
if app is None:
    print("the program is not on the accessibility bus")
    sys.exit(1)

nodes = []
walk(app, nodes)
names = [name for name, _ in nodes]
faults = []
for once in ("Target Free RAM, ", "Auto Recover Level, ", "Auto Recover Timer, "):
    count = sum(1 for n in names if n.startswith(once))
    if count != 1:
        faults.append(f"{once!r}... read {count} times")
if names.count("Minimize") != 1:
    faults.append(f"'Minimize' read {names.count('Minimize')} times")
for part in (".", "MB", "MIN'S"):
    if part in names:
        faults.append(f"{part!r} read on its own")
faults += [f"{name!r} is not showing" for name, showing in nodes if not showing]
if faults:
    print("; ".join(faults))
    print("read:", " | ".join(names))
    sys.exit(1)
