/*
 * Program entry: hands argc and argv to the command layer; main returns 0.
 */
#include "cmd/root.h"

int main(int argc, char** argv) { tolvik::cmd::Execute(argc, argv); }
