# The two set-up commands of the README: `make run` and `make test`.
# Both install what is missing, configure and build.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CLANG_FORMAT ?= clang-format-14
# The sources that follow .clang-format: every tracked C++ file of ours.
FORMATTED = 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' \
            'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h'

.PHONY: run test format-check test-plain test-sanitize build build-sanitize fuzz bootstrap bench screenshots install clean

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
# AddressSanitizer and UndefinedBehaviorSanitizer.
test: format-check
	$(MAKE) test-plain test-sanitize

# Fails, naming each place, where a source does not follow .clang-format.
format-check: bootstrap
	git ls-files -z -- $(FORMATTED) | xargs -0 $(CLANG_FORMAT) --dry-run -Werror

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS seconds, one after another (fuzz/run_fuzzers).
fuzz: bootstrap $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	fuzz/run_fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	$(BUILD)/bench/orbi3-bench
	$(BUILD)/bench/orbi3-viewer-bench

screenshots: build
	cmake --build $(BUILD) --target screenshots

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
