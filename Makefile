# The two entry points of the README. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: run test build deps bench fuzz clean

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/quorvel

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: deps
	bash bench/run

# The regex fuzzer, long, under AddressSanitizer and UndefinedBehaviorSanitizer
# in a build of its own. FUZZ_ITERATIONS and FUZZ_SEED choose the run.
FUZZ_DIR ?= build-fuzz
FUZZ_ITERATIONS ?= 1000000
FUZZ_SEED ?= 20261215
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_C_FLAGS="$(SANITIZE)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)"
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target regex_fuzz
	$(FUZZ_DIR)/bin/regex_fuzz --iterations $(FUZZ_ITERATIONS) --seed $(FUZZ_SEED) \
	  --cases tests/regex/conformance/regex-cases.jsonl

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
