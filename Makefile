# The two commands a new machine needs: `make run` and `make test`.
JOBS       ?= $(shell nproc)
BUILD      ?= build
TEST_BUILD ?= build-test

.PHONY: setup build run test format screenshot demo-reset windows test-windows

setup:
	@bash scripts/setup

# The build tool's own progress, one [n/N] line per step (scripts/configure: a new folder
# gets Ninja, and here, where nobody iterates, unity batches).
build: setup
	@echo "Compilando em $(BUILD)/..."
	@UNITY=$${UNITY:-1} bash scripts/configure $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCV_TESTS=OFF
	@cmake --build $(BUILD) -j $(JOBS)

# The window on a sample workspace (demo/): local file servers and databases.
run: build
	@bash scripts/demo/run $(BUILD)

demo-reset:
	rm -rf demo

# The folders of src/ on their floors (src/LAYERS) first: it takes a moment, a build does not.
test: setup
	@bash scripts/check-layers
	@echo "Compilando em $(TEST_BUILD)/..."
	@UNITY=$${UNITY:-0} bash scripts/configure $(TEST_BUILD) \
	  -DCMAKE_BUILD_TYPE=Debug -DCV_SANITIZE=ON -DCV_WERROR=ON
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@bash scripts/run-tests $(TEST_BUILD)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

screenshot: build
	@bash scripts/screenshot $(BUILD)

# The Windows program, cross-built here: build-win/CentralVELOR-4.51-win64/ and its zip.
windows:
	@bash scripts/windows

# Every test program of the Windows build, under wine64.
test-windows: windows
	@bash scripts/windows-test
