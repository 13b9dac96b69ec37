"""Builds con32-run as one file (a zipapp): python3 build_zipapp.py OUTPUT."""
import sys
import zipapp
from pathlib import Path

here = Path(__file__).resolve().parent


def wanted(path: Path) -> bool:
    return path.parts[0] == "con32run" and "__pycache__" not in path.parts


zipapp.create_archive(here, sys.argv[1], interpreter="/usr/bin/env python3",
                      main="con32run.cli:run", filter=wanted, compressed=True)
