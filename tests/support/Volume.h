#pragma once

// The volume suites run their whole length in the plain and address-sanitized builds. Under the
// thread sanitizer their own single-threaded loops run ten to twenty times slower, and the races it
// looks for show in a loop's first hundred turns as well as in its thousandth: there they run a
// fifth of their turns, so that the stage fits the two-core CI machine.
namespace testsupport {

#if defined(TALVO_TSAN)
inline constexpr int kVolumeDivisor = 5;
#else
inline constexpr int kVolumeDivisor = 1;
#endif

// n turns of a volume loop (never fewer than one).
constexpr int VolumeTurns(int n) { return n / kVolumeDivisor > 0 ? n / kVolumeDivisor : 1; }

}  // namespace testsupport
