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

clean:
	rm -rf build
