# The two everyday commands: `make run` and `make test`. Both install what they need first.
BUILD ?= build
SAN ?= 0
WERROR ?= 0
# DEBUG_INFO=0 builds without debug information (what CI does: faster to compile and link).
DEBUG_INFO ?= 1
# One compile job per core, but no more than one per 2 GiB of memory: the test files that pull in
# the HTTP and JSON headers take well over a gigabyte each to compile.
JOBS ?= $(shell c=$$(nproc); m=$$(awk '/MemTotal/ {print int($$2/2097152)}' /proc/meminfo); [ $$m -lt 1 ] && m=1; echo $$(( c < m ? c : m )))
RUN_ARGS ?= play

ifeq ($(SAN),1)
BUILD := $(BUILD)-san
endif

CMAKE_ARGS = -G Ninja -DPP_WERROR=$(if $(filter 1,$(WERROR)),ON,OFF) -DPP_SANITIZE=$(if $(filter 1,$(SAN)),ON,OFF) \
  -DPP_DEBUG_INFO=$(if $(filter 0,$(DEBUG_INFO)),OFF,ON)

.PHONY: deps configure build run test test-long bench clean print-jobs

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/apps/parkparty/parkparty $(RUN_ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300 -LE long

# The tests labelled "long" play in real time (the three-process match takes minutes).
test-long: build
	cd $(BUILD) && ctest --output-on-failure --timeout 900 -L long

bench: build
	@for b in $$(cat $(BUILD)/bench/benches.txt 2>/dev/null); do echo "== $$b"; ./$(BUILD)/bench/$$b || exit 1; done

clean:
	rm -rf $(BUILD) $(BUILD)-san build-fuzz

# The compile job count this machine gets (.ci/run splits it between the tests and the fuzz build).
print-jobs:
	@echo $(JOBS)
