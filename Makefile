# Wraps CMake; needs GNU make. `make demo` starts the program on a generated ZOL.EXE;
# `make check` builds and runs every test. The program alone (make, make demo, make
# install) needs only a C++ compiler, CMake and Ninja; the packages of the other
# targets are installed by those targets (tools/ensure-packages).
APP_PACKAGES := cmake ninja-build g++
TEST_PACKAGES := $(APP_PACKAGES) pkg-config libgtest-dev libvterm-dev libbenchmark-dev python3 \
  jq zsh mtools dosfstools fdisk qemu-utils qemu-system-x86 qemu-system-common libnbd0 dosbox \
  gzip tmux screen
FUZZ_PACKAGES := clang libclang-rt-dev
# The unit tests of the libc++ and 32-bit builds link a GoogleTest built from
# Debian's source package (googletest), since libgtest-dev's is 64-bit libstdc++.
LIBCXX_PACKAGES := $(APP_PACKAGES) clang libc++-dev libc++abi-dev googletest
M32_PACKAGES := $(APP_PACKAGES) g++-multilib googletest
FORMAT_PACKAGES := clang-format
DEMO_DIR := build/demo

.PHONY: all build demo clean
all: build

# A build directory is configured from its preset once, and again when the presets
# change; after that CMake itself notices changed CMakeLists.
build/%/CMakeCache.txt: CMakePresets.json
	cmake --preset $* >/dev/null

build:
	@tools/ensure-packages $(APP_PACKAGES)
	@$(MAKE) -s --no-print-directory build/app/CMakeCache.txt
	cmake --build --preset app
	@ln -sfn app/zolcfg build/zolcfg

demo: build
	@mkdir -p $(DEMO_DIR)
	@[ -e $(DEMO_DIR)/ZOL.EXE ] || build/app/makedemoexe $(DEMO_DIR)/ZOL.EXE
	cd $(DEMO_DIR) && ../zolcfg

clean:
	rm -rf build

# --- make check ---------------------------------------------------------------------
# Runs the targets in CHECK_STEPS one after another, fastest first, stops at the
# first that fails, and ends with one verdict over all it ran: the skips, each with
# its reason, then "N passed, N failed, N skipped". Each step's output goes to
# build/check/STEP.log; the screen shows one line per step, and the end of the log
# of a step that failed. Every step gets build/check/tmp as its TMPDIR, and the
# verdict fails when anything is left there. The verdict is the last line also when
# a step failed: make would write its own "Error 1" after it, so a failed check ends
# make by SIGPIPE, which neither make nor a shell reports, and make check exits 141
# (where SIGPIPE is ignored, make reports the error as usual).
#
# To add a step: write a target that runs it and fails when it fails, and put its
# name into CHECK_STEPS where it should run. Its checks are counted from what it
# prints: the tests of each ctest summary (so a new ctest test counts by itself; run
# ctest through tools/run-ctest so that its skipped tests are named); else its own
# last line of the form "N passed, N failed[, N skipped]"; else the step is one. Each
# line it prints as "SKIPPED what: why" is named in the verdict.
CHECK_STEPS := format-check test-unit test-e2e test-asan m32 libcxx test-windows build-fuzz pkg-check realterm
CHECK_DIR := build/check

.PHONY: check dev test-unit test-e2e test-asan build-fuzz format format-check
check:
	@tools/check-step begin $(CHECK_DIR)
	@TMPDIR="$(abspath $(CHECK_DIR))/tmp"; export TMPDIR; \
	for step in $(CHECK_STEPS); do \
	  tools/check-step run $(CHECK_DIR) $$step $(MAKE) --no-print-directory $$step || break; \
	done; \
	tools/check-step verdict $(CHECK_DIR) $(CHECK_STEPS) || { kill -PIPE $$PPID; exit 1; }

# The builds of make check run their CMake workflow presets (CMakePresets.json):
# configure, then build. The tests' build: the program, the tests and the benchmarks'
# smoke test.
dev:
	@tools/ensure-packages $(TEST_PACKAGES)
	cmake --workflow --preset dev

# Tests that run real processes in pseudo-terminals carry the label e2e.
test-unit: dev
	tools/run-ctest build/dev --preset dev --label-exclude e2e

test-e2e: dev
	tools/run-ctest build/dev --preset dev --label-regex e2e

test-asan:
	@tools/ensure-packages $(TEST_PACKAGES)
	cmake --workflow --preset asan
	tools/run-ctest build/asan --preset asan

# The fuzz targets are only run by make fuzz; here they must at least build.
build-fuzz:
	@tools/ensure-packages $(TEST_PACKAGES) $(FUZZ_PACKAGES)
	cmake --workflow --preset fuzz

# Every C++ file of ours as .clang-format (Debian's clang-format 14) lays it out.
CLANG_FORMAT ?= clang-format
FORMAT_FILES = $(shell find base host kit files config dialogs shell tests bench tools \
                 -name '*.cpp' -o -name '*.h' | sort)

format:
	@tools/ensure-packages $(FORMAT_PACKAGES)
	$(CLANG_FORMAT) -i $(FORMAT_FILES)

format-check:
	@tools/ensure-packages $(FORMAT_PACKAGES)
	$(CLANG_FORMAT) --dry-run --Werror $(FORMAT_FILES)

# --- Fuzzing --------------------------------------------------------------------------
# Each fuzz target for FUZZ_SECONDS (a minute by default), starting from its seed
# corpus; new inputs go to build/fuzz/corpus-NAME, findings to build/fuzz/.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := decoder editfield patcher menu image

.PHONY: fuzz
fuzz: build-fuzz
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus-$$t && \
	  build/fuzz/tests/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build/fuzz/ \
	    build/fuzz/corpus-$$t tests/fuzz/corpus/$$t || exit 1; \
	done

# --- Portability: the program and the unit tests with clang and LLVM's libc++, and
# for 32-bit x86 (g++ -m32: 32-bit long and size_t, off_t made 64-bit). Neither
# builds the end-to-end tests or the benchmarks, which need libvterm.
.PHONY: libcxx m32
libcxx:
	@tools/ensure-packages $(LIBCXX_PACKAGES)
	cmake --workflow --preset libcxx
	tools/run-ctest build/libcxx --preset libcxx

m32:
	@tools/ensure-packages $(M32_PACKAGES)
	cmake --workflow --preset m32
	tools/run-ctest build/m32 --preset m32

# --- Installing, packaging, pictures ------------------------------------------------
# make install [PREFIX=/usr/local] [DESTDIR=stage]; make uninstall with the same two.
# make deb builds build/deb/zolcfg_*.deb with Debian's hardening flags, the same bytes
# for the same commit (SOURCE_DATE_EPOCH, when unset, is the last commit's time);
# make screens renders docs/screens/*.svg again from the program.
PREFIX ?= /usr/local
PKG_PACKAGES := lintian dpkg-dev man-db groff-base gzip tmux
DEB_DIR := build/deb
# What make install puts under PREFIX, for make uninstall.
INSTALLED := bin/zolcfg share/man/man1/zolcfg.1.gz share/bash-completion/completions/zolcfg \
  share/zsh/vendor-completions/_zolcfg
GIVEN_EPOCH := $(SOURCE_DATE_EPOCH)
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

.PHONY: install uninstall deb screens pkg-check pkg-apt-check
# The program goes in stripped: the build keeps its debugging information.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build/app --prefix "$(PREFIX)" --strip

uninstall:
	rm -f $(addprefix "$(DESTDIR)$(PREFIX)"/,$(INSTALLED))

LAST_COMMIT_TIME = $(shell git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)
deb: export SOURCE_DATE_EPOCH = $(or $(GIVEN_EPOCH),$(LAST_COMMIT_TIME))
deb:
	@tools/ensure-packages $(APP_PACKAGES) $(PKG_PACKAGES)
	cmake -S . -B $(DEB_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLCFG_TESTS=OFF \
	  -DZOLCFG_BENCH=OFF -DZOLCFG_STATIC=OFF -DZOLCFG_WERROR=ON -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CXXFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" >/dev/null
	cmake --build $(DEB_DIR)
	rm -f $(DEB_DIR)/zolcfg_*.deb
	cd $(DEB_DIR) && cpack -G DEB >/dev/null
	@ls $(DEB_DIR)/zolcfg_*.deb

screens: dev
	ZOLCFG_UPDATE_SCREENS=1 build/dev/tests/screens_tests --gtest_brief=1

# The manual page, make install and uninstall into a stage, the package through
# lintian, built twice to the same bytes, installed with dpkg into a directory of its
# own, used there and removed again: nothing outside the tree changes.
pkg-check: deb build
	@tools/ensure-packages $(PKG_PACKAGES)
	tools/check-package $(DEB_DIR)

# The same, but installed on this machine with apt and removed again (root only; not
# part of make check).
pkg-apt-check: deb build
	@tools/ensure-packages $(PKG_PACKAGES)
	tools/check-package --apt $(DEB_DIR)

# --- Benchmarks: `make bench` prints the table and keeps it in build/bench-table.md.
# dialog and whiptail run beside zolcfg for comparison. The programs that start up are
# linked statically, as zolcfg is; the micro-benchmarks link Google Benchmark, which
# Debian ships as a shared library only, dynamically.
BENCH_PACKAGES := $(APP_PACKAGES) pkg-config libvterm-dev libbenchmark-dev python3 dialog whiptail \
  dosfstools mtools qemu-utils qemu-system-common libnbd0
BENCH_PYTHON := $(firstword $(wildcard /usr/bin/python3) python3)

.PHONY: bench
bench:
	@tools/ensure-packages $(BENCH_PACKAGES)
	cmake --workflow --preset bench
	$(BENCH_PYTHON) bench/RunBench.py --bin build/bench/bench --zolcfg build/bench/zolcfg \
	  --micro build/bench/bench/zolcfg_microbench --markdown build/bench-table.md

# --- Real terminals: keys typed and one click path in real terminal emulators under
# Xvfb (Alacritty under twm) and, for foot, under a headless sway, read back from the
# ZOL.EXE that zolcfg saves, and the Linux console of Debian's kernel in QEMU (its
# package downloaded into build/realterm/console, only its vmlinuz and the Speakup
# modules unpacked), its screens compared with zolcfg's own (zolcfg_screen); and the
# screen readers Speakup and BRLTTY on that console and Fenrir in tmux, each with
# what it must say or show (readers.py). Prints which terminals and readers ran; a
# terminal that is skipped fails unless realterm.py lists it as a known limit.
REALTERM_PACKAGES := python3 python3-pyte xvfb xdotool x11-apps dbus-daemon xterm rxvt-unicode \
  x11-utils twm stterm kitty mlterm konsole gnome-terminal alacritty qemu-system-x86 \
  busybox-static kbd console-data foot sway grim brltty fenrir qemu-utils mtools dosfstools
REALTERM_PYTHON := /usr/bin/python3

.PHONY: realterm
realterm: dev
	@tools/ensure-packages $(REALTERM_PACKAGES)
	$(REALTERM_PYTHON) tests/realterm/realterm.py --zolcfg build/dev/zolcfg \
	  --makedemo build/dev/makedemoexe --screen build/dev/tests/zolcfg_screen \
	  --out build/realterm

# --- Windows: zolcfg.exe for 64-bit Windows, cross-built statically with Debian's
# mingw-w64 (make windows); the unit tests built for Windows and zolcfg.exe's end-to-end
# tests under Wine, in a prefix of their own in TMPDIR (make test-windows, a step of make
# check: tests/windows/wine_check.py); the release zip with the README and the manual as
# text (make windows-zip).
WINDOWS_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64-posix
WINE_PACKAGES := $(WINDOWS_PACKAGES) googletest wine wine64 python3 tmux xvfb xdotool mtools dosfstools
WINDOWS_ZIP_PACKAGES := $(WINDOWS_PACKAGES) zip groff-base
WINDOWS_VERSION := $(shell grep -m1 -o 'zolcfg VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
WINDOWS_ZIP = build/windows/zolcfg-$(WINDOWS_VERSION)-windows-x64.zip

.PHONY: windows test-windows windows-zip
windows:
	@tools/ensure-packages $(WINDOWS_PACKAGES)
	cmake --workflow --preset windows
	@ls build/windows/zolcfg.exe

test-windows:
	@tools/ensure-packages $(WINE_PACKAGES)
	cmake --workflow --preset wintest
	python3 tests/windows/wine_check.py --build build/wintest

# The same bytes for the same commit: the files' times are the last commit's.
windows-zip: export SOURCE_DATE_EPOCH = $(or $(GIVEN_EPOCH),$(LAST_COMMIT_TIME))
windows-zip: windows
	@tools/ensure-packages $(WINDOWS_ZIP_PACKAGES)
	rm -rf build/windows/zip $(WINDOWS_ZIP)
	mkdir -p build/windows/zip/zolcfg
	x86_64-w64-mingw32-strip -o build/windows/zip/zolcfg/zolcfg.exe build/windows/zolcfg.exe
	sed 's/$$/\r/' README.md > build/windows/zip/zolcfg/README.txt
	groff -man -Tascii -P-cbu docs/zolcfg.1 | sed 's/$$/\r/' > build/windows/zip/zolcfg/zolcfg.txt
	sed 's/$$/\r/' LICENSE > build/windows/zip/zolcfg/LICENSE.txt
	touch -d @$$SOURCE_DATE_EPOCH build/windows/zip/zolcfg build/windows/zip/zolcfg/*
	cd build/windows/zip && TZ=UTC zip -X -q -r ../$(notdir $(WINDOWS_ZIP)) zolcfg
	@ls $(WINDOWS_ZIP)
