# The two commands a user needs: `make run` and `make test`.
SHELL      := /bin/bash
BUILD_DIR  ?= build
ASAN_DIR   ?= build-asan
FUZZ_DIR   ?= build-fuzz
TSAN_DIR   ?= build-tsan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# Builds start no new job while the load is above this: several builds on one
# machine then share it instead of thrashing.
MAXLOAD    ?= $(JOBS)

.PHONY: all deps build run run-terminal run-window test asan-test tsan-test fuzz bench goldens clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) -- -l $(MAXLOAD)

# On a desktop (a display is set) the window application, otherwise the
# terminal front end; `make run-terminal` and `make run-window` choose.
# ARGS passes arguments, e.g. make run ARGS=MYWS.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then exec ./$(BUILD_DIR)/zelk-window $(ARGS); \
	 else exec ./$(BUILD_DIR)/zelk $(ARGS); fi

run-terminal: build
	./$(BUILD_DIR)/zelk $(ARGS)

run-window: build
	./$(BUILD_DIR)/zelk-window $(ARGS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Unit and session tests under AddressSanitizer and UndefinedBehaviorSanitizer;
# the unit tests run in eight processes rather than one each (a sanitized
# process is slow to start).
asan-test: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DZELK_SANITIZE=ON -DZELK_BENCH=OFF -DZELK_UNIT_SHARDS=8
	cmake --build $(ASAN_DIR) -j $(JOBS) -- -l $(MAXLOAD)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
		ctest --output-on-failure -j $(JOBS)

# The baton's tests under ThreadSanitizer: many tasks yielding, sleeping
# and posting main-thread calls, with no data race.  Builds only them.
tsan-test: deps
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_TSAN=ON -DZELK_BENCH=OFF
	cmake --build $(TSAN_DIR) --target zelk_task_tests -j $(JOBS) -- -l $(MAXLOAD)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./$(TSAN_DIR)/zelk_task_tests

# The fuzz targets, built with clang, each run for a short while (several at
# once), with the dictionary tests/fuzz/<target>.dict when there is one.
FUZZ_SECONDS ?= 20
fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_FUZZ=ON -DZELK_SANITIZE=ON -DZELK_TESTS=OFF -DZELK_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) -- -l $(MAXLOAD)
	./scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(JOBS)

# Writes the drawing tests' golden images anew from what the code draws now.
# Look at every changed PNG before committing it.
goldens: build
	cd $(BUILD_DIR) && ZELK_UPDATE_GOLDENS=1 ./zelk_unit_tests --gtest_filter='*Golden*:Forms/EventScripts.*:Text/TextEventScripts.*:Lists/ListScripts.*'

bench: build
	./$(BUILD_DIR)/zelk_bench

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR) $(TSAN_DIR)
