// GoogleTest's Notification needs std::mutex, which mingw's win32 thread
// model does not have. Only GoogleTest's own thread tests use it, so a plain
// stand-in takes its place (GTEST_HAS_NOTIFICATION_). Force-included into
// the cross builds' GoogleTest and tests.
#pragma once
#ifdef __cplusplus
#include <atomic>

namespace testing::internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace testing::internal
#endif
