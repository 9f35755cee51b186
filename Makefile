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
