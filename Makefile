# The two commands a user needs: `make run` and `make test`.
SHELL      := /bin/bash
BUILD_DIR  ?= build
# The sanitized build: the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets, from one build.
ASAN_DIR   ?= build-asan
TSAN_DIR   ?= build-tsan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# Builds start no new job while the load is above this: several builds on one
# machine then share it instead of thrashing.
MAXLOAD    ?= $(JOBS)
# The compiler of a new build folder: clang++ when there is one (with its
# precompiled headers it compiles this tree in half the time g++ takes), else
# g++.  A build folder keeps the compiler it was made with.
COMPILER   ?= $(if $(shell command -v clang++ 2>/dev/null),clang++,g++)
# The build tool of a new build folder: Ninja when there is one (a layer's
# sources start compiling before the layers below it are archived, where
# make waits for each whole layer), else make.  A build folder keeps its own.
GENERATOR  ?= $(if $(shell command -v ninja 2>/dev/null),Ninja,Unix Makefiles)
new_folder  = $(if $(wildcard $(1)/CMakeCache.txt),,-G "$(GENERATOR)")
# The benchmarks are built with the program (make bench runs them); CI, which
# never runs them, leaves them out with BENCH=OFF.
BENCH      ?= ON

.PHONY: all deps build run run-terminal run-window test asan-config asan-build asan-test tsan-test fuzz bench goldens clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD_DIR)/CMakeCache.txt: | deps
	CXX=$(COMPILER) cmake -S . -B $(BUILD_DIR) $(call new_folder,$(BUILD_DIR)) -DCMAKE_BUILD_TYPE=Release \
		-DZELK_BENCH=$(BENCH)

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

# A failed run ends with what the failed tests reported (see the script).
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) || { $(CURDIR)/scripts/ctest-failures.sh .; exit 1; }

# The sanitized build: everything under AddressSanitizer and
# UndefinedBehaviorSanitizer at -O1 with line tables (assertions on), and,
# with clang, the libraries instrumented for libFuzzer and the fuzz targets
# beside the tests (the real-X suite is left out: CI runs it from the release
# build).  The unit tests run as shards, two for each core (a sanitized
# process is slow to start).
# Its sources compile eight to a translation unit (a unity build), in about
# half the processor time; the release build compiles each alone, so the
# tests there see every source as it stands.
# A build folder made before keeps its compiler: the fuzz targets come with
# a clang one.
ASAN_SHARDS   ?= $(shell echo $$(( $(JOBS) * 2 )))
ASAN_COMPILER  = $(or $(shell sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $(ASAN_DIR)/CMakeCache.txt 2>/dev/null),$(COMPILER))
ASAN_CLANG     = $(filter clang%,$(notdir $(ASAN_COMPILER)))
ASAN_FUZZ      = $(if $(ASAN_CLANG),ON,OFF)
ASAN_DEBUG     = $(if $(ASAN_CLANG),-O1 -gline-tables-only,-O1 -g1)
# The folder is configured again only when these settings differ from the
# ones it was configured with (kept in zelk-settings.txt there): each of
# asan-build, asan-test and fuzz asks for it, and a configuring takes a
# processor some ten seconds.  The build itself configures again when a
# CMakeLists.txt changes.
ASAN_SETTINGS  = -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$(ASAN_DEBUG)" -DZELK_SANITIZE=ON \
		-DZELK_FUZZ=$(ASAN_FUZZ) -DZELK_BENCH=OFF -DZELK_X11_SUITE=OFF -DZELK_UNIT_SHARDS=$(ASAN_SHARDS) -DZELK_UNITY=ON
asan-config: deps
	@if [ ! -f $(ASAN_DIR)/CMakeCache.txt ] || \
	    [ "$$(cat $(ASAN_DIR)/zelk-settings.txt 2>/dev/null)" != '$(ASAN_SETTINGS)' ]; then \
		echo CXX=$(ASAN_COMPILER) cmake -S . -B $(ASAN_DIR) $(call new_folder,$(ASAN_DIR)) '$(ASAN_SETTINGS)' && \
		CXX=$(ASAN_COMPILER) cmake -S . -B $(ASAN_DIR) $(call new_folder,$(ASAN_DIR)) $(ASAN_SETTINGS) && \
		echo '$(ASAN_SETTINGS)' >$(ASAN_DIR)/zelk-settings.txt; \
	fi

asan-build: asan-config
	cmake --build $(ASAN_DIR) -j $(JOBS) -- -l $(MAXLOAD)

# Every unit and session test in the sanitized build.
asan-test: asan-build
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
		ctest --output-on-failure -j $(JOBS) || { $(CURDIR)/scripts/ctest-failures.sh .; exit 1; }

# The baton's tests under ThreadSanitizer: many tasks yielding, sleeping
# and posting main-thread calls, with no data race.  Builds only them.
tsan-test: deps
	CXX=$(COMPILER) cmake -S . -B $(TSAN_DIR) $(call new_folder,$(TSAN_DIR)) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DZELK_TSAN=ON -DZELK_BENCH=OFF -DZELK_PCH=OFF
	cmake --build $(TSAN_DIR) --target zelk_task_tests -j $(JOBS) -- -l $(MAXLOAD)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_DIR)/zelk_task_tests

# The fuzz targets of the sanitized build (clang), each run for FUZZ_SECONDS,
# JOBS of them at once, with the dictionary tests/fuzz/<target>.dict when
# there is one.
FUZZ_SECONDS ?= 20
fuzz: asan-config
	@[ -n "$(ASAN_CLANG)" ] || { echo "The fuzz targets need clang: remove $(ASAN_DIR) and install clang" >&2; exit 1; }
	cmake --build $(ASAN_DIR) --target zelk_fuzzers -j $(JOBS) -- -l $(MAXLOAD)
	./scripts/run-fuzz.sh $(ASAN_DIR) $(FUZZ_SECONDS) $(JOBS)

# Writes the drawing tests' golden images anew from what the code draws now.
# Look at every changed PNG before committing it.
goldens: build
	cd $(BUILD_DIR) && ZELK_UPDATE_GOLDENS=1 ./zelk_unit_tests --gtest_filter='*Golden*:Forms/EventScripts.*:Text/TextEventScripts.*:Lists/ListScripts.*:Transcripts/WindowTranscript.*'

bench: build
	./$(BUILD_DIR)/zelk_bench

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) build-fuzz
