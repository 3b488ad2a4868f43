# Two entry points: `make run` and `make test`. Everything else is a step of those.
BUILD_DIR := build
BUILD_TYPE ?= RelWithDebInfo
# `make package SERVER_ORIGIN=https://…`: the band's backend, fixed into the release build.
SERVER_ORIGIN ?=

.PHONY: all deps ui build test run clean package deploy-check

all: build

deps:
	@scripts/install-apt.sh
	@scripts/install-npm.sh

ui: deps
	@scripts/build-ui.sh

build: ui
	@scripts/build-native.sh $(BUILD_DIR) $(BUILD_TYPE)

test: build
	@scripts/test.sh $(BUILD_DIR)

run: build
	@scripts/run.sh $(BUILD_DIR)

# Debian packages lyrafold and lyrafold-worker in build-release/packages.
package: deps
	@test -n "$(SERVER_ORIGIN)" || { echo "usage: make package SERVER_ORIGIN=https://<the band's backend>" >&2; exit 2; }
	@scripts/package.sh "$(SERVER_ORIGIN)" build-release

# The migrations pushed twice with the Supabase CLI into a fresh local PostgreSQL.
deploy-check: deps
	@scripts/deploy-check.sh

clean:
	rm -rf $(BUILD_DIR) build-release ui/dist
