# The two commands of the README:
#   make demo   builds the suite and runs the demo channel
#   make test   builds the suite and runs every test
# SANITIZE=address,undefined builds into its own folder with those sanitizers.

comma := ,
SANITIZE ?=
ARGS ?=
ifeq ($(SANITIZE),)
BUILD_DIR ?= build
else
BUILD_DIR ?= build-$(subst $(comma),-,$(SANITIZE))
endif
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build test demo clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DZUV_SANITIZE=$(SANITIZE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

demo: build
	@scripts/demo $(BUILD_DIR) $(ARGS)

clean:
	rm -rf build build-*
