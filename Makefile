# Wraps CMake. `make demo` starts the program on a generated ZOL.EXE;
# `make check` builds and runs every test, normal and sanitizer builds.
BUILD_PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libvterm-dev
DEMO_DIR := build/demo

.PHONY: all build demo check test-dev test-asan deps clean

all: build

deps:
	@tools/ensure-packages $(BUILD_PACKAGES)

build: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev
	ln -sfn dev/zolcfg build/zolcfg

demo: build
	@mkdir -p $(DEMO_DIR)
	@[ -e $(DEMO_DIR)/ZOL.EXE ] || build/dev/makedemoexe $(DEMO_DIR)/ZOL.EXE
	cd $(DEMO_DIR) && ../zolcfg

check: build
	ctest --preset dev
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan
	@# The fuzz targets are only run by make fuzz; here they must at least build.
	@tools/ensure-packages $(FUZZ_PACKAGES)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz

clean:
	rm -rf build

# Each fuzz target for FUZZ_SECONDS (a minute by default), starting from its seed
# corpus; new inputs go to build/fuzz/corpus-NAME, findings to build/fuzz/.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := decoder editfield patcher menu
FUZZ_PACKAGES := clang libclang-rt-dev

.PHONY: fuzz
fuzz:
	@tools/ensure-packages $(BUILD_PACKAGES) $(FUZZ_PACKAGES)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build/fuzz/corpus-$$t && \
	  build/fuzz/tests/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=build/fuzz/ \
	    build/fuzz/corpus-$$t tests/fuzz/corpus/$$t || exit 1; \
	done

# --- Installing, packaging, pictures ------------------------------------------------
# make install [PREFIX=/usr/local] [DESTDIR=stage]; make uninstall with the same two.
# make deb builds build/deb/zolcfg_*.deb with Debian's hardening flags; make screens
# renders docs/screens/*.svg again from the program. make check runs pkg-check too.
PREFIX ?= /usr/local
PKG_PACKAGES := lintian dpkg-dev man-db groff-base gzip tmux
DEB_DIR := build/deb
# What make install puts under PREFIX, for make uninstall.
INSTALLED := bin/zolcfg share/man/man1/zolcfg.1.gz

.PHONY: install uninstall deb screens pkg-check
check: pkg-check

install: build
	DESTDIR="$(DESTDIR)" cmake --install build/dev --prefix "$(PREFIX)"

uninstall:
	rm -f $(addprefix "$(DESTDIR)$(PREFIX)"/,$(INSTALLED))

deb:
	@tools/ensure-packages $(BUILD_PACKAGES) $(PKG_PACKAGES)
	cmake -S . -B $(DEB_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOLCFG_TESTS=OFF -DZOLCFG_STATIC=OFF \
	  -DZOLCFG_WERROR=ON \
	  -DCMAKE_CXX_FLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS) $$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)" >/dev/null
	cmake --build $(DEB_DIR)
	rm -f $(DEB_DIR)/zolcfg_*.deb
	cd $(DEB_DIR) && cpack -G DEB >/dev/null
	@ls $(DEB_DIR)/zolcfg_*.deb

screens: build
	ZOLCFG_UPDATE_SCREENS=1 build/dev/tests/screens_tests --gtest_brief=1

# The manual page without warnings, install and uninstall into a stage, the package
# through lintian, and as root a real install and removal with apt.
pkg-check: build deb
	tools/check-package $(DEB_DIR)

# --- Benchmarks: `make bench` prints the table and keeps it in build/bench-table.md.
# dialog and whiptail run beside zolcfg for comparison; libbenchmark-dev builds the
# micro-benchmarks (also for the smoke run inside `make check`).
BENCH_PACKAGES := dialog whiptail libbenchmark-dev
BUILD_PACKAGES += libbenchmark-dev
BENCH_PYTHON := $(firstword $(wildcard /usr/bin/python3) python3)

.PHONY: bench
bench: build
	@tools/ensure-packages $(BENCH_PACKAGES)
	$(BENCH_PYTHON) bench/RunBench.py --bin build/dev/bench --zolcfg build/dev/zolcfg \
	  --micro build/dev/bench/zolcfg_microbench --markdown build/bench-table.md

# --- Real terminals: keys typed in real terminal emulators under Xvfb, read back from
# the ZOL.EXE that zolcfg saves, and the Linux console of Debian's kernel in QEMU.
# Prints which terminals ran and which were skipped.
REALTERM_PACKAGES := python3 xvfb xdotool dbus-daemon xterm rxvt-unicode stterm kitty mlterm \
  konsole gnome-terminal alacritty qemu-system-x86 busybox-static kbd
REALTERM_PYTHON := /usr/bin/python3

.PHONY: realterm
realterm: build
	@tools/ensure-packages $(REALTERM_PACKAGES)
	$(REALTERM_PYTHON) tests/realterm/realterm.py --zolcfg build/dev/zolcfg \
	  --makedemo build/dev/makedemoexe --out build/realterm
