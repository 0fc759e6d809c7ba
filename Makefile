# make build: the page (ui/ -> dist/) and the program (build/varlo-viewer), installing nothing.
# make run [ARGS=path]: installs what is missing, builds, starts the viewer.
# make test: installs what is missing, builds a test build (build-test/) whose settings point at
# servers on 127.0.0.1, then runs the native tests, the style check, the page and end-to-end tests.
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

# The page is built again only when one of its sources has changed.
PAGE_SOURCES := $(shell find ui/src ui/public -type f) ui/index.html ui/vite.config.js ui/package-lock.json

.PHONY: build run test deps page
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
	scripts/make-update-test-key.sh $(UPDATE_KEY) >/dev/null
	cmake -S . -B build-test $(TEST_SETTINGS) $(UPDATE_SETTINGS)
	cmake --build build-test -j $(JOBS)
	cmake -S . -B build-test-next $(TEST_SETTINGS) $(UPDATE_SETTINGS) -DVARLO_VERSION=1.11.0 -DVARLO_TESTS=OFF
	cmake --build build-test-next -j $(JOBS) --target varlo-viewer
	ctest --test-dir build-test --output-on-failure -j $(JOBS)
	cd ui && npm run --silent lint
	cd ui && npx --no-install vitest run --passWithNoTests
	VARLO_BINARY="$(CURDIR)/build-test/varlo-viewer" VARLO_NEXT_BINARY="$(CURDIR)/build-test-next/varlo-viewer" \
	  VARLO_UPDATE_SIGNING_KEY="$(CURDIR)/$(UPDATE_KEY)/minisign.key" VARLO_UPDATE_CA_FILE="$(UPDATE_CA)" \
	  scripts/with-display.sh \
	  node --test --test-concurrency=1 tests/e2e/*.e2e.mjs
