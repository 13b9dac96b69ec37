#!/usr/bin/env bash
# Project.exe with its input from /dev/null and its output to a file: it ends with exit code 0
# at once, and the file holds everything the program writes.
set -uo pipefail
mkdir -p "$WORK"
out="$WORK/out.txt"
rm -f "$out"
"$RUN_CONSOLE" --timeout 900 --dir "$WORK" --stdin /dev/null --stdout "$out" -- "$EXE"
code=$?
[ "$code" -eq 0 ] || { echo "FAIL: exit code $code"; exit 1; }
python3 - "$out" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
h = rb"[0-9A-F]{8}"
want = (rb"MASM program example\r\n"
        rb"My name is --Velmorantix-- and this is my second assembly class\r\n"
        rb"\r\n"
        rb"  EAX=0000FFEC  EBX=" + h + rb"  ECX=" + h + rb"  EDX=" + h + rb"\r\n"
        rb"  ESI=" + h + rb"  EDI=" + h + rb"  EBP=" + h + rb"  ESP=" + h + rb"\r\n"
        rb"  EIP=" + h + rb"  EFL=" + h + rb"  CF=0  SF=1  ZF=0  OF=0  AF=1  PF=0\r\n"
        rb"\r\n"
        rb"Press any key to continue...")
if not re.fullmatch(want, data):
    print("FAIL: the output file holds", data)
    sys.exit(1)
print("PASS: redirected run,", len(data), "bytes")
PY
