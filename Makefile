# make build: the page (ui/ -> dist/) and the program (build/varlo-viewer), installing nothing.
# make run [ARGS=path]: installs what is missing, builds, starts the viewer.
# make test: installs what is missing, builds a test build (build-test/) whose settings point at
# servers on 127.0.0.1, then runs the native tests, the native layout check, the page's checks
# (styles, scripts, layers), each fuzz target over its seed corpus, the page and end-to-end tests;
# their waits follow one time scale, measured after the builds (VARLO_TEST_TIME_SCALE=3 sets it).
# make format: lays out the native sources with clang-format (.clang-format); make test checks it.
# make tidy: clang-tidy's fault checks (.clang-tidy) over src/ and tests/native; make test runs it.
# make fuzz [FUZZ_SECONDS=60]: builds the fuzz targets (build-fuzz/, clang with libFuzzer and the
# address and undefined-behaviour sanitizers) and runs each for FUZZ_SECONDS, growing its corpus in
# build-fuzz/corpus/.
SHELL := /bin/bash
.SHELLFLAGS := -euo pipefail -c
JOBS := $(shell nproc)
ARGS ?=

# Addresses of the local servers that the tests start in place of the public services.
TEST_SETTINGS := \
  -DVARLO_GEOCODING_BASE=http://127.0.0.1:18473 \
  -DVARLO_UPDATE_ENDPOINT=https://127.0.0.1:18474/releases/latest.json

# The update test: a signing key made once, the authority file that its HTTPS server writes, and a
# second build calling itself 1.11.0, the release that it installs.
UPDATE_KEY := build-test/update-signing
UPDATE_CA := $(CURDIR)/build-test/update-ca.pem
UPDATE_SETTINGS = -DVARLO_UPDATE_PUBKEY="$$(base64 -w0 $(UPDATE_KEY)/minisign.pub)" -DVARLO_UPDATE_CA_FILE=$(UPDATE_CA)

# The tests' one time scale (scripts/time-scale.mjs), measured once the builds are done unless
# VARLO_TEST_TIME_SCALE gives it, and passed to every suite: their waits are multiplied by it.
TIME_SCALE_FILE := $(CURDIR)/build-test/time-scale
WITH_TIME_SCALE = VARLO_TEST_TIME_SCALE="$$(cat $(TIME_SCALE_FILE))"

# The page is built again only when one of its sources has changed.
PAGE_SOURCES := $(shell find ui/src ui/public -type f) ui/index.html ui/vite.config.js ui/package-lock.json

# The fuzz targets (tests/fuzz/<name>_fuzz.cpp), each with its seeds in tests/fuzz/corpus/<name>/.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := $(patsubst tests/fuzz/%_fuzz.cpp,%,$(wildcard tests/fuzz/*_fuzz.cpp))
# The build-time document tool runs under the sanitizers too; its one-shot allocations are no leak.
FUZZ_BUILD_ENV := ASAN_OPTIONS=detect_leaks=0

.PHONY: build run test test-configure deps page fuzz fuzz-build fuzz-seeds format format-check tidy

# The native sources that clang-format lays out.
NATIVE_SOURCES = $(shell git ls-files -- '*.cpp' '*.h' '*.c')
.DEFAULT_GOAL := build

deps:
	scripts/install-deps.sh

page: dist/index.html

dist/index.html: $(PAGE_SOURCES)
	@test -d ui/node_modules || { echo "ui/node_modules is missing: run scripts/install-deps.sh first" >&2; exit 1; }
	cd ui && npm run --silent build -- --logLevel warn

build: page
	cmake -S . -B build -DVARLO_TESTS=OFF
	cmake --build build -j $(JOBS)

run: deps
	$(MAKE) --no-print-directory build
	build/varlo-viewer $(ARGS)

test: deps
	$(MAKE) --no-print-directory page
	$(MAKE) --no-print-directory test-configure
	cmake --build build-test -j $(JOBS)
	cmake -S . -B build-test-next $(TEST_SETTINGS) $(UPDATE_SETTINGS) -DVARLO_VERSION=1.11.0 -DVARLO_TESTS=OFF
	cmake --build build-test-next -j $(JOBS) --target varlo-viewer
	node scripts/time-scale.mjs >$(TIME_SCALE_FILE)
	@echo "time scale of the tests: $$(cat $(TIME_SCALE_FILE))"
	$(WITH_TIME_SCALE) ctest --test-dir build-test --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory format-check
	$(MAKE) --no-print-directory tidy
	cd ui && npm run --silent lint
	$(MAKE) --no-print-directory fuzz-seeds
	cd ui && $(WITH_TIME_SCALE) npx --no-install vitest run --passWithNoTests
	$(WITH_TIME_SCALE) VARLO_BINARY="$(CURDIR)/build-test/varlo-viewer" VARLO_NEXT_BINARY="$(CURDIR)/build-test-next/varlo-viewer" \
	  VARLO_UPDATE_SIGNING_KEY="$(CURDIR)/$(UPDATE_KEY)/minisign.key" VARLO_UPDATE_CA_FILE="$(UPDATE_CA)" \
	  scripts/with-display.sh \
	  node --test --test-concurrency=1 tests/e2e/*.e2e.mjs

# The test build: warnings are errors, and its compile commands are what clang-tidy reads.
test-configure:
	scripts/make-update-test-key.sh $(UPDATE_KEY) >/dev/null
	cmake -S . -B build-test $(TEST_SETTINGS) $(UPDATE_SETTINGS) -DVARLO_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

format:
	clang-format -i $(NATIVE_SOURCES)

format-check:
	clang-format --dry-run --Werror $(NATIVE_SOURCES)

# Every finding is an error (.clang-tidy); the test build's configuration is enough, nothing is built.
# clang-tidy 22 and later skip what the system headers declare, so each of our files costs about its
# own code; every file is checked once, however many targets compile it.
# The compiler's own warnings are gcc's, in the test build; clang's deprecation warning is off as it
# flags libstdc++ 12 calling its own get_temporary_buffer.
TIDY_FILES := '^$(CURDIR)/(src|tests/native)/'
tidy:
	test -f build-test/compile_commands.json || $(MAKE) --no-print-directory test-configure
	run-clang-tidy-22 -quiet -hide-progress -p build-test -j $(JOBS) -header-filter $(TIDY_FILES) \
	  -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-deprecated-declarations $(TIDY_FILES) >build-test/tidy.log 2>&1 \
	  || { grep -vE '^[0-9]+ warnings? generated|^Suppressed [0-9]+ warnings|^Use -header-filter' build-test/tidy.log; exit 1; }
	@echo "tidy: no findings"

fuzz-build: page
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVARLO_FUZZ=ON -DVARLO_TESTS=OFF >/dev/null
	$(FUZZ_BUILD_ENV) cmake --build build-fuzz -j $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_TARGETS))

# Each target over its seeds once: a regression of a mended fault fails here.
fuzz-seeds: fuzz-build
	for target in $(FUZZ_TARGETS); do \
	  log=build-fuzz/$$target-seeds.log; \
	  build-fuzz/$${target}_fuzz -runs=0 -artifact_prefix=build-fuzz/ tests/fuzz/corpus/$$target >$$log 2>&1 || { cat $$log; exit 1; }; \
	  echo "$$target: $$(grep -c . <(ls tests/fuzz/corpus/$$target)) seeds, $$(tail -n 1 $$log)"; \
	done

fuzz: deps
	$(MAKE) --no-print-directory fuzz-build
	for target in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$target; \
	  build-fuzz/$${target}_fuzz -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=build-fuzz/ \
	    build-fuzz/corpus/$$target tests/fuzz/corpus/$$target || exit 1; \
	done
