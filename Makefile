# The two entry points of the README. Both install what is missing first, as
# every target here does through scripts/install-deps: none of them relies on
# a tool that someone installed by hand.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

# ccache speeds up rebuilds where it is installed; no target needs it.
LAUNCHER = $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: run test build deps deps-fuzz bench fuzz clean sanitize tsan package

deps:
	bash scripts/install-deps

deps-fuzz:
	bash scripts/install-deps fuzz

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) $(LAUNCHER)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/quorvel

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The Debian package (packaging/), written to $(BUILD_DIR)/quorvel_*.deb.
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# The tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# in their own folder; any finding fails the run. Benchmarks are left out.
SANITIZE_DIR ?= build-sanitize
SANITIZE_EXTRA ?=
SANITIZERS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_BENCH=OFF \
	  "-DCMAKE_C_FLAGS=$(SANITIZERS)" "-DCMAKE_CXX_FLAGS=$(SANITIZERS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZERS)" $(LAUNCHER) $(SANITIZE_EXTRA)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The search and window tests under ThreadSanitizer, in their own folder;
# any report fails the run. Qt is not instrumented: the suppressions file
# says what of it is left out, and why. Not part of `make test`: the build
# takes long and the tests run ten times slower, hence QtTest's longer
# limit per test function.
TSAN_DIR ?= build-tsan
TSAN_FLAGS = -fsanitize=thread -fno-omit-frame-pointer
TSAN_TESTS = search_tests window_core_tests test_qt_notice_poster test_linguistic_query_tool test_word_tabs test_precision_window

tsan: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_BENCH=OFF \
	  $(LAUNCHER) "-DCMAKE_C_FLAGS=$(TSAN_FLAGS)" "-DCMAKE_CXX_FLAGS=$(TSAN_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$(TSAN_FLAGS)" "-DCMAKE_SHARED_LINKER_FLAGS=$(TSAN_FLAGS)"
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	failed=""; for test in $(TSAN_TESTS); do \
	  echo "== $$test under ThreadSanitizer"; \
	  QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=1800000 \
	  TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan-suppressions.txt halt_on_error=0 exitcode=66 second_deadlock_stack=1" \
	  $(TSAN_DIR)/bin/$$test || failed="$$failed $$test"; \
	done; \
	if [ -n "$$failed" ]; then echo "ThreadSanitizer run failed:$$failed"; exit 1; fi

# Installs its own packages (scripts/install-deps bench) and builds in build-bench.
bench:
	bash bench/run

# The regex fuzzer, long, under AddressSanitizer and UndefinedBehaviorSanitizer
# in a build of its own: FUZZ_SEEDS runs of FUZZ_ITERATIONS each (10 million
# in all by default), with Python 3's re as the second reference on
# FUZZ_PYTHON_SHARE percent of the expressions, over random texts and windows
# of prose: the project's fixture and Debian's prose (the King James Bible of
# bible-kjv, written out at run time, and the licence texts); nothing of it
# is committed. FUZZ_JOBS runs at once.
FUZZ_DIR ?= build-fuzz
FUZZ_ITERATIONS ?= 500000
FUZZ_SEEDS ?= $(shell seq 20261215 20261234)
FUZZ_PYTHON_SHARE ?= 5
FUZZ_JOBS ?= $(JOBS)
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

# Then the translator alone under clang's libFuzzer, FUZZ_TRANSLATOR_RUNS inputs.
FUZZ_TRANSLATOR_RUNS ?= 2000000
PCRE2_ROOT = .deps/pcre2

fuzz: deps-fuzz
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_C_FLAGS="$(SANITIZE)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" $(LAUNCHER)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target regex_fuzz
	mkdir -p $(FUZZ_DIR)/runs
	bible gen1:1-rev22:21 </dev/null >$(FUZZ_DIR)/kjv.txt
	texts="--text tests/regex/fixture/affixes.txt"; \
	for file in $(FUZZ_DIR)/kjv.txt /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0; do \
	  texts="$$texts --text $$file"; done; \
	export texts; \
	printf '%s\n' $(FUZZ_SEEDS) | xargs -P $(FUZZ_JOBS) -I{} sh -c \
	  '$(FUZZ_DIR)/bin/regex_fuzz --iterations $(FUZZ_ITERATIONS) --seed {} --report-every 60 \
	     --cases tests/regex/conformance/regex-cases.jsonl --python $(FUZZ_PYTHON_SHARE) \
	     $$texts >$(FUZZ_DIR)/runs/seed-{}.log 2>&1; \
	   status=$$?; tail -n 2 $(FUZZ_DIR)/runs/seed-{}.log | sed "s/^/seed {}: /"; exit $$status'
	clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -I$(PCRE2_ROOT)/include \
	  tests/fuzz/translator_libfuzzer.cpp core/regex/regex_translator.cpp core/base/text.cpp \
	  $(PCRE2_ROOT)/lib/libpcre2-8.a $$(pkg-config --cflags --libs icu-uc) -o $(FUZZ_DIR)/translator_libfuzzer && \
	mkdir -p $(FUZZ_DIR)/translator-corpus && \
	$(FUZZ_DIR)/translator_libfuzzer -runs=$(FUZZ_TRANSLATOR_RUNS) -max_len=4096 -seed=$(firstword $(FUZZ_SEEDS)) \
	  -artifact_prefix=$(FUZZ_DIR)/ \
	  $(FUZZ_DIR)/translator-corpus

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR) $(TSAN_DIR)
