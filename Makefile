# The two commands of the README:
#   make demo   builds the suite and runs the demo channel
#   make test   builds the suite and runs every test
# SANITIZE=address,undefined builds into its own folder with those sanitizers;
# SANITIZE=thread runs the tests with the suppressions in cmake/tsan.supp;
# LeakSanitizer's (with AddressSanitizer) are in cmake/lsan.supp.
# TARGETS=<target>... builds only those targets and runs only the tests of
# the test programs built (e.g. the ThreadSanitizer run of the threaded libraries).
# The fuzz targets are built and run by scripts/fuzz, in a clang build of their own.

comma := ,
SANITIZE ?=
ARGS ?=
ifeq ($(SANITIZE),)
BUILD_DIR ?= build
else
BUILD_DIR ?= build-$(subst $(comma),-,$(SANITIZE))
endif
JOBS ?= $(shell nproc)
TARGETS ?=
CTEST_ARGS ?=
# Tests and the demo keep Mesa's shader cache off: it writes under $HOME, and its
# thread still writing at exit races LeakSanitizer's check of the process.
export MESA_SHADER_CACHE_DISABLE ?= true
export TSAN_OPTIONS ?= suppressions=$(CURDIR)/cmake/tsan.supp second_deadlock_stack=1
export LSAN_OPTIONS ?= suppressions=$(CURDIR)/cmake/lsan.supp
export UBSAN_OPTIONS ?= suppressions=$(CURDIR)/cmake/ubsan.supp print_stacktrace=1

.PHONY: all bootstrap configure build test demo clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DZUV_SANITIZE=$(SANITIZE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) $(if $(TARGETS),--target $(TARGETS))

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300 $(if $(TARGETS),-E '_NOT_BUILT$$') $(CTEST_ARGS)

# The demo builds only what it runs (the demo-programs target), no test program,
# benchmark or fuzz target.
demo: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target demo-programs
	@scripts/demo $(BUILD_DIR) $(ARGS)

clean:
	rm -rf build build-*
