"""Builds con32-run as one file (a zipapp): python3 build_zipapp.py OUTPUT."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from con32run.onefile import write_one_file  # noqa: E402

write_one_file(Path(sys.argv[1]))
