# The two commands of the README (make demo, make test), plus make bench and make fuzz.
#   make test SANITIZE=address,undefined   the same suite under sanitizers
#   make fuzz FUZZ_SECONDS=60              each libFuzzer target for that long (clang, build-fuzz)
# The build's progress lines only: no "Entering directory" from make or the makefiles CMake writes.
MAKEFLAGS += --no-print-directory
SANITIZE ?=
BUILD ?= $(if $(SANITIZE),build-$(subst $(comma),-,$(SANITIZE)),build)
comma := ,
JOBS ?= $(shell nproc)
CMAKE_FLAGS = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/i386.cmake -DCMAKE_BUILD_TYPE=Release \
              -DKX_SANITIZE=$(SANITIZE) $(if $(SANITIZE),-DKX_BENCH=OFF,)

.PHONY: all build test demo golden bench fuzz install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

test:
	scripts/bootstrap
	$(MAKE) build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The demo game (examples/game.kxb, compiled by the build): in a window when there is a display,
# played with the mouse (P pauses) until closed; else headless for a fixed number of frames driven
# by examples/game.input. Either way the last frame is saved as demo.png.
DEMO_FRAMES ?= 120
demo:
	scripts/bootstrap demo
	@# A build configured before SDL2 was installed looks for it again.
	@if [ -f $(BUILD)/CMakeCache.txt ] && grep -q '^SDL2_DIR:PATH=.*NOTFOUND' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -USDL2_DIR >/dev/null; fi
	$(MAKE) build
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "demo: playing in a window; move the mouse to catch the orbs, P pauses, close it to end"; \
	  $(BUILD)/bin/korvex run $(BUILD)/examples/game.kxp --fps 60 --screenshot demo.png; \
	else \
	  echo "demo: no display, playing $(DEMO_FRAMES) recorded frames headless"; \
	  $(BUILD)/bin/korvex run $(BUILD)/examples/game.kxp --headless --frames $(DEMO_FRAMES) \
	    --input examples/game.input --screenshot demo.png; \
	fi
	@echo "demo: the last frame is in $(CURDIR)/demo.png"

# Rewrites the golden pictures (tests/golden/*.png) from the examples as they draw now: run it
# after a deliberate change to what an example draws, look at the pictures, commit them.
golden: build
	KX_GOLDEN_UPDATE=1 $(BUILD)/bin/host_tests --gtest_filter='*Golden_*'

# make install PREFIX=/opt/korvex DESTDIR=/tmp/stage: the libraries, tools, font and headers in
# PREFIX/lib/korvex, links in PREFIX/bin, the CMake package and korvex.pc for hosts.
PREFIX ?= /usr/local
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

bench:
	scripts/bootstrap
	$(MAKE) build
	@python3 scripts/bench_ratios.py --run $(BUILD)/bin/kx_bench $(BUILD)/bench.json

# Each target starts from its committed seeds (fuzz/corpus/<target>) and grows a working corpus in
# build-fuzz/run/<target>; a crash leaves its input there and stops the rule.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = program_file assembler vm_execute strings files banks raster geometry fonts bmp tga png inflate basic images scene
# fuzz_basic reads the export catalogues from the libraries of the ordinary build.
fuzz:
	scripts/bootstrap fuzz
	$(MAKE) build
	cmake -S . -B build-fuzz -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/i386-clang.cmake \
	      -DCMAKE_BUILD_TYPE=Release -DKX_FUZZ=ON -DKX_BENCH=OFF
	cmake --build build-fuzz --target fuzz_targets -j$(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/run/$$t/corpus build-fuzz/run/$$t/crashes; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  LD_LIBRARY_PATH=$(CURDIR)/$(BUILD)/bin build-fuzz/bin/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=1536 -max_len=4096 \
	    -artifact_prefix=build-fuzz/run/$$t/crashes/ -print_final_stats=1 \
	    build-fuzz/run/$$t/corpus fuzz/corpus/$$t > build-fuzz/run/$$t/log.txt 2>&1 \
	    || { tail -40 build-fuzz/run/$$t/log.txt; exit 1; }; \
	  grep -E 'number_of_executed_units|new_units_added' build-fuzz/run/$$t/log.txt | sed "s/^/  /"; \
	done

clean:
	rm -rf build build-*
