# The two commands of the quick start:
#   make run [ARGS="file.mp4"]   install what is missing, build (Release), start the player
#   make test                    install what is missing, build, run every test, the unit tests
#                                again under the sanitizers, and the fuzzers
# and a few more:
#   make package                 the Debian package of the player, in build/package/
#   make build | bench | fuzz | format | tidy | clean

BUILD_DIR ?= build
ARGS ?=
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run package test sanitize bench fuzz format tidy clean

all: build

deps:
	@scripts/install-deps

# One configuration serves every command, so `make run` and `make test` share what they built.
configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_WARNINGS_AS_ERRORS=ON \
	  $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds only the player (not the tests and benchmarks) before starting it.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tavrin-media-player
	$(BUILD_DIR)/bin/tavrin-media-player $(ARGS)

# Builds only the player, then packs what `cmake --install` installs into a .deb.
package: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tavrin-media-player
	@cpack --config $(BUILD_DIR)/CPackConfig.cmake -B $(BUILD_DIR)/package
	@ls $(BUILD_DIR)/package/*.deb

test: build
	scripts/run-tests $(BUILD_DIR) -j $(JOBS)
	CMAKE_FLAGS="$(CMAKE_FLAGS)" scripts/run-sanitized-tests $(BUILD_DIR)/sanitize -j $(JOBS)
	scripts/run-fuzzers

# The unit tests alone, built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	CMAKE_FLAGS="$(CMAKE_FLAGS)" scripts/run-sanitized-tests $(BUILD_DIR)/sanitize -j $(JOBS)

bench: build
	$(BUILD_DIR)/bin/tavrin-playlist-bench
	$(BUILD_DIR)/bin/tavrin-channel-list-bench
	xvfb-run -a -s "-screen 0 1280x800x24" $(BUILD_DIR)/bin/tavrin-channel-scroll-bench
	$(BUILD_DIR)/bin/tavrin-playlist-stress-bench
	$(BUILD_DIR)/bin/tavrin-playlist-download-bench
	$(BUILD_DIR)/bin/tavrin-zap-bench
	xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD_DIR)/bin/tavrin-presentation-bench --runs 1
	xvfb-run -a -s "-screen 0 1280x800x24" $(BUILD_DIR)/bin/tavrin-start-bench
	xvfb-run -a -s "-screen 0 1920x1080x24" $(BUILD_DIR)/bin/tavrin-playing-memory-bench

fuzz: deps
	TAVRIN_FUZZ_SEED=$${TAVRIN_FUZZ_SEED:-0} scripts/run-fuzzers

format:
	scripts/check-format --fix

# clang-tidy with the checks of .clang-tidy over every source file of the tree; fails on a finding.
tidy: build
	@cmake --build $(BUILD_DIR) --target tidy

clean:
	rm -rf $(BUILD_DIR)
