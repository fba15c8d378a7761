# Thin front over CMake presets. See README.md.
.PHONY: all release test demo bench fuzz install package clean

all: release

release:
	@scripts/bootstrap
	cmake --preset release
	cmake --build --preset release

test:
	@scripts/bootstrap test
	cmake --preset debug-asan
	cmake --build --preset debug-asan
	ctest --preset debug-asan

demo: release
	scripts/demo

bench:
	@scripts/bootstrap bench
	cmake --preset bench
	cmake --build --preset bench
	bench/run

fuzz:
	@scripts/bootstrap fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz
	scripts/fuzz $(or $(FUZZ_SECONDS),60)

PREFIX ?= /usr/local
install: release
	cmake --install build --prefix "$(PREFIX)"

package: release
	@scripts/bootstrap package
	cd build && cpack -G DEB

clean:
	rm -rf build build-asan build-bench build-fuzz
