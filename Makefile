# make run   - the main job: upload the sample goods table to the virtual scale
# make test  - build every target and run every test
JOBS ?= $(shell nproc)
export WINEDEBUG ?= -all

.PHONY: all linux win32 win64 sanitize tsan toolchains test test-linux test-sanitize test-tsan test-loaded run package bench fuzz soak clean

all: linux win32 win64

toolchains:
	@tools/ensure-toolchains.sh

linux:
	@cmake --preset linux >/dev/null
	@cmake --build build/linux -j $(JOBS)

win32 win64: toolchains
	@cmake --preset $@ >/dev/null
	@cmake --build build/$@ -j $(JOBS)

sanitize tsan: toolchains
	@cmake --preset $@ >/dev/null
	@cmake --build build/$@ -j $(JOBS)

test: toolchains
	@$(MAKE) --no-print-directory win32 win64 linux sanitize tsan
	@$(MAKE) --no-print-directory test-linux test-sanitize test-tsan
	@if [ -x tests/fuzz/run.sh ]; then tests/fuzz/run.sh short; fi

test-linux:
	ctest --test-dir build/linux --output-on-failure -j $(JOBS) --timeout 900

test-sanitize:
	ctest --test-dir build/sanitize --output-on-failure -j $(JOBS) --timeout 900 -L sanitize

# The same tests under ThreadSanitizer: the virtual scale's threads, tests
# that drive several components at once, and the exports called from threads.
test-tsan:
	ctest --test-dir build/tsan --output-on-failure -j $(JOBS) --timeout 900 -L sanitize

# The exchange's tests again beside a busy process on every CPU: the
# scripted link, the wire, the fault matrix and the wine end-to-end runs.
test-loaded:
	@JOBS=$(JOBS) tests/loaded.sh build/linux

# Only the demo's targets; the sub-make of cmake --build runs as a make of its
# own (no MAKELEVEL), so it prints no "Entering directory" lines.
DEMO_TARGETS = OrvelAddIn orvel-host orvel-vscale
run:
	@cmake --preset linux >/dev/null
	@env -u MAKELEVEL -u MAKEFLAGS -u MFLAGS cmake --build build/linux -j $(JOBS) --target $(DEMO_TARGETS)
	@tools/run-demo.sh

package: all
	@tools/package.sh

bench: linux win32 win64
	@tools/bench/run.sh

fuzz: toolchains
	@tests/fuzz/run.sh long

soak: linux
	@tests/reliability/soak.sh

clean:
	rm -rf build
