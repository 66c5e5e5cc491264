// The real clock, given by the operating-system layer.
#pragma once
#include <cstdint>

namespace zel::clock::impl {
uint64_t RealNowMs();
void RealSleepMs(uint32_t ms);
uint64_t RealNowFileTime();
}  // namespace zel::clock::impl
