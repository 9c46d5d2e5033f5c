// The quillet-expand binary.
#include <string>
#include <vector>

#include "front/quillet_expand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  try {
    args.assign(argv + 1, argv + argc);
  } catch (...) {
    // Copying the arguments can throw, as when memory runs out; `expand_main` then never runs.
    return 2;
  }
  return quillet::cli::expand_main(args);
}
