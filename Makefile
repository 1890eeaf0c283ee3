# Entry points for people and CI. Everything builds under build/ with the
# sanitizer configuration the tests need; `make bench` uses its own
# optimised tree so timings are not distorted by the sanitizers. That tree
# does not turn warnings into errors: GCC 12 at -O3 reports false overlaps
# (-Wrestrict) inside the standard library that the Debug tree never sees.

BUILD      ?= build
BENCHBUILD ?= build-bench
JOBS       ?= 2
CMAKE_GEN  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps configure build test demo demo-root bench fuzz clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DHWT_SANITIZE=ON

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: build
	@scripts/demo $(BUILD)

demo-root: build
	@scripts/demo-root $(BUILD)

bench: deps
	cmake -S . -B $(BENCHBUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DHWT_SANITIZE=OFF -DHWT_WERROR=OFF
	cmake --build $(BENCHBUILD) -j$(JOBS)
	@scripts/bench $(BENCHBUILD)

fuzz: deps
	@scripts/fuzz

clean:
	rm -rf $(BUILD) $(BENCHBUILD)
