#pragma once
// For the bridge's tests: a started App on a fresh database behind the full operation
// table, called with JSON exactly as the page sends it.
#include <gtest/gtest.h>

#include <string>

#include "bridge/bindings.hpp"
#include "recording_shell.hpp"
#include "temp_home.hpp"

namespace kelvarinth::bridge {

struct ServedApp {
  testsupport::TempHome home;
  testsupport::RecordingShell shell;
  app::App app{shell, app::DefaultDeployment()};
  Table table;

  ServedApp() {
    app.startup();
    bindAll(table, app);
  }
  json call(const std::string& op, json args) { return table.Envelope(op, std::move(args)); }
  // The result of a call that must succeed.
  json ok(const std::string& op, json args) {
    json r = call(op, std::move(args));
    EXPECT_EQ(r["ok"], true) << op << ": " << r.dump();
    return r["result"];
  }
};

}  // namespace kelvarinth::bridge
