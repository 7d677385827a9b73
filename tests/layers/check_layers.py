#!/usr/bin/env python3
"""Checks the layering of the source tree, as the README states it.

Every include of our own names its folder ("download/DownloadJob.h"), and a file includes only from
its own folder and the folders its layer may use:

  core (src/core):  base < net < tools, update, download; library uses base and the download
                    folder rule (download/DownloadPrefs.h); nothing of the window.
  gui  (src/gui):   style, desktop < widgets < services < screens < app; each may also use the
                    whole core.
  src/network:      base and net of the core.

No folder name stands under both include roots. Prints each breach and exits 1 when there is one.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
CORE = os.path.join(ROOT, "src", "core")
GUI = os.path.join(ROOT, "src", "gui")
NETWORK = os.path.join(ROOT, "src", "network")

CORE_USES = {
    "base": {"base"},
    "net": {"net", "base"},
    "tools": {"tools", "net", "base"},
    "update": {"update", "net", "base"},
    "download": {"download", "net", "base"},
    "library": {"library", "base", "download/DownloadPrefs.h"},
}
GUI_ORDER = [["style", "desktop"], ["widgets"], ["services"], ["screens"], ["app"]]
CORE_FOLDERS = set(CORE_USES)

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def gui_uses(folder):
    allowed = set(CORE_FOLDERS)
    for layer in GUI_ORDER:
        allowed |= set(layer)
        if folder in layer:
            return allowed
    return None


def sources(top):
    for base, _, files in os.walk(top):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(base, name)


def allowed(include, uses):
    folder = include.split("/", 1)[0]
    return folder in uses or include in uses


def main():
    breaches = []
    gui_folders = {d for d in os.listdir(GUI) if os.path.isdir(os.path.join(GUI, d))}
    for both in sorted(gui_folders & CORE_FOLDERS):
        breaches.append(f"src/gui/{both} and src/core/{both}: one folder name under both include roots")
    known_gui = {f for layer in GUI_ORDER for f in layer}
    for folder in sorted(gui_folders - known_gui):
        breaches.append(f"src/gui/{folder}: a folder that the layering does not place")

    checks = [(CORE, lambda f: CORE_USES.get(f)), (GUI, gui_uses), (NETWORK, lambda f: {"base", "net"})]
    for top, uses_of in checks:
        for path in sources(top):
            relative = os.path.relpath(path, top)
            folder = relative.split(os.sep, 1)[0] if os.sep in relative else ""
            uses = uses_of(folder) if top != NETWORK else uses_of(None)
            shown = os.path.relpath(path, ROOT)
            if uses is None:
                breaches.append(f"{shown}: not in a folder of its layer")
                continue
            with open(path, encoding="utf-8") as source:
                text = source.read()
            for include in INCLUDE.findall(text):
                if top == NETWORK and "/" not in include and os.path.exists(os.path.join(NETWORK, include)):
                    continue  # the module's own files, which stand in one folder
                if "/" not in include:
                    breaches.append(f"{shown}: #include \"{include}\" does not name its folder")
                elif not allowed(include, uses | ({folder} if folder else set())):
                    breaches.append(f"{shown}: #include \"{include}\" reaches above its layer")
    for breach in breaches:
        print(breach)
    print(f"layers: {len(breaches)} breach(es)")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
