# A thin layer over the CMake presets: each target first installs whatever
# the build needs and is missing.
PRESET ?= default
BUILD_DIR := build/$(PRESET)
FUZZ_SECONDS ?= 60
JOBS := $(shell nproc)

BENCH_ROUNDS ?= 15
PREFIX ?= /usr/local

.PHONY: all deps dev-deps build run test test-sanitize test-memcheck test-package fuzz lint bench install package clean

all: build

deps:
	@scripts/install-deps

dev-deps:
	@scripts/install-deps dev

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: build
	"$(BUILD_DIR)/cmd/main/moon-version-check"

test: build
	ctest --preset $(PRESET) -j $(JOBS)

# The executable, its manual page and the report schema under PREFIX.
install: build
	cmake --install "$(BUILD_DIR)" --prefix "$(PREFIX)"

# A Debian package of the same, in $(BUILD_DIR).
package: dev-deps build
	cd "$(BUILD_DIR)" && cpack -G DEB

# Builds the package, checks its contents and runs it from a scratch root.
test-package: package
	scripts/test-package "$(BUILD_DIR)"

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: dev-deps
	$(MAKE) test PRESET=sanitize

# The end-to-end cases with the executable under valgrind's memcheck.
test-memcheck: dev-deps
	cmake --preset memcheck
	cmake --build --preset memcheck
	ctest --preset memcheck -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS seconds; findings fail the run.
fuzz: dev-deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

# The release executable against a minimal C program doing the same job, as
# ratios measured in one interleaved series.
bench: dev-deps
	cmake --preset bench
	cmake --build --preset bench
	mkdir -p build/bench/work
	build/bench/bench/bench_harness build/bench/cmd/main/moon-version-check \
	  build/bench/bench/floor "$(CURDIR)/build/bench/bench/bin" build/bench/work \
	  $(BENCH_ROUNDS)
	@echo
	@echo "Each step of a long capture, per byte (median of 5)"
	@echo
	build/bench/bench/steps_bench --benchmark_repetitions=5 --benchmark_min_time=0.2

# clang-format and clang-tidy over the project's own sources.
lint: dev-deps build
	cmake --preset fuzz >/dev/null
	cmake --preset bench >/dev/null
	scripts/lint "$(BUILD_DIR)"

clean:
	rm -rf build
