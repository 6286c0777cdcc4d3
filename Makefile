# The two commands of the README (make demo, make test), plus make bench.
#   make test SANITIZE=address,undefined   the same suite under sanitizers
SANITIZE ?=
BUILD ?= $(if $(SANITIZE),build-$(subst $(comma),-,$(SANITIZE)),build)
comma := ,
JOBS ?= $(shell nproc)
CMAKE_FLAGS = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/i386.cmake -DCMAKE_BUILD_TYPE=Release \
              -DKX_SANITIZE=$(SANITIZE) $(if $(SANITIZE),-DKX_BENCH=OFF,)

.PHONY: all build test demo bench clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

test:
	scripts/bootstrap
	$(MAKE) build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

demo:
	scripts/bootstrap demo
	$(MAKE) build
	$(BUILD)/bin/korvex_demo_driver

bench:
	scripts/bootstrap
	$(MAKE) build
	$(BUILD)/bin/kx_bench --benchmark_format=json --benchmark_out=$(BUILD)/bench.json --benchmark_out_format=json >/dev/null
	python3 scripts/bench_ratios.py $(BUILD)/bench.json

clean:
	rm -rf build build-*
