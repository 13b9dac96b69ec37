#!/usr/bin/env bash
# hostile_handles.exe, which reads lines, numbers and keys, writes text, numbers, registers and
# an error report, and dumps unreadable memory and frames that reach beyond their memory, with
# hostile standard handles: input closed and output on a full disk; input from /dev/null and
# output closed; input from a pipe that closes in the middle of a line and output to a file.
# Each run ends with exit code 0 and the reads it notes; the third one's dumps are checked line
# by line: question marks wherever memory cannot be read.
set -uo pipefail
source "$(dirname "$RUN_CONSOLE")/console-lib.sh"
exe=$(realpath "$BIN/hostile_handles.exe")
mkdir -p "$WORK"
cd "$WORK" || exit 1
rm -rf ./*.status closed-in-full-out null-in-closed-out pipe-in
q=$(printf %q "$exe")
cat > cases.sh <<CASES
run() { mkdir -p "\$1"; (cd "\$1" && bash -c "\$2"); echo \$? > "\$1.status"; }
run closed-in-full-out "wine $q <&- >/dev/full"
run null-in-closed-out "wine $q </dev/null >&-"
run pipe-in "printf 'hello world\\\\n4' | wine $q >out.txt"
CASES
console_start 80 25 "cd $(printf %q "$WORK") && bash cases.sh"
trap console_stop EXIT

deadline=$((SECONDS + 1350))
failed=0
for c in closed-in-full-out null-in-closed-out pipe-in; do
  while [ ! -s "$c.status" ] && [ $SECONDS -lt $deadline ]; do sleep 1; done
  if [ ! -s "$c.status" ]; then
    echo "FAIL $c: hostile_handles.exe did not end"; console_capture | sed 's/^/  | /'; exit 1
  fi
  code=$(cat "$c.status")
  [ "$code" = 0 ] || { echo "FAIL $c: exit code $code"; failed=1; }
done

python3 - <<'PY' || failed=1
import re, sys

reads_at_end = ["unsigned 0 set", "signed 0 clear", "hex 0 set", "poll no key", "wait 00 00",
                "pause returned", "attr 0007 size 0x0"]
first_lines = {"closed-in-full-out": ["line 0 []", "line 0 []"],
               "null-in-closed-out": ["line 0 []", "line 0 []"],
               # 8 bytes keep 7 characters and the rest of the line is skipped; the pipe then
               # ends in the middle of the next line
               "pipe-in": ["line 7 [hello w]", "line 1 [4]"]}
stack_notes = [r"stack top (readable|unreadable), (\d+) parameters",
               r"stack bottom (readable|unreadable), (\d+) locals", "dumps returned", "end"]
failed = False
notes = {}
for case, first in first_lines.items():
    try:
        got = open(f"{case}/hostile_results.txt").read().splitlines()
    except OSError:
        print(f"FAIL {case}: no results"); failed = True; continue
    want = first + reads_at_end
    ok = got[:len(want)] == want and len(got) == len(want) + len(stack_notes)
    ok = ok and all(re.fullmatch(p, g) for p, g in zip(stack_notes, got[len(want):]))
    if not ok:
        print(f"FAIL {case}: results differ:"); print("  " + "\n  ".join(got)); failed = True
    else:
        print(f"PASS {case}: " + "; ".join(got[:len(want) - 1]))
        notes[case] = got[len(want):]

def frame(text, pos, header, lines, check):
    """Checks one frame dump at pos; check(index, word, offset, label) says what to expect."""
    assert text.startswith(header + "\r\n\r\n", pos), f"no '{header}' at {pos}: {text[pos:pos+60]!r}"
    pos += len(header) + 4
    for index in range(lines, 0, -1):
        end = text.index("\r\n", pos)
        line = text[pos:end]
        m = re.fullmatch(r"([0-9A-F]{8}|\?{8})  ebp([+-]\d+) \((parameter|return address|saved ebp"
                         r"|local variable|saved register)\)( <--- ebp)?( <--- esp)?", line)
        assert m, f"line {index}: {line!r}"
        check(index, m.group(1), int(m.group(2)), m.group(3))
        assert bool(m.group(5)) == (index == 1), f"line {index}: {line!r}"
        pos = end + 2
        if index == 1:
            assert text.startswith("\r\n", pos), "no empty line after the last line"
            pos += 2
    return pos

try:
    out = open("pipe-in/out.txt", "rb").read().decode("latin-1")
    assert out.startswith("Press any key to continue...\r\ntext c42-420000BEEF0000 0101\r\n"), out[:80]
    assert re.search(r"\r\n  EAX=[0-9A-F]{8}  EBX=", out), "no register dump"
    assert "Error 2: " in out, "no error report"
    pos = out.index("\r\ndumps") + len("\r\ndumps")
    rule = "-" * 31 + "\r\n"
    m = re.compile(r"\r\nDump of offset ([0-9A-F]{8})\r\n" + rule).match(out, pos)
    dumps = []
    while m:
        body_end = out.index("\r\n", m.end())
        body = out[m.end():body_end]
        pos = body_end + 2
        if len(body) == 48:  # a full line of bytes: the rest follows on the next line
            body_end = out.index("\r\n", pos)
            body += "|" + out[pos:body_end]
            pos = body_end + 2
        dumps.append((int(m.group(1), 16), body))
        m = re.compile(r"\r\nDump of offset ([0-9A-F]{8})\r\n" + rule).match(out, pos)
    e = dumps[1][0]  # the end of the readable page
    want = [(0, "????????  " * 4), (e, "?? " * 16 + "|" + "?? " * 4), (e - 3, "0F 00 A5 ?? ?? ?? "),
            (e - 6, "A500 0FFC A500 ???? "), (e - 6, "0FFCA500  ????????  ????????  "),
            (0xFFFFFFF8, "????????  " * 3)]
    assert dumps == want, f"memory dumps {dumps}"
    assert e % 4096 == 0

    # The fenced frame: its base 16 bytes below the end of the readable page.
    def fenced(index, word, offset, label):
        inside = -4080 <= offset <= 12
        assert word == ("A5%06X" % (4080 + offset) if inside else "?" * 8), (offset, word)
        assert offset == 28 - 4 * (1031 - index), (index, offset)
    pos = frame(out, pos, "Stack Frame for Fenced", 1031, fenced)
    n = notes.get("pipe-in")
    assert n, "no notes on the stacks"
    top_readable, parameters = re.fullmatch(stack_notes[0], n[0]).groups()
    bottom_readable, locals_ = re.fullmatch(stack_notes[1], n[1]).groups()
    parameters, locals_ = int(parameters), int(locals_)
    def beyond_top(index, word, offset, label):
        if index > parameters - 2 and top_readable == "unreadable":
            assert word == "?" * 8, (index, word)
    pos = frame(out, pos, "Stack Frame ", parameters + 2, beyond_top)
    def below_bottom(index, word, offset, label):
        if index <= 2 and bottom_readable == "unreadable":
            assert word == "?" * 8, (index, word)
    pos = frame(out, pos, "Stack Frame ", locals_ + 2, below_bottom)
    assert pos == len(out), f"more output: {out[pos:pos+80]!r}"
    qm = sum(1 for line in out.split("\r\n") if line.startswith("????????  ebp"))
    print(f"PASS dumps: 6 memory dumps, fenced frame of 1031 lines, {parameters} parameters reaching "
          f"beyond the stack's top ({top_readable} there), {locals_} locals reaching below its "
          f"committed bottom ({bottom_readable} there); {qm} frame lines of question marks")
except (AssertionError, OSError, ValueError, IndexError) as problem:
    print(f"FAIL dumps: {problem}")
    failed = True
sys.exit(1 if failed else 0)
PY
exit $failed
