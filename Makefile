# The two commands a new machine needs: `make run` and `make test`.
JOBS       ?= $(shell nproc)
BUILD      ?= build
TEST_BUILD ?= build-test

.PHONY: setup build run test format screenshot demo-reset windows test-windows

setup:
	@bash scripts/setup

# Quiet unless it fails: then the whole output of the failing step is shown.
build: setup
	@echo "Compilando em $(BUILD)/..."
	@bash scripts/quiet cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCV_TESTS=OFF
	@bash scripts/quiet cmake --build $(BUILD) -j $(JOBS)

# The window on a sample workspace (demo/): local file servers and databases.
run: build
	@bash scripts/demo/run $(BUILD)

demo-reset:
	rm -rf demo

test: setup
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCV_SANITIZE=ON -DCV_WERROR=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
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
