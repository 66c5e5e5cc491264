/*
 * Maps each fixture id to the path the build compiled in; an id whose path macro is undefined,
 * like any id outside the enum, reaches default and gets the empty string.
 */
#include "tests/support/fixture_paths.h"

namespace zel::test {

const char* FixturePath(int which) {
  switch (which) {
#ifdef ZEL_PATH_TEST_WORLD_ROOT
    case kTestWorldRoot: return ZEL_PATH_TEST_WORLD_ROOT;
#endif
#ifdef ZEL_PATH_SLEEPER
    case kSleeper: return ZEL_PATH_SLEEPER;
#endif
#ifdef ZEL_PATH_FIXTURE_PANMAIN
    case kPanmain: return ZEL_PATH_FIXTURE_PANMAIN;
#endif
#ifdef ZEL_PATH_FIXTURE_PANMAIN64
    case kPanmain64: return ZEL_PATH_FIXTURE_PANMAIN64;
#endif
#ifdef ZEL_PATH_FIXTURE_COMPONENTS
    case kComponents: return ZEL_PATH_FIXTURE_COMPONENTS;
#endif
    default: return "";
  }
}

}  // namespace zel::test
