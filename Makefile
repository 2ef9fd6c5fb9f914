# The two everyday commands: `make run` and `make test`. Both install what they need first.
BUILD ?= build
SAN ?= 0
WERROR ?= 0
JOBS ?= $(shell nproc)
RUN_ARGS ?= play --seconds 20

ifeq ($(SAN),1)
BUILD := $(BUILD)-san
endif

CMAKE_ARGS = -G Ninja -DPP_WERROR=$(if $(filter 1,$(WERROR)),ON,OFF) -DPP_SANITIZE=$(if $(filter 1,$(SAN)),ON,OFF)

.PHONY: deps configure build run test bench clean

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/apps/parkparty/parkparty $(RUN_ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	@for b in $$(cat $(BUILD)/bench/benches.txt 2>/dev/null); do echo "== $$b"; ./$(BUILD)/bench/$$b || exit 1; done

clean:
	rm -rf $(BUILD) $(BUILD)-san
