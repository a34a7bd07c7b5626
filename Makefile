# The commands of the README. Every target installs what is missing first.
JOBS      ?= $(shell nproc)
BUILD     ?= build
# The build type users get; `make test` tests it.
BUILD_TYPE ?= RelWithDebInfo
# Most tests wait (on pads, time limits, child processes) rather than compute,
# so twice as many run side by side as there are build jobs.
TEST_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
FUZZ_SECONDS ?= 60
PREFIX    ?= /usr/local
# The install-deps.sh profiles a target needs (each adds to build).
DEPS      ?= build

.PHONY: all deps configure build demo test test-asan test-tsan build-asan build-tsan bench fuzz install clean

all: build

deps:
	@./scripts/install-deps.sh $(DEPS)

configure: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only what the demo runs: the host program, the libraries it loads and the
# virtual serial pad (tools/pvpad/CMakeLists.txt); no test or benchmark.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target pvpad_tool
	@./scripts/demo.sh $(BUILD)

# CTEST_ARGS: more ctest options (the sanitizer targets set one).
CTEST_ARGS ?=
test: DEPS = test
test: build
	@cd $(BUILD) && ctest -j $(TEST_JOBS) --no-tests=error --output-on-failure --timeout 300 $(CTEST_ARGS)

# Address and undefined-behaviour sanitizers (clang, Debug); the same build
# holds the fuzz targets: `scripts/fuzz.sh build-asan` runs them. Each src/
# folder is one unity unit here (more files a group than any folder holds), so
# a name two files of a folder both keep to themselves shows as a clash.
ASAN_VARS = BUILD=build-asan BUILD_TYPE=Debug \
  CMAKE_ARGS="-DPVPAD_SANITIZE=address,undefined -DPVPAD_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DPVPAD_UNITY_FILES=64 $(CMAKE_ARGS)"
# Thread sanitizer (g++, Release: the optimised code, where races show).
TSAN_VARS = BUILD=build-tsan BUILD_TYPE=Release CMAKE_ARGS="-DPVPAD_SANITIZE=thread $(CMAKE_ARGS)"

# The sanitizer runs leave out the unprivileged re-runs: those run the same
# tests once more as "nobody" for the file modes and exclusive ports, which
# `make test` checks; under a sanitizer they cost a fifth of the run.
SANITIZER_CTEST_ARGS = CTEST_ARGS="-LE unprivileged"

test-asan:
	@$(MAKE) --no-print-directory test $(ASAN_VARS) $(SANITIZER_CTEST_ARGS) DEPS="test sanitize"

test-tsan:
	@$(MAKE) --no-print-directory test $(TSAN_VARS) $(SANITIZER_CTEST_ARGS) DEPS=test

# The sanitizer builds without their tests (.ci/run builds one while the
# previous stage's tests run).
build-asan:
	@$(MAKE) --no-print-directory build $(ASAN_VARS) DEPS="test sanitize"

build-tsan:
	@$(MAKE) --no-print-directory build $(TSAN_VARS) DEPS=test

bench: DEPS = bench
bench: deps
	@cmake -S . -B build-bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DPVPAD_TESTS=OFF -DPVPAD_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@./scripts/bench.sh build-bench

fuzz: DEPS = sanitize
fuzz: deps
	@cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPVPAD_TESTS=OFF -DPVPAD_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@./scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS) $(JOBS)

# Builds only what it installs (no test or benchmark).
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target pvpad_installed
	@cmake --install $(BUILD)

clean:
	@rm -rf build build-asan build-tsan build-bench build-fuzz
