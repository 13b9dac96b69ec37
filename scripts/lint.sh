#!/usr/bin/env bash
# The project's linters over its sources, each finding printed with its file and line:
#  - clang-format, as a check that changes nothing (.clang-format), on the C and C++ sources;
#  - flake8 (.flake8) on the Python: the .py files and the scripts whose first line runs python;
#  - shellcheck on the shell scripts: the .sh files and those whose first line runs sh or bash.
# The files are those git knows and the new ones it does not ignore (without git, every file
# but those under build/). Each linter runs whatever the others found, and the last line sums
# them up. Exits 1 when any of them found anything, 2 when one of them is missing.
#
#   scripts/lint.sh        (make lint; make test and make check run it too)
#
# A C or C++ source that clang-format would change: `clang-format -i FILE` changes it so.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

for tool in clang-format flake8 shellcheck; do
  command -v "$tool" >/dev/null ||
    { echo "lint: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

# The project's files, one a line.
project_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard
  else
    find . \( -path ./build -o -path ./.git -o -path ./runner/build -o -name __pycache__ \) -prune \
      -o -type f -print | sed 's|^\./||'
  fi
}

sources=() python=() shell=()
while IFS= read -r file; do
  [ -f "$file" ] || continue  # known to git, but deleted from the work tree
  case $file in
    *.cpp | *.cc | *.cxx | *.c | *.h | *.hpp) sources+=("$file"); continue ;;
    *.py) python+=("$file"); continue ;;
    *.sh) shell+=("$file"); continue ;;
  esac
  first=""
  IFS= read -r first <"$file" 2>/dev/null
  if [[ $first =~ ^\#!.*python ]]; then
    python+=("$file")
  elif [[ $first =~ ^\#!.*[/\ ](ba|da)?sh([[:space:]]|$) ]]; then
    shell+=("$file")
  fi
done < <(project_files | LC_ALL=C sort)

findings=0 counts=""
# check NAME PATTERN COMMAND...: runs a linter over its files and prints what it says; a line of
# its output that matches PATTERN is a finding. A linter that fails without a finding it names
# (it could not read its settings, say) counts as one.
check() {
  local name=$1 pattern=$2 output status=0 found
  shift 2
  output=$("$@" 2>&1) || status=$?
  [ -z "$output" ] || printf '%s\n' "$output"
  found=$(grep -cE -- "$pattern" <<<"$output")
  if [ "$status" -ne 0 ] && [ "$found" -eq 0 ]; then
    echo "lint: $name failed (status $status) without naming a finding"
    found=1
  fi
  findings=$((findings + found))
  counts+="${counts:+, }$name $found"
}

location='^[^:]+:[0-9]+:[0-9]+: '
if [ ${#sources[@]} -gt 0 ]; then
  check clang-format "$location.*\[-Wclang-format-violations\]" \
    clang-format --dry-run --Werror "${sources[@]}"
fi
if [ ${#python[@]} -gt 0 ]; then
  check flake8 "$location" flake8 "${python[@]}"
fi
if [ ${#shell[@]} -gt 0 ]; then
  check shellcheck "$location" shellcheck -f gcc "${shell[@]}"
fi

checked="clang-format ${#sources[@]} files, flake8 ${#python[@]}, shellcheck ${#shell[@]}"
if [ "$findings" -eq 0 ]; then
  echo "lint: no findings ($checked)"
  exit 0
fi
noun=findings
if [ "$findings" -eq 1 ]; then noun=finding; fi
echo "lint: $findings $noun ($counts), each above with its file and line"
exit 1
