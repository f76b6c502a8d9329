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
