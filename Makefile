# Two entry points: `make run` and `make test`. Everything else is a step of those.
BUILD_DIR := build
BUILD_TYPE ?= RelWithDebInfo

.PHONY: all deps ui build test run clean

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

clean:
	rm -rf $(BUILD_DIR) ui/dist
