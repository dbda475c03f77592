// Visibility of the engine's interface: the module compiles with hidden visibility, so
// classes it shares with the engine (thrown, caught, cast) are marked default here.
#pragma once

#define KVA_API __attribute__((visibility("default")))
