/*
 * Checks that Application refuses a second plug-in of the same name and that start-up failures
 * come back in the RunResult rather than as exceptions.
 */
#include "quorvane/shell/application.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "quorvane/shell/store.hpp"

namespace quorvane::shell {
namespace {

TEST(Application, EachPluginNameOnce) {
  Application app;
  app.plugin(std::make_unique<StorePlugin>());
  EXPECT_THROW(app.plugin(std::make_unique<StorePlugin>()), std::invalid_argument);
}

TEST(Application, RunFailuresAreReportedNotThrown) {
  Application app;
  // A context with no windows: run fails, with a non-zero status and a message naming the missing
  // window.
  AppContext no_window;
  RunResult r = app.run(no_window);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.error.find("no window"), std::string::npos) << r.error;
}

// With no display variables and the X11 backend forced, run fails before the setup callback is
// called, and its message points at xvfb-run.
TEST(Application, WithoutADisplayItSaysHowToRunIt) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("GDK_BACKEND", "x11", 1);
  bool setup_ran = false;
  Application app;
  app.setup([&](App&) { setup_ran = true; });
  AppContext ctx;
  ctx.windows.emplace_back();
  RunResult r = app.run(ctx);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.error.find("xvfb-run"), std::string::npos) << r.error;
  EXPECT_FALSE(setup_ran);
}

}  // namespace
}  // namespace quorvane::shell
