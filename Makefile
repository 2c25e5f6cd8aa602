# Front end over CMake (Ninja). Build directories are kept between runs, so
# builds are incremental.
BUILD_DIR ?= build
BENCH_BUILD_DIR ?= build-release
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all setup build run test bench fuzz clean

all: build

setup:
	@scripts/setup

# Configuring needs the packages, so it waits for the set-up even under make -j.
$(BUILD_DIR)/build.ninja: | setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: setup $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR)

run: build
	$(BUILD_DIR)/brindlewick

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure

$(BENCH_BUILD_DIR)/build.ninja: | setup
	cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

bench: setup $(BENCH_BUILD_DIR)/build.ninja
	cmake --build $(BENCH_BUILD_DIR)
	bench/run $(BENCH_BUILD_DIR)

# The fuzz targets, built by clang with libFuzzer; FUZZ_SECONDS per target.
$(FUZZ_BUILD_DIR)/build.ninja: | setup
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON

fuzz: setup $(FUZZ_BUILD_DIR)/build.ninja
	cmake --build $(FUZZ_BUILD_DIR) --target fuzz_programs
	fuzz/run $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(BENCH_BUILD_DIR) $(FUZZ_BUILD_DIR) build-sanitize
