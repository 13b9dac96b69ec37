# The commands: `make demo` runs the demonstration program in this terminal under Wine, `make
# demo-linux` runs it as a Linux program, `make test` builds every build and runs every test,
# `make lint` runs the linters. Each installs what is missing first.
.PHONY: all setup demo demo-linux test test-lint test-host test-sanitize test-linux test-windows check lint bare-root-tarball host sanitize windows linux install install-linux package release clean

JOBS ?= $(shell nproc)
export WINEPREFIX := $(CURDIR)/build/wineprefix
export WINEDEBUG := -all

all: host windows linux

setup:
	@scripts/setup.sh

host: setup
	@cmake --preset host >/dev/null
	@cmake --build --preset host -j $(JOBS)

# The host tests again under AddressSanitizer and UBSan, and the fuzz targets (clang).
sanitize: setup
	@cmake --preset host-sanitize >/dev/null
	@cmake --build --preset host-sanitize -j $(JOBS)

windows: setup
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS)

# The same library and programs as 32-bit Linux programs on the terminal (library/platform/posix).
linux: setup
	@cmake --preset linux >/dev/null
	@cmake --build --preset linux -j $(JOBS)

# The windows build configured once, and again when the presets change (the build itself
# configures again when a CMakeLists.txt changes).
build/windows/CMakeCache.txt: CMakePresets.json | setup
	@cmake --preset windows >/dev/null

# make demo builds only what it runs: Project.exe and the library. Wine's server, with the
# services it brings up, stays a minute after the demonstration ends (then ends by itself), so
# that a next make demo starts without them; a server already running is used as it is. Wine's
# console draws only the cells a program changes onto the terminal, so what the terminal showed
# before stays where the program writes nothing: the terminal is cleared first.
demo: setup build/windows/CMakeCache.txt
	@cmake --build --preset windows --target Project -j $(JOBS)
	@scripts/wine-prefix.sh
	@wineserver -p60 </dev/null >/dev/null 2>&1 || true
	@clear 2>/dev/null || printf '\033[H\033[2J'
	@wine build/windows/Project/Project.exe; status=$$?; echo; echo "Project.exe exited with code $$status"

# The Linux program clears the screen itself: it draws every cell of the terminal.
demo-linux: linux
	@build/linux/Project/Project; status=$$?; echo; echo "Project exited with code $$status"

# The linters (scripts/lint.sh): clang-format, as a check that changes nothing, on the C and C++
# sources, flake8 on the Python, shellcheck on the shell scripts. Each finding is printed with
# its file and line, and any finding fails the command; make test and make check run them too.
lint: setup
	@scripts/lint.sh

# Every build's tests, each build's as soon as it is built (the builds go on side by side), also
# after those of another build failed, and the linters beside them; the last lines say what the
# linters found, then, a line a build, how many tests passed and failed, and the command fails
# when the linters found anything, a test failed or a build did. The host builds' tests compute
# (i386 code, emulated on some machines): one at a time each, and after the others' (nice: their
# time limits allow for the wait), whose longest tests decide when make test ends; the linux and windows builds' mostly wait for a
# terminal, a console or Wine: TEST_JOBS at a time, one more for the windows build's, the
# longest. The release is made before the linux build's tests: release_bare_root tests its
# files. The minimal Debian root of the tests that need one is made (once, with debootstrap) in
# the background while the builds go on.
TEST_JOBS ?= $(JOBS)
test: setup bare-root-tarball
	@rm -rf build/test-logs
	@$(MAKE) --no-print-directory -j 4 test-lint test-host test-sanitize test-linux test-windows; made=$$?; \
	  scripts/test-builds.sh --summary lint host host-sanitize linux windows && exit $$made

test-lint: setup
	@scripts/test-builds.sh --run lint
test-host: host
	@scripts/test-builds.sh --run "nice host"
test-sanitize: sanitize
	@scripts/test-builds.sh --run "nice host-sanitize"
test-linux: linux release
	@scripts/test-builds.sh --run "linux -j $(TEST_JOBS)"
test-windows: windows
	@scripts/test-builds.sh --run "windows -j $$(( $(TEST_JOBS) + 1 ))"

# The quick check between two full runs: the host build's tests (every operation against the
# simulated console, the runner's unit tests), and the linters beside them.
check: host
	@scripts/test-builds.sh lint "host -j $(JOBS)"

bare-root-tarball:
	@python3 tests/bareroot/bareroot.py --tarball-in-background

install: windows
	@cmake --install build/windows --prefix $(or $(PREFIX),build/install)

install-linux: linux
	@cmake --install build/linux --prefix $(or $(PREFIX),build/install-linux)

# The Windows package: build/windows/package/con32-<version>-win32.zip.
package: windows
	@cd build/windows && cpack

# The files of a release in build/release/: the Windows zip, the Linux library as a Debian package
# and a tarball, con32-run as a Debian package, a wheel and one file, and SHA256SUMS
# (packaging/release.py). The system's Python: it builds the wheel with Debian's setuptools.
release: windows linux
	@/usr/bin/python3 packaging/release.py

clean:
	rm -rf build
