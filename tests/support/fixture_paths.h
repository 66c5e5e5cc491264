// Where the build put its fixtures. The paths are compiled into one object
// (fixture_paths.cpp), so that no other test object depends on the build
// folder and a build elsewhere reuses their compiled form.
#pragma once

namespace zel::test {
const char* FixturePath(int which);
enum FixtureId { kTestWorldRoot, kSleeper, kPanmain, kPanmain64, kComponents };
}  // namespace zel::test

#if defined(ZEL_HAVE_TEST_WORLD_ROOT) && !defined(ZEL_TEST_WORLD_ROOT)
#define ZEL_TEST_WORLD_ROOT (::zel::test::FixturePath(::zel::test::kTestWorldRoot))
#endif
#if defined(ZEL_HAVE_SLEEPER) && !defined(ZEL_SLEEPER)
#define ZEL_SLEEPER (::zel::test::FixturePath(::zel::test::kSleeper))
#endif
#if defined(ZEL_HAVE_FIXTURE_PANMAIN) && !defined(ZEL_FIXTURE_PANMAIN)
#define ZEL_FIXTURE_PANMAIN (::zel::test::FixturePath(::zel::test::kPanmain))
#endif
#if defined(ZEL_HAVE_FIXTURE_PANMAIN64) && !defined(ZEL_FIXTURE_PANMAIN64)
#define ZEL_FIXTURE_PANMAIN64 (::zel::test::FixturePath(::zel::test::kPanmain64))
#endif
#if defined(ZEL_HAVE_FIXTURE_COMPONENTS) && !defined(ZEL_FIXTURE_COMPONENTS)
#define ZEL_FIXTURE_COMPONENTS (::zel::test::FixturePath(::zel::test::kComponents))
#endif
