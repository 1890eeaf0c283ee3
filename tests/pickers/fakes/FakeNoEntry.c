/* A library in the picker's place that lacks its entry point. */
#include "FakeLog.h"

__attribute__((visibility("default"))) int NotAPicker(void) { return 0; }
