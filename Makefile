# The two commands of the README: `make run` and `make test`. Both install
# what is missing, configure and build first; so does `make package`, which
# writes the Debian package into the build folder. `make test PRESET=asan` runs
# the tests built with the address and undefined-behaviour sanitizers.
PRESET ?= default
BUILD_DIR := $(if $(filter debug,$(PRESET)),build-debug,$(if $(filter asan,$(PRESET)),build-asan,build))
# Crash trials of `make stress`; the normal test run makes 200.
STRESS_TRIALS ?= 2000

.PHONY: all deps configure build run test stress package bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

run: build
	@scripts/run $(BUILD_DIR)/tavrin/tavrin

test: build
	@ctest --preset $(PRESET) $(CTEST_ARGS)

package: build
	@cmake --build --preset $(PRESET) --target package

stress: build
	@TAVRIN_CRASH_TRIALS=$(STRESS_TRIALS) ctest --preset $(PRESET) -L stress --timeout 3600 $(CTEST_ARGS)

bench: build
	@bench/startup.sh $(BUILD_DIR)/bench/bench_startup 30 --no-webengine
	@bench/startup.sh $(BUILD_DIR)/bench/bench_startup 30
	@$(BUILD_DIR)/bench/bench_documents
	@scripts/fetch-bench-corpus $(BUILD_DIR)/bench-corpus || echo "sin corpus: bench_renderer lo omite"
	@$(BUILD_DIR)/bench/bench_renderer
	@$(BUILD_DIR)/bench/bench_highlighter
	@$(BUILD_DIR)/bench/bench_search

clean:
	@rm -rf $(BUILD_DIR)
