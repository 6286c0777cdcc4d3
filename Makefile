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

# The drawing demo: in a window when there is a display (about ten seconds, or until closed),
# else headless for a fixed number of frames; either way the last frame is saved as demo.png.
DEMO_FRAMES ?= 120
demo:
	scripts/bootstrap demo
	$(MAKE) build
	$(BUILD)/bin/kxasm examples/demo.kxs -o $(BUILD)/demo.kxp
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "demo: drawing in a window; close it to end early"; \
	  $(BUILD)/bin/korvex run $(BUILD)/demo.kxp --frames 600 --screenshot demo.png; \
	else \
	  echo "demo: no display, drawing $(DEMO_FRAMES) frames headless"; \
	  $(BUILD)/bin/korvex run $(BUILD)/demo.kxp --headless --frames $(DEMO_FRAMES) --screenshot demo.png; \
	fi
	@echo "demo: the last frame is in $(CURDIR)/demo.png"

bench:
	scripts/bootstrap
	$(MAKE) build
	$(BUILD)/bin/kx_bench --benchmark_format=json --benchmark_out=$(BUILD)/bench.json --benchmark_out_format=json >/dev/null
	python3 scripts/bench_ratios.py $(BUILD)/bench.json

clean:
	rm -rf build build-*
