# The two commands a fresh Debian machine needs: `make run` and `make test`.
# Each installs what it uses first (tools/install-deps skips what is present).

# Compile jobs and tests at once: one per CPU this process may use. CTest
# counts a test that must not be starved as several (PROCESSORS) and holds
# what shares a resource (RESOURCE_LOCK).
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600

# A test preset's run in parallel; then build/PRESET/test-times.txt lists
# each test's time, slowest first, failed or not.
run_tests = ctest --preset $(1) -j$(JOBS); status=$$?; tools/test-times.py build/$(1); \
  exit $$status

.PHONY: run test fuzz native sanitize thread windows soak soak-linux soak-windows bench bench-wayland package \
  package-linux package-windows

run:
	tools/install-deps core linux
	cmake --preset native
	cmake --build --preset native -j$(JOBS) --target banmacro
	./build/native/banmacro

test:
	tools/install-deps core linux linux-package windows
	$(MAKE) native sanitize thread windows

# The native tests make the Debian package too, and check it.
native:
	cmake --preset native
	cmake --build --preset native -j$(JOBS)
	$(call run_tests,native)

# The packages for daily use, one per platform: the Debian package and the
# Windows release zip.
package: package-linux package-windows

# The Linux program's Debian package: build/native/banmacro_VERSION_ARCH.deb.
package-linux:
	tools/install-deps core linux linux-package
	cmake --preset native
	cmake --build --preset native -j$(JOBS)
	cd build/native && cpack -G DEB  # its install step builds everything: done above, in parallel

# Unit tests under ASan and UBSan, and a short fuzz run of the interval parser.
sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize -j$(JOBS)
	$(call run_tests,sanitize)

# The Linux program's threads under ThreadSanitizer: the unit tests of its
# pieces and the end-to-end suites that run automatic mode, F2 and closing.
thread:
	cmake --preset thread
	cmake --build --preset thread -j$(JOBS)
	$(call run_tests,thread)

# The 32-bit Windows program, cross-built; its tests run under Wine on a
# private Xvfb.
windows:
	cmake --preset windows
	cmake --build --preset windows -j$(JOBS)
	$(call run_tests,windows)

# build/windows/package/banmacro-VERSION-windows-x86.zip: banmacro.exe, its
# read-me and the licence (CPack, src/win32/packaging.cmake). `make test`
# checks the zip's contents and that its program is the tested one.
package-windows:
	tools/install-deps core windows
	cmake --preset windows
	cmake --build --preset windows -j$(JOBS)
	cpack --config build/windows/CPackConfig.cmake

# The long end-to-end runs at full length, for both programs (make test runs
# them shortened). The Windows counts can be changed on the command line
# (SOAK_FLOOD_SECONDS=..., SOAK_PRESSES=...).
soak soak-linux soak-windows: export BANMACRO_SOAK = full

soak: soak-linux soak-windows

soak-linux:
	tools/install-deps core linux
	cmake --preset native
	cmake --build --preset native -j$(JOBS)
	ctest --preset native -L soak

soak-windows:
	tools/install-deps core windows
	cmake --preset windows
	cmake --build --preset windows -j$(JOBS)
	ctest --preset windows -L soak
	@grep -o 'figure: .*' build/windows/Testing/Temporary/LastTest.log

fuzz:
	tools/install-deps core linux
	cmake --preset sanitize
	cmake --build --preset sanitize -j$(JOBS) --target interval_text_fuzz
	tests/fuzz/run_fuzz.sh build/sanitize/tests/fuzz/interval_text_fuzz $(FUZZ_SECONDS) \
	  build/sanitize/fuzz-corpus

# F5 to the gesture's first and last events at a native Wayland window in
# headless sway, KWin and GNOME Shell, beside the X11 figure; needs root.
# Writes bench/WAYLAND_RESULTS.md.
bench-wayland:
	tools/install-deps core linux linux-package bench
	cmake --preset native
	cmake --build --preset native -j$(JOBS) --target banmacro wayland_input_recorder \
	  wayland_input_sender
	cmake --preset bench
	cmake --build --preset bench -j$(JOBS) --target banmacro x11_input_recorder x11_menu_target \
	  xtest_driver x11_selection_owner minimal_hotkey_client
	PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 bench/wayland_bench.py

# Speed and precision of the gesture beside the tools a user would pick
# instead, on a private Xvfb; about an hour. Writes bench/RESULTS.md and
# its plot. Runs on demand only, never as part of `make test`. Options go in
# BENCH_ARGS, e.g. BENCH_ARGS="--latency 200 --only linux wine".
bench:
	tools/install-deps core linux windows bench
	cmake --preset bench
	cmake --build --preset bench -j$(JOBS) --target banmacro x11_input_recorder x11_menu_target \
	  xtest_driver x11_selection_owner minimal_hotkey_client
	cmake --preset windows
	cmake --build --preset windows -j$(JOBS) --target banmacro win32_input_recorder
	PYTHONPATH=tests/e2e PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 bench/run_bench.py $(BENCH_ARGS)
