#include "simulator_api/loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/recording_host.h"

namespace {

std::vector<HINSTANCE> exitCalls;
void RecordExit(HINSTANCE hModule) { exitCalls.push_back(hModule); }

FARPROC AsProc(void (*function)(HINSTANCE)) { return reinterpret_cast<FARPROC>(function); }

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Reset();
    exitCalls.clear();
  }
  RecordingHost& host = RecordingHost::Get();
};

TEST_F(Loader, AttachAnnouncesTheModuleAndDetachCallsItsExitFunctionOnce) {
  struct ExportCase {
    const char* name;
    std::vector<std::string> exported;
    std::vector<std::string> lookups;
    bool exitCalled;
  };
  const ExportCase cases[] = {
      {"ExitModule exported", {"ExitModule", "opcDLLExit"}, {"GetProcAddress(module,ExitModule)"}, true},
      {"only opcDLLExit",
       {"opcDLLExit"},
       {"GetProcAddress(module,ExitModule)", "GetProcAddress(module,opcDLLExit)"},
       true},
      {"neither", {}, {"GetProcAddress(module,ExitModule)", "GetProcAddress(module,opcDLLExit)"}, false},
  };
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest runs SetUp once for the whole test, not for each case. Without this call the
    // exports and calls of one case would reach the next, and "neither" would find an exit
    // function.
    SetUp();
    HINSTANCE module = host.MakeHandle("module");
    for (const std::string& name : c.exported) {
      host.moduleExports[name] = AsProc(&RecordExit);
    }

    EXPECT_EQ(DllMain(module, DLL_PROCESS_ATTACH, nullptr), 1);
    // InitLib comes before the lookups, and opcDLLExit is looked up only after ExitModule was not
    // found: the first case exports both and sees one lookup.
    std::vector<std::string> expected{"InitLib(module)"};
    expected.insert(expected.end(), c.lookups.begin(), c.lookups.end());
    EXPECT_EQ(host.calls, expected);
    EXPECT_TRUE(exitCalls.empty());

    // Thread notifications change nothing.
    EXPECT_EQ(DllMain(module, DLL_THREAD_ATTACH, nullptr), 1);
    EXPECT_EQ(DllMain(module, DLL_THREAD_DETACH, nullptr), 1);
    EXPECT_EQ(host.calls, expected);
    EXPECT_TRUE(exitCalls.empty());

    EXPECT_EQ(DllMain(module, DLL_PROCESS_DETACH, nullptr), 1);
    EXPECT_EQ(host.calls, expected) << "detach asks the host for nothing";
    EXPECT_EQ(exitCalls, c.exitCalled ? std::vector<HINSTANCE>{module} : std::vector<HINSTANCE>{});
  }
}

}  // namespace
