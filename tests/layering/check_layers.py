#!/usr/bin/env python3
"""Fails when a source file includes a layer above its own, Qt widgets/GUI below the UI layer, or
a header of the operating system outside src/platform (the one layer that talks to the system), or
within src/platform a header of one system outside that system's files (x_posix.cpp, x_win.cpp)."""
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
# Headers of POSIX, Linux and X11, and headers of Windows; the C and C++ standard headers stay
# allowed everywhere (signal handling excepted: it is the system's).
POSIX_HEADER = (
    r'(?:unistd|fcntl|pwd|grp|signal|dirent|dlfcn|spawn|poll|termios|pthread|'
    r'semaphore|sched|mntent|syslog|utime|glob|fnmatch|ftw|libgen|netdb|ifaddrs)\.h|csignal|'
    r'(?:sys|linux|asm|netinet|arpa|net|xcb|X11)/[^>]+')
WINDOWS_HEADER = (
    r'(?:windows|winbase|winnt|winreg|winuser|winsock2?|ws2tcpip|shlobj|shellapi|shlwapi|'
    r'objbase|tlhelp32|psapi|processthreadsapi|io|direct|process|winioctl|knownfolders|'
    r'shobjidl|combaseapi|synchapi|fileapi|handleapi|sddl|aclapi|lmcons|winerror)\.h')


def _includes(pattern):
  return re.compile(r'^[ \t]*#\s*include\s*<(' + pattern + r')>', re.MULTILINE | re.IGNORECASE)


SYSTEM_HEADER = _includes(POSIX_HEADER + '|' + WINDOWS_HEADER)
POSIX_INCLUDE = _includes(POSIX_HEADER)
WINDOWS_INCLUDE = _includes(WINDOWS_HEADER)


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
      else:
        # Within platform each system has its own files: x_posix.cpp for Linux, x_win.cpp for
        # Windows; the shared files (headers among them) include neither system's headers.
        if not name.endswith("_posix.cpp"):
          for m in POSIX_INCLUDE.finditer(text):
            problems.append(f"{path}: <{m.group(1)}> belongs in a *_posix.cpp file")
        if not name.endswith("_win.cpp"):
          for m in WINDOWS_INCLUDE.finditer(text):
            problems.append(f"{path}: <{m.group(1)}> belongs in a *_win.cpp file")
  for p in problems:
    print(p)
  return 1 if problems else 0


if __name__ == "__main__":
  sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
