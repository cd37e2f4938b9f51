# `make` installs what building it needs and builds build/tarvel_options.vrx
# and the examples, no test fixture; every other target installs what the
# workbench and the tests need;
# `make qdsim` builds the module and qdsim only (build/linux/tools/qdsim/qdsim);
# `make check` builds everything and runs every test;
# `make update-transcripts` rewrites tests/e2e/*.expected from the current module.
# `make storyboard` writes the example provider's storyboard page,
# build/storyboard.html (see tools/qdsim/README.md).
# `make preview [ARGS="my.dll:MyPatch_Register ..."]` serves the live preview
# (tools/preview/README.md); without ARGS, of the example provider.
# `make dist` packs the release and the SDK into build/dist (see CHANGELOG.md).
# `make format` lays the C and C++ code out with .clang-format; `make check`
# fails on a file that differs from that layout.
# `make check-wine` holds the stand-ins against Windows itself: Wine in a
# virtual machine (tools/winrun.sh; the image is built when missing); no part
# of `make check`.
# `make QD_SIGNATURE_FILE=path` signs with that 256-byte block (kept for later
# builds; `make QD_SIGNATURE_FILE=` goes back to the zero block).

SHELL       := /bin/bash
.SHELLFLAGS := -o pipefail -ec
# Only what is news: errors and warnings, not the list of targets up to date.
QUIET      := | { grep -v '^\[ *[0-9]*%\] Built target' || true; }

MODULE_DIR := build/module
LINUX_DIR  := build/linux
JOBS       ?= 2

.PHONY: all module qdsim check check-wine update-transcripts storyboard preview dist deps test-deps format clean

all: module

deps:
	@tools/install-deps.sh module

test-deps:
	@tools/install-deps.sh all

$(MODULE_DIR)/CMakeCache.txt: | deps
	@cmake -S . -B $(MODULE_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=Release --log-level=WARNING >/dev/null

module: deps $(MODULE_DIR)/CMakeCache.txt
ifneq ($(origin QD_SIGNATURE_FILE),undefined)
	@cmake -S . -B $(MODULE_DIR) -DQD_SIGNATURE_FILE="$(if $(QD_SIGNATURE_FILE),$(abspath $(QD_SIGNATURE_FILE)))" --log-level=WARNING >/dev/null
endif
	@cmake --build $(MODULE_DIR) -j $(JOBS) -- --no-print-directory -s $(QUIET)

$(LINUX_DIR)/CMakeCache.txt: | test-deps $(MODULE_DIR)/CMakeCache.txt
	@cmake -S . -B $(LINUX_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DQD_MODULE_DIR=$(abspath $(MODULE_DIR)) --log-level=WARNING >/dev/null

# The Linux tree builds the module tree itself before anything that runs it.
qdsim: module test-deps $(LINUX_DIR)/CMakeCache.txt
	@cmake --build $(LINUX_DIR) --target qdsim -j $(JOBS) -- --no-print-directory -s $(QUIET)

check: module test-deps $(LINUX_DIR)/CMakeCache.txt
	@cmake --build $(LINUX_DIR) -j $(JOBS) -- --no-print-directory -s $(QUIET)
	@cd $(LINUX_DIR) && env -u QD_UPDATE_TRANSCRIPTS ctest --output-on-failure -j $(JOBS)

check-wine: module test-deps $(LINUX_DIR)/CMakeCache.txt
	@cmake --build $(MODULE_DIR) --target test_fixtures -j $(JOBS) -- --no-print-directory -s $(QUIET)
	@cmake --build $(LINUX_DIR) --target run_fixture -j $(JOBS) -- --no-print-directory -s $(QUIET)
	@tests/wine/check.sh $(MODULE_DIR) $(LINUX_DIR)

# Plays every transcript test and keeps what qdsim printed as its new
# expected output; review the result with `git diff tests/e2e` before committing.
update-transcripts: qdsim
	@cd $(LINUX_DIR) && QD_UPDATE_TRANSCRIPTS=1 ctest -L transcript -j $(JOBS) --output-on-failure
	@git diff --stat -- 'tests/e2e/*.expected' 2>/dev/null || true

ARGS ?= $(MODULE_DIR)/examples/example_provider.dll:ExampleProvider_Register
preview: qdsim
	@node tools/preview/server.js $(ARGS)

storyboard: module test-deps $(LINUX_DIR)/CMakeCache.txt
	@cmake --build $(LINUX_DIR) --target storyboard -j $(JOBS) -- --no-print-directory -s $(QUIET)

dist: qdsim
	@cmake --build $(LINUX_DIR) --target dist -- --no-print-directory -s $(QUIET)

format: test-deps
	@tools/format.sh

# The build trees, and the game folders qdsim makes where it runs
# (`qdsim-game` by default) anywhere in the source tree.
clean:
	rm -rf build
	find . -path ./.git -prune -o -type d -name qdsim-game -prune -exec rm -rf {} +
