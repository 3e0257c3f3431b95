// The desktop-settings client against a stand-in portal on a private bus: both versions of the
// interface, change signals, a missing portal, a missing setting and a missing bus.
#include "platform/desktop_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/fake_portal.h"
#include "window/appearance.h"

namespace oxle::platform {
namespace {

using namespace std::chrono_literals;

// Values that arrive on another thread.
template <typename T>
class Inbox {
 public:
  void put(T value) {
    std::lock_guard lock(mutex_);
    // The push happens under the same lock that wait_for() holds while it tests the size, so a
    // value cannot slip in unnoticed between that test and the sleep.
    values_.push_back(std::move(value));
    cv_.notify_all();
  }
  // The values once `count` arrived (or what came within five seconds).
  std::vector<T> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so values that came early return at once. After a
    // timeout the shorter list makes the caller's comparison fail instead of hanging the test.
    cv_.wait_for(lock, 5s, [&] { return values_.size() >= count; });
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<T> values_;
};

class PortalTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies can rely on a working bus.
    if (bus_.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
  }
  test::PrivateBus bus_;
};

TEST_P(PortalTest, ReadsTheAccentAndTheSchemeAndFollowsTheirChanges) {
  test::FakePortal portal(bus_, {.version = GetParam(), .accent = "0.1,0.5,1", .scheme = 1});
  ASSERT_TRUE(portal.ready()) << "python3-dbus is needed for the stand-in portal";
  auto settings = portal_desktop_settings(bus_.address());

  auto accent = window::read_accent(settings.get());
  ASSERT_TRUE(accent) << accent.error();
  // Each fraction is scaled to 255 and rounded: 0.1 gives 25.5, so 26 or 1a; 0.5 gives 127.5, so
  // 128 or 80; 1 gives ff.
  EXPECT_EQ(*accent, (window::AccentColors{"#1a80ff", "#000000"}));
  EXPECT_EQ(settings->color_scheme(), 1u);

  Inbox<window::AccentColors> accents;
  Inbox<std::uint32_t> schemes;
  window::watch_accent_changes(*settings, [&](const auto& c) { accents.put(c); });
  settings->on_color_scheme_changed([&](std::uint32_t s) { schemes.put(s); });
  ASSERT_TRUE(portal.command("accent -1 -1 -1"));  // unset: nothing is sent
  ASSERT_TRUE(portal.command("accent 1 1 1"));
  ASSERT_TRUE(portal.command("scheme 2"));
  // The unset accent was sent first. If it had been passed on, it would stand in this list before
  // or instead of white.
  EXPECT_EQ(accents.wait_for(1), (std::vector<window::AccentColors>{{"#ffffff", "#000000"}}));
  EXPECT_EQ(schemes.wait_for(1), (std::vector<std::uint32_t>{2}));
  // A fresh read must agree with the signal, so an earlier value of 1 may not linger.
  EXPECT_EQ(settings->color_scheme(), 2u);
  EXPECT_FALSE(window::desktop_prefers_dark(settings.get()));
}

TEST_P(PortalTest, AMissingSettingIsNotAMissingPortal) {
  // This portal runs but is given neither an accent nor a scheme.
  test::FakePortal portal(bus_, {.version = GetParam()});
  ASSERT_TRUE(portal.ready());
  auto settings = portal_desktop_settings(bus_.address());
  EXPECT_EQ(settings->accent_color().error(), SettingFailure::Missing);
  EXPECT_EQ(settings->color_scheme().error(), SettingFailure::Missing);
  // The user sees a different message here than when there is no portal at all.
  EXPECT_EQ(window::read_accent(settings.get()).error(), window::kAccentUnavailable);
}

// Runs each PortalTest case once per interface version, 1 and 2.
INSTANTIATE_TEST_SUITE_P(InterfaceVersions, PortalTest, ::testing::Values(1, 2));

TEST(DesktopSettings, NoPortalOrNoBusIsUnavailableAtOnce) {
  test::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
  // The first address has a running bus without a portal; the second has no socket to connect to.
  for (const std::string& address : {bus.address(), std::string("unix:path=/nonexistent/bus")}) {
    const auto started = std::chrono::steady_clock::now();
    auto settings = portal_desktop_settings(address);
    EXPECT_EQ(window::read_accent(settings.get()).error(), window::kColorSettingsUnavailable);
    EXPECT_EQ(settings->color_scheme().error(), SettingFailure::Unavailable);
    // With no answer from the desktop, the preference counts as not dark.
    EXPECT_FALSE(window::desktop_prefers_dark(settings.get()));
    // All the calls together must take less than a single call's timeout, which shows that none of
    // them waited it out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kSettingsCallTimeout) << address;
  }
}

TEST(DesktopSettings, APortalThatComesLaterIsFound) {
  test::PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon could not be started";
  auto settings = portal_desktop_settings(bus.address());
  // This failure must not be remembered, because the same settings object is asked again once the
  // portal is up.
  EXPECT_EQ(settings->color_scheme().error(), SettingFailure::Unavailable);
  test::FakePortal portal(bus, {.scheme = 1});
  ASSERT_TRUE(portal.ready());
  EXPECT_EQ(settings->color_scheme(), 1u);
  Inbox<std::uint32_t> schemes;
  // The subscription is made on the client that began without a portal, so change signals have to
  // reach it as well as reads.
  settings->on_color_scheme_changed([&](std::uint32_t s) { schemes.put(s); });
  ASSERT_TRUE(portal.command("scheme 0"));
  EXPECT_EQ(schemes.wait_for(1), (std::vector<std::uint32_t>{0}));
}

}  // namespace
}  // namespace oxle::platform
