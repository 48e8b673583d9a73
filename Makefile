# A thin layer over the CMake presets: each target first installs whatever
# the build needs and is missing.
PRESET ?= default
BUILD_DIR := build/$(PRESET)

.PHONY: all deps build run test clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: build
	$(BUILD_DIR)/cmd/main/moon-version-check

test: build
	ctest --preset $(PRESET) -j $$(nproc)

clean:
	rm -rf build
