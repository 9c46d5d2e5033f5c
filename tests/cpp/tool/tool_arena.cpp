// The arena the tool's tests allocate from, installed on the main thread
// for the whole run, as the tool installs one for its own.
#include "base/arena.h"

namespace quillet::test {

ToolArena tool_arena;

}  // namespace quillet::test
