#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/style.h"
#include "cli/command.h"
#include "cli/execute.h"

// A small made-up program to drive the command-line library with:
//   tool [--dir/-d TEXT] [--loud/-l] [--color TEXT]
//     run [thing...]  (--fast/-f, --dry)  records its words
//     show [thing]    exactly one word
//     stop            fails with "stopped"
namespace tolvik::cli::test {

struct Tree {
  std::string dir;
  bool loud = false;
  std::string color;
  std::string ran;                // path of the command whose handler ran
  std::vector<std::string> args;  // the words it was given
  std::unique_ptr<Command> root;

  Tree() {
    root = std::make_unique<Command>("tool", "tool - does things", "Tool does things.\n\nMany things.  \n");
    root->addSharedText("dir", 'd', "./here", "where to work", &dir);
    root->addSharedSwitch("loud", 'l', "talk more", &loud);
    root->addSharedText("color", 0, "", "paint it", &color);
    auto& run = root->add(std::make_unique<Command>("run [thing...]", "run things", "", record()));
    run.addSwitch("fast", 'f', "go fast");
    run.addSwitch("dry", 0, "pretend");
    auto& show = root->add(std::make_unique<Command>("show [thing]", "show a thing", "", record()));
    show.argRule = exactArgs(1);
    root->add(std::make_unique<Command>("stop", "stop it", "", [](Command&, const std::vector<std::string>&) {
      return base::Expected<void>(base::fail("stopped"));
    }));
    addDefaultCommands(*root);
  }

  Handler record() {
    return [this](Command& command, const std::vector<std::string>& words) {
      ran = command.path();
      args = words;
      return base::Expected<void>{};
    };
  }
};

struct Outcome {
  std::string out;
  std::string err;
  std::string error;  // message of a failure; empty on success
};

// Runs the tree over `words`, capturing both streams.
inline Outcome runTree(Tree& tree, const std::vector<std::string>& words) {
  base::setStylesEnabled(false);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto result = execute(*tree.root, words);
  base::flushOutput();
  Outcome outcome;
  outcome.out = testing::internal::GetCapturedStdout();
  outcome.err = testing::internal::GetCapturedStderr();
  if (!result) outcome.error = result.error().message();
  return outcome;
}

}  // namespace tolvik::cli::test
