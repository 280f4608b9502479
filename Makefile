# The two set-up commands of the README: `make run` and `make test`.
# Both install what is missing, configure and build.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
WINDOWS_GUI_BUILD ?= build-windows-gui
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CLANG_FORMAT ?= clang-format-14
# The sources that follow .clang-format: every tracked C++ file of ours.
FORMATTED = 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' \
            'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h'

.PHONY: run test format-check test-plain test-sanitize test-windows build-windows-core windows-cli windows test-windows-gui build build-sanitize fuzz bootstrap bench bench-windows screenshots install clean

bootstrap:
	@scripts/bootstrap

$(BUILD)/build.ninja: | bootstrap
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

$(ASAN_BUILD)/build.ninja: | bootstrap
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORBI_SANITIZE=ON $(CMAKE_FLAGS)

# The fuzzers need clang's libFuzzer; their build has no tests and no
# CMAKE_FLAGS, which may be meant for the default compiler.
$(FUZZ_BUILD)/build.ninja: | bootstrap
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DORBI_FUZZ=ON -DORBI_BUILD_TESTS=OFF

build: bootstrap $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize: bootstrap $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/ui/orbi3-reader

# The format first, then every test, in the plain build and again under
# AddressSanitizer and UndefinedBehaviorSanitizer; then the Windows build of
# the parts without Qt, and the window program for Windows when its Qt has
# been built (building Qt takes too long for a test run).
test: format-check
	$(MAKE) test-plain test-sanitize
	$(MAKE) test-windows
	@if scripts/build-qt-windows --check; then $(MAKE) test-windows-gui; else \
	    echo "test-windows-gui: not run, Qt for Windows is not built here (make windows builds it once, 45 to 90 minutes)"; fi

# Fails, naming each place, where a source does not follow .clang-format.
format-check: bootstrap
	git ls-files -z -- $(FORMATTED) | xargs -0 $(CLANG_FORMAT) --dry-run -Werror

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Everything that needs no Qt on Windows (the serial port, the exchange, the
# archive, orbi3-cli) cross-compiled with MinGW-w64, and its tests under
# Wine; those against the simulator run the Linux build's orbi3-sim on
# pseudo-terminals mapped to COM ports. SQLite, for the history, is built
# for Windows once into ~/.cache/orbi3 (scripts/build-sqlite-windows). No
# CMAKE_FLAGS: they may be meant for the native compiler.
$(WINDOWS_BUILD)/build.ninja: | bootstrap
	scripts/build-sqlite-windows >/dev/null
	scripts/build-libpq-windows >/dev/null
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	    -DORBI_CORE_ONLY=ON -DCMAKE_BUILD_TYPE=Release -DORBI_LINUX_BUILD=$(abspath $(BUILD)) \
	    -DORBI_SQLITE_WINDOWS=$$(scripts/build-sqlite-windows --prefix) \
	    -DORBI_LIBPQ_WINDOWS=$$(scripts/build-libpq-windows --prefix)

build-windows-core: bootstrap $(WINDOWS_BUILD)/build.ninja
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-cli: bootstrap $(WINDOWS_BUILD)/build.ninja
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target orbi3-cli

test-windows: build build-windows-core
	cd $(WINDOWS_BUILD) && ctest --output-on-failure

# The window program for Windows: Qt for Windows built once into
# ~/.cache/orbi3 (scripts/build-qt-windows), then orbi3-reader.exe and
# orbi3-cli.exe, packed with what they need into
# $(WINDOWS_GUI_BUILD)/orbi3-reader-windows-x64.zip.
$(WINDOWS_GUI_BUILD)/build.ninja: | bootstrap
	scripts/build-qt-windows >/dev/null
	scripts/build-sqlite-windows >/dev/null
	scripts/build-libpq-windows >/dev/null
	cmake -S . -B $(WINDOWS_GUI_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-gui.cmake \
	    -DORBI_QT_WINDOWS=$$(scripts/build-qt-windows --prefix) -DCMAKE_BUILD_TYPE=Release \
	    -DORBI_LINUX_BUILD=$(abspath $(BUILD)) \
	    -DORBI_SQLITE_WINDOWS=$$(scripts/build-sqlite-windows --prefix) \
	    -DORBI_LIBPQ_WINDOWS=$$(scripts/build-libpq-windows --prefix)

windows: bootstrap $(WINDOWS_GUI_BUILD)/build.ninja
	cmake --build $(WINDOWS_GUI_BUILD) -j $(JOBS) --target orbi3-reader orbi3-cli orbi3-station
	scripts/package-windows $(WINDOWS_GUI_BUILD) $$(scripts/build-qt-windows --prefix)

# The windows on the offscreen platform under Wine, and a read from the main
# window through a COM port against the simulator, and the package started
# from a folder with a Cyrillic name on a virtual display.
test-windows-gui: build bootstrap $(WINDOWS_GUI_BUILD)/build.ninja
	cmake --build $(WINDOWS_GUI_BUILD) -j $(JOBS)
	scripts/package-windows $(WINDOWS_GUI_BUILD) $$(scripts/build-qt-windows --prefix)
	cd $(WINDOWS_GUI_BUILD) && ctest --output-on-failure

# Each fuzz target for FUZZ_SECONDS seconds, one after another (fuzz/run_fuzzers).
fuzz: bootstrap $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	fuzz/run_fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	$(BUILD)/bench/orbi3-bench
	$(BUILD)/bench/orbi3-net-bench
	$(BUILD)/bench/orbi3-viewer-bench
	$(BUILD)/bench/orbi3-history-bench
	$(BUILD)/bench/orbi3-report-bench
	$(BUILD)/bench/orbi3-station-status-bench
	$(BUILD)/bench/orbi3-station-bench
	$(BUILD)/bench/orbi3-server-bench

# The pause overshoot of the Windows build (under Wine here, whose sleeps
# are Linux's; copy the .exe to a Windows machine for the real figure).
bench-windows: build-windows-core
	scripts/wine-run $(WINDOWS_BUILD)/bench/orbi3-pause-bench.exe

screenshots: build
	cmake --build $(BUILD) --target screenshots

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) $(WINDOWS_GUI_BUILD)
