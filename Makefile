# A thin layer over the CMake presets: each target first installs whatever
# the build needs and is missing.
PRESET ?= default
BUILD_DIR := build/$(PRESET)
FUZZ_SECONDS ?= 60
JOBS := $(shell nproc)

.PHONY: all deps build run test test-sanitize test-memcheck fuzz lint clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: build
	$(BUILD_DIR)/cmd/main/moon-version-check

test: build
	ctest --preset $(PRESET) -j $(JOBS)

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	$(MAKE) test PRESET=sanitize

# The end-to-end cases with the executable under valgrind's memcheck.
test-memcheck: build
	ctest --preset memcheck -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS seconds; findings fail the run.
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

# clang-format and clang-tidy over the project's own sources.
lint: build
	scripts/lint $(BUILD_DIR)

clean:
	rm -rf build
