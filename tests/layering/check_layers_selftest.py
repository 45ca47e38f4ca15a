#!/usr/bin/env python3
"""The layer check must catch each kind of violation and accept a clean tree."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

CASES = [
    ("clean", {"engine/a.cpp": '#include "core/x.h"\n#include <QString>\n'}, 0),
    ("core includes engine", {"core/a.cpp": '#include "engine/x.h"\n'}, 1),
    ("engine includes widgets", {"engine/a.h": "#include <QWidget>\n"}, 1),
    ("imaging includes QtGui", {"imaging/a.cpp": "#include <QtGui/QImage>\n"}, 1),
    ("update includes albumlink", {"update/a.cpp": '#include "albumlink/x.h"\n'}, 1),
    ("bridge includes core", {"bridge/a.cpp": '#include "core/x.h"\n'}, 1),
    ("ui uses widgets", {"ui/a.cpp": '#include <QWidget>\n#include "engine/x.h"\n'}, 0),
    ("platform's Linux file", {"platform/a_posix.cpp": "#include <fcntl.h>\n#include <sys/stat.h>\n"
                               "#include <xcb/xcb.h>\n"}, 0),
    ("platform's Windows file", {"platform/a_win.cpp": "#include <windows.h>\n#include <shlobj.h>\n"}, 0),
    ("platform's shared file includes POSIX", {"platform/a.cpp": "#include <unistd.h>\n"}, 1),
    ("platform's shared header includes Windows", {"platform/a.h": "#include <windows.h>\n"}, 1),
    ("platform's Windows file includes POSIX", {"platform/a_win.cpp": "#include <sys/socket.h>\n"}, 1),
    ("platform's Linux file includes Windows", {"platform/a_posix.cpp": "#include <tlhelp32.h>\n"}, 1),
    ("core's Linux file", {"core/a_posix.cpp": "#include <unistd.h>\n"}, 1),
    ("standard headers anywhere", {"core/a.cpp": "#include <cerrno>\n#include <cstdio>\n#include <ctime>\n"}, 0),
    ("bridge uses platform", {"bridge/a.cpp": '#include "platform/file_system.h"\n'}, 0),
    ("core includes unistd", {"core/a.cpp": "#include <unistd.h>\n"}, 1),
    ("engine includes sys/stat", {"engine/a.h": "#include <sys/stat.h>\n"}, 1),
    ("imaging includes csignal", {"imaging/a.cpp": "#include <csignal>\n"}, 1),
    ("bridge includes spawn", {"bridge/a.cpp": "#  include <spawn.h>\n"}, 1),
    ("albumlink includes xcb", {"albumlink/a.cpp": "#include <xcb/xcb_ewmh.h>\n"}, 1),
    ("ui includes Windows", {"ui/a.cpp": "#include <Windows.h>\n"}, 1),
    ("app includes dlfcn", {"app/a.cpp": "#include <dlfcn.h>\n"}, 1),
]

failed = 0
for name, files, expected in CASES:
  with tempfile.TemporaryDirectory() as root:
    for path, text in files.items():
      os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
      with open(os.path.join(root, path), "w") as f:
        f.write(text)
    rc = subprocess.run([sys.executable, CHECK, root], capture_output=True).returncode
    if rc != expected:
      print(f"{name}: exit {rc}, expected {expected}")
      failed = 1
sys.exit(failed)
