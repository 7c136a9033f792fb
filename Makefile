# Thin wrappers over scripts/. `make run` and `make test` install what is missing first.
BUILD ?= build
APP_BUILD ?= build-app
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS ?= $(shell nproc)

.PHONY: run test deps build app-build install package asan-build tsan-build check check-native check-web native-test asan-test tsan-test fuzz-build fuzz shuffle-test web-test e2e bench clean

deps:
	scripts/install-deps.sh

# The test build: automation support so WebKitWebDriver can drive build/vantle.
build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTLE_AUTOMATION=ON -DVANTLE_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

app-build: deps
	cmake -S . -B $(APP_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTLE_TESTS=OFF
	cmake --build $(APP_BUILD) -j $(JOBS)

run: app-build
	./$(APP_BUILD)/vantle

# The app as a desktop installs it: under PREFIX (the program, its desktop entry, icon and
# metainfo), or as a .deb in $(APP_BUILD)/ for Debian 12 and its peers.
PREFIX ?= /usr/local
install: app-build
	cmake --install $(APP_BUILD) --prefix $(PREFIX)

package: app-build
	cd $(APP_BUILD) && cpack -G DEB

# The native tests and their programs once more under AddressSanitizer and UBSan, in a build
# tree of their own that embeds the test build's front end (no app, no benchmarks, no npm).
asan-build: build
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTLE_SANITIZE=ON \
		-DVANTLE_WEB_DIST=$(abspath $(BUILD))/web-dist
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target vantle_tests

# The same once more under ThreadSanitizer, in a tree of its own.
tsan-build: build
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTLE_TSAN=ON \
		-DVANTLE_WEB_DIST=$(abspath $(BUILD))/web-dist
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target vantle_tests

# Checks that fail the run before any test, naming file and line.
check: check-native check-web

check-native: deps
	python3 scripts/check-layers.py
	find src tests bench \( -name '*.cpp' -o -name '*.hpp' -o -name '*.c' -o -name '*.h' \) -print0 | \
		xargs -0 clang-format --dry-run -Werror

# The front end's lint (with its table of allowed imports) and formatting, over web/ and e2e/,
# and the page's command module being what the native command table gives.
check-web:
	node web/scripts/gen-command-table.mjs --check
	web/node_modules/.bin/eslint --max-warnings 0 --config web/eslint.config.js web e2e
	scripts/check-format-web.sh

native-test:
	scripts/test-env.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

asan-test: asan-build
	scripts/test-env.sh env UBSAN_OPTIONS=print_stacktrace=1 \
		LSAN_OPTIONS=suppressions=$(abspath tests/lsan.supp) \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 600

# A race fails its test; the suppressions name only other projects' code, each with its reason.
tsan-test: tsan-build
	scripts/test-env.sh env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(abspath tests/tsan.supp)" \
		ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) --timeout 900

# The native suite once more in one process, in a random order, so no test leans on what
# another left behind (or on running alone).
shuffle-test:
	scripts/test-env.sh $(BUILD)/tests/vantle_tests --gtest_shuffle --gtest_brief=1

# The parsers that read outside input, each fuzzed for FUZZ_SECONDS from its seed corpus
# (tests/fuzz/corpus/NAME); what a run finds is written to $(FUZZ_BUILD)/findings/.
fuzz-build: deps
	cmake -S tests/fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	scripts/fuzz.sh $(abspath $(FUZZ_BUILD)) $(FUZZ_SECONDS)

web-test:
	scripts/test-env.sh env VANTLE_BUILD_DIR=$(abspath $(BUILD)) npm --prefix web test --silent

e2e:
	scripts/test-env.sh env VANTLE_BINARY=$(abspath $(BUILD))/vantle npm --prefix e2e test --silent

test: build
	$(MAKE) check
	$(MAKE) native-test shuffle-test asan-test tsan-test fuzz web-test e2e

bench: build
	scripts/test-env.sh bench/run.sh $(abspath $(BUILD))

clean:
	rm -rf $(BUILD) $(APP_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
