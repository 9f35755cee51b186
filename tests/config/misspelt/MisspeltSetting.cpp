// Must not compile: a setting named in the code is looked up while compiling
// (tests/CMakeLists.txt runs the compiler on this file and wants its message).
#include "config/ConfigBlock.h"

const Setting& Misspelt() { return SettingNamed<"SwapMdoe">(); }
