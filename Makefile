BUILD ?= build
PREFIX ?= /usr/local

.PHONY: all deps build test demo clean

all: build

deps:
	@sh scripts/deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j2

demo: build
	sh scripts/demo.sh $(BUILD)/tolvik

clean:
	rm -rf $(BUILD)

# Checked builds: ASan+UBSan test suite, and libFuzzer targets (FUZZ_SECONDS each).
.PHONY: sanitize fuzz
sanitize: deps
	bash scripts/sanitize.sh build-sanitize

fuzz: deps
	bash scripts/fuzz.sh build-fuzz

# Release: reproducible static amd64 and arm64 tarballs with SHA256SUMS in
# dist/, and the checks that run them in bare roots (arm64 under qemu).
# dist-repro builds the release twice and compares the bytes.
.PHONY: dist-deps dist dist-check dist-repro
dist-deps:
	@sh scripts/dist-deps.sh

dist: dist-deps
	bash scripts/dist.sh

dist-check: dist
	bash scripts/dist-check.sh

dist-repro: dist-deps
	bash scripts/dist-repro.sh
