"""What a screen reader reads of the running program over AT-SPI: the main window as a frame,
each amount row once, as a spin button whose value is the amount, the never-shown minimise
button not at all, and no piece of a figure on its own. Exit code 0 when so, 1 with the reasons
otherwise."""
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
        out.append(child)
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
names = [node.name for node in nodes]
faults = []
windows = [child for child in app if child is not None]
if [w.getRole() for w in windows] != [pyatspi.ROLE_FRAME]:
    faults.append(f"the windows are {[w.getRoleName() for w in windows]}, not one frame")
for once, value in (("Target Free RAM, ", 0.0), ("Auto Recover Level, ", 0.0),
                    ("Auto Recover Timer, ", 0.0)):
    rows = [node for node in nodes if node.name.startswith(once)]
    if len(rows) != 1:
        faults.append(f"{once!r}... read {len(rows)} times")
        continue
    if rows[0].getRole() != pyatspi.ROLE_SPIN_BUTTON:
        faults.append(f"{rows[0].name!r} is a {rows[0].getRoleName()}, not a spin button")
        continue
    if rows[0].queryValue().currentValue != value:
        faults.append(f"{rows[0].name!r} has the value {rows[0].queryValue().currentValue}")
if names.count("Minimize") != 1:
    faults.append(f"'Minimize' read {names.count('Minimize')} times")
for part in (".", "0", "MB", "MIN'S", "Target Free RAM up"):
    if part in names:
        faults.append(f"{part!r} read on its own")
faults += [f"{node.name!r} is not showing" for node in nodes
           if not node.getState().contains(pyatspi.STATE_SHOWING)]
if faults:
    print("; ".join(faults))
    print("read:", " | ".join(names))
    sys.exit(1)
