#!/usr/bin/env python3
"""Fails when a source file includes a layer above its own, Qt widgets/GUI below the UI layer, or
a header of the operating system outside src/platform (the one layer that talks to the system, so
that each system has its own files there)."""
import os
import re
import sys

ORDER = ["loglayout", "platform", "core", "imaging", "engine", "projects", "albumlink", "update", "ui", "app"]
RANK = {name: i for i, name in enumerate(ORDER)}
# albumlink and update sit side by side: neither may include the other.
SIBLINGS = {("albumlink", "update"), ("update", "albumlink")}
BRIDGE_ALLOWED = {"bridge", "platform", "loglayout"}
GUI_MODULES = re.compile(r'#\s*include\s*[<"](QtWidgets|QtGui|QtOpenGL)(/|>)|#\s*include\s*[<"]Q(Application|Widget|MainWindow|Dialog|Pixmap|Image|Painter|Icon|Font|Color|Gui[A-Za-z]*)[>"]')
INCLUDE = re.compile(r'#\s*include\s*"([a-z_]+)/')
# Headers of POSIX, Linux, X11 and Windows; the C and C++ standard headers stay allowed everywhere
# (signal handling excepted: it is the system's).
SYSTEM_HEADER = re.compile(
    r'^[ \t]*#\s*include\s*<((?:unistd|fcntl|pwd|grp|signal|dirent|dlfcn|spawn|poll|termios|pthread|'
    r'semaphore|sched|mntent|syslog|utime|glob|fnmatch|ftw|libgen|netdb|ifaddrs)\.h|csignal|'
    r'(?:sys|linux|asm|netinet|arpa|net|xcb|X11)/[^>]+|'
    r'(?:windows|winbase|winnt|winreg|winuser|winsock2?|ws2tcpip|shlobj|shellapi|shlwapi|'
    r'objbase|tlhelp32|psapi|processthreadsapi|io|direct|process)\.h)>',
    re.MULTILINE | re.IGNORECASE)


def main(src):
  problems = []
  for root, _, files in os.walk(src):
    for name in files:
      if not name.endswith((".h", ".cpp")):
        continue
      path = os.path.join(root, name)
      layer = os.path.relpath(path, src).split(os.sep)[0]
      with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
      for m in INCLUDE.finditer(text):
        target = m.group(1)
        if target == "include":
          continue
        if layer == "bridge":
          if target not in BRIDGE_ALLOWED:
            problems.append(f"{path}: the bridge library includes {target}/")
          continue
        if target == "bridge":
          if layer not in ("albumlink", "ui", "app"):
            problems.append(f"{path}: {layer} includes the bridge")
          continue
        if layer in RANK and target in RANK:
          if RANK[target] > RANK[layer] or (layer, target) in SIBLINGS:
            problems.append(f"{path}: {layer} includes the higher layer {target}/")
      if layer not in ("ui", "app") and GUI_MODULES.search(text):
        problems.append(f"{path}: {layer} includes Qt widgets/GUI")
      if layer != "platform":
        for m in SYSTEM_HEADER.finditer(text):
          problems.append(f"{path}: {layer} includes the system header <{m.group(1)}> (only platform/ may)")
  for p in problems:
    print(p)
  return 1 if problems else 0


if __name__ == "__main__":
  sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
