"""Builds con32-run as one file (a zipapp): python3 build_zipapp.py OUTPUT [INTERPRETER], where
INTERPRETER starts it (default: /usr/bin/env python3; a Debian package names /usr/bin/python3)."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from con32run.onefile import INTERPRETER, write_one_file  # noqa: E402

write_one_file(Path(sys.argv[1]), sys.argv[2] if len(sys.argv) > 2 else INTERPRETER)
