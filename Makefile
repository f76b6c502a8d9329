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
