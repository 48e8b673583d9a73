# A thin layer over the CMake presets: each target first installs whatever
# the build needs and is missing.
PRESET ?= default
FUZZ_SECONDS ?= 60

BENCH_ROUNDS ?= 15
PREFIX ?= /usr/local
# The address of the repository that the release's source is published in,
# named with the commit in its notices, bill and copyright file; none by
# default, for a build of a clone that is not the published one.
SOURCE_REPOSITORY ?=
# Paths and names that people give reach the scripts in the environment, as
# they were written: make does not expand them and no recipe pastes them
# into a shell line, so spaces, $, backticks and quotes are only data.
override PREFIX := $(value PREFIX)
export PREFIX
ifneq ($(origin DESTDIR),undefined)
override DESTDIR := $(value DESTDIR)
export DESTDIR
endif
ifneq ($(origin SIGNING_KEY),undefined)
override SIGNING_KEY := $(value SIGNING_KEY)
export SIGNING_KEY
endif
override SOURCE_REPOSITORY := $(value SOURCE_REPOSITORY)
export SOURCE_REPOSITORY
# The preset names the build folder too: build/PRESET.
override PRESET := $(value PRESET)
export PRESET

# The commit's time dates the Debian package and the release archive, so
# that one commit packs the same bytes. It is asked for by each recipe,
# once the target's packages (git among them) are there; one that is given
# is taken as it was written.
ifeq ($(value SOURCE_DATE_EPOCH),)
SOURCE_DATE_EPOCH = $(shell git log -1 --format=%ct 2>/dev/null || echo 0)
else
override SOURCE_DATE_EPOCH := $(value SOURCE_DATE_EPOCH)
endif
export SOURCE_DATE_EPOCH

# The release archive is built for ARCH, as `uname -m` names it: the
# machine's own by default, or aarch64 by cross-compiling, its tests then
# run under qemu's user-mode emulator. Its preset is CMake's to tell, so it
# is asked for only by the recipes, which run once dist-deps has installed
# cmake; scripts/release/arch reads ARCH from the environment.
NATIVE_ARCH := $(shell scripts/release/arch native)
ifeq ($(origin ARCH),undefined)
ARCH := $(NATIVE_ARCH)
else
override ARCH := $(value ARCH)
endif
export ARCH
dist_preset = "$$(scripts/release/arch preset)"

# The tests of preset $(1), and why each skipped test skipped.
run_ctest = scripts/check/run-ctest build/$(1) --preset $(1)

# Runs $(1) and shows what it said only when it fails.
quietly = said=$$($(1) 2>&1) || { printf '%s\n' "$$said" >&2; exit 1; }

.PHONY: help all deps test-deps configure dev-deps dist-deps signing-key package-deps package-test-deps repository-deps mimalloc-object build run test test-sanitize test-memcheck test-package static test-static dist test-dist fuzz lint bench install uninstall package repository clean

all: build

# What it says goes to standard error, so that make run's report pipes.
deps:
	@scripts/setup/install-deps run >&2

test-deps:
	@scripts/setup/install-deps test

dev-deps:
	@scripts/setup/install-deps dev

# Nothing of another architecture is added to dpkg until there is a build
# for it, which cmake (among the machine's own packages, first) tells, and
# the one thing that an archive may lack, mimalloc's source, is known to be
# there.
dist-deps:
	@ARCH=$(NATIVE_ARCH) scripts/setup/install-deps dist
	@scripts/release/arch preset >/dev/null
	@scripts/setup/fetch-mimalloc-source
	@scripts/setup/install-deps dist

package-deps:
	@scripts/setup/install-deps package

package-test-deps:
	@scripts/setup/install-deps package-test

repository-deps:
	@scripts/setup/install-deps repository

# Configured once: from then on the build runs CMake again by itself when a
# CMake file changes. A first configure that works says nothing that a user
# would act on, so only its warnings and errors are shown.
configure: deps
	@[ -f "build/$$PRESET/build.ninja" ] || cmake --preset "$$PRESET" >/dev/null

# Configured afresh, so that the tests come in once their tools are there.
build: test-deps
	cmake --preset "$$PRESET"
	cmake --build --preset "$$PRESET"

# Only the executable: make test builds the rest. Everything but the report
# goes to standard error, so that the report pipes (make -s run | jq .).
run: configure
	@$(call quietly,cmake --build --preset "$$PRESET" --target moon-version-check)
	@"build/$$PRESET/cmd/main/moon-version-check"

test: build
	@$(call run_ctest,"$$PRESET")

# The executable, its manual page, the schema and the documents under PREFIX
# (within DESTDIR, when given, for a staged install); only what it installs
# is built.
install: configure
	cmake --build --preset "$$PRESET" --target moon-version-check manpage changelog
	scripts/install/install "build/$$PRESET" "$$PREFIX"

# Removes what make install put under PREFIX (within DESTDIR), from the record
# that the install keeps there: no build folder is needed.
uninstall:
	scripts/install/uninstall "$$PREFIX"

# A Debian package of the same, in build/package, built by debhelper from
# debian/ (debian/rules says how), without the tests, which make test runs;
# dated by the commit, so that one commit packs the same bytes whoever builds
# it, whatever their umask.
# With ARCH naming another architecture, it is cross-built for it, in a
# folder of its own, its build dependencies the target's through multiarch.
package_dir = "build/package$$(scripts/release/arch cross | sed "s|.\{1,\}|-$$(scripts/release/arch debian)|")"
package: package-deps
	dir=$(package_dir) && cross=$$(scripts/release/arch cross) && host=$$(scripts/release/arch debian) && \
	  DEB_BUILD_OPTIONS="nocheck $${DEB_BUILD_OPTIONS-}" MVC_PACKAGE_DIR="$$dir" \
	  dpkg-buildpackage --build=binary --no-sign --build-profiles=nocheck $${cross:+--host-arch="$$host"} \
	  --buildinfo-option="-u$$dir" --buildinfo-file="$$dir/moon-version-check.buildinfo" \
	  --changes-option="-u$$dir" --changes-file="$$dir/moon-version-check.changes"

# A signed apt repository of the package, and of each other architecture's
# that make package ARCH=... built, in build/repository, written anew:
# SIGNING_KEY names the file of an OpenPGP secret key, kept outside the
# source tree, that signs its Release.
repository: repository-deps package
	rm -rf build/repository
	scripts/package/make-repository build/repository \
	  $(wildcard build/package/moon-version-check_*.deb build/package-*/moon-version-check_*.deb)

# Builds the package, checks its contents and runs it from a scratch root.
test-package: package-test-deps package
	scripts/package/test-package $(package_dir)

# mimalloc as one object file, built from Debian's source package of the
# installed version, for the static executable. The script is run every time
# and rebuilds only what changed: its source, version or flags.
mimalloc-object:
	ARCH=$(NATIVE_ARCH) scripts/release/build-mimalloc-object

# One fully static executable, mimalloc built in, and the suite against it.
static: dist-deps mimalloc-object
	cmake --preset static
	cmake --build --preset static

test-static: static
	@$(call run_ctest,static)

# The release archive of the static executable for ARCH, with its .sha256,
# in build/dist. It needs only what the archive holds, not the tests.
# With SIGNING_KEY naming a minisign secret key, kept outside the source
# tree, the checksum is signed too; minisign asks for the key's password.
# A key that is not there, or that lies in the tree, is refused first,
# before anything is installed or built.
signing-key:
	@scripts/release/make-dist --signing-key

dist: signing-key dist-deps
	scripts/release/build-mimalloc-object
	cmake --preset $(dist_preset) -DMVC_SOURCE_REPOSITORY="$$SOURCE_REPOSITORY"
	cmake --build --preset $(dist_preset) --target moon-version-check manpage changelog
	scripts/release/make-dist build/$(dist_preset) build/dist

# The archive runs in a root of its own, which only root can enter: make
# test-dist says so in one line before it builds anything.
ifneq ($(filter test-dist,$(MAKECMDGOALS)),)
ifneq ($(shell id -u),0)
$(error make test-dist needs root, to run the archive in a root of its own: run it as root or with sudo)
endif
endif

# Checks the archive and runs it in a root with nothing but a static shell,
# on the architecture's baseline CPU, as it runs the end-to-end cases. The
# archive of another architecture is checked against the whole suite, every
# test under the emulator on that CPU, and built a second time from another
# folder.
test-dist: dist
	cmake --build --preset $(dist_preset)
	@if [ -n "$$(scripts/release/arch cross)" ]; then \
	  $(call run_ctest,$(dist_preset)) && scripts/release/check-reproducible --arch "$$ARCH"; \
	else \
	  ctest --preset $(dist_preset) -j "$${CTEST_PARALLEL_LEVEL:-$$(nproc)}" -R '^baseline-cpu\.'; \
	fi
	scripts/release/test-dist build/dist build/$(dist_preset)

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: dev-deps
	$(MAKE) test PRESET=sanitize

# The end-to-end cases with the executable under valgrind's memcheck.
test-memcheck: dev-deps
	cmake --preset memcheck
	cmake --build --preset memcheck
	@$(call run_ctest,memcheck)

# Every fuzz target for FUZZ_SECONDS seconds; findings fail the run.
fuzz: dev-deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	scripts/check/run-fuzzers build/fuzz $(FUZZ_SECONDS)

# The release executable against a minimal C program doing the same job, and
# each step of a long capture (scripts/check/bench says how).
bench: dev-deps
	cmake --preset bench
	cmake --build --preset bench
	scripts/check/bench $(BENCH_ROUNDS)

# shellcheck, clang-format and clang-tidy over the project's own sources.
lint: dev-deps build
	cmake --preset fuzz >/dev/null
	cmake --preset bench >/dev/null
	scripts/check/lint "build/$$PRESET"

clean:
	rm -rf build

# CONTRIBUTING.md's table of commands is the one list of them; each line
# fits 80 columns, every text starts in one column, two spaces or more after
# its command, and a longer command stands on a line of its own.
help:
	@awk '/^## Commands/ { on = 1; next } /^## / { on = 0 } \
	  on && /^\| `/ { at = index($$0, "` | "); command = substr($$0, 4, at - 4); \
	    text = substr($$0, at + 4, length($$0) - at - 5); \
	    gsub(/\\\|/, "|", command); gsub(/`/, "", text); \
	    indent = sprintf("%28s", ""); line = sprintf("  %-26s", command); \
	    if (length(command) > 25) { print "  " command; line = indent } \
	    words = split(text, word, " "); placed = 0; \
	    for (i = 1; i <= words; i++) { \
	      if (placed && length(line) + 1 + length(word[i]) > 80) { print line; line = indent; placed = 0 } \
	      line = line " " word[i]; placed++ } \
	    print line }' CONTRIBUTING.md
