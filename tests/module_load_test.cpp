// Loads the built module file the way a host does and drives it through its plain exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "simulator_api/vessel_api.h"
#include "tests/recording_host.h"

namespace {

// Copies the pointer's bits, since C++ does not guarantee a cast between object and function
// pointers. A missing symbol comes out as a null function, which the caller has to test before
// calling. Nothing checks that Function matches the export's real signature.
template <typename Function>
Function Resolve(void* module, const char* name) {
  void* symbol = dlsym(module, name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof symbol, "code and data pointers have one size");
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

TEST(ModuleLoad, LoadsResolvesSixExportsAndFlies) {
  RecordingHost& host = RecordingHost::Get();
  host.Reset();
  // RTLD_NOW binds the module's undefined symbols during the load, so a host function that is
  // missing fails here and not at its first call. The host is reset beforehand because the loading
  // itself already records calls.
  void* module = dlopen(CORVANE_MODULE_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  // The loader entry announced the module with its own handle, the one dlopen returned.
  EXPECT_EQ(host.CallsStartingWith("InitLib").size(), 1u);
  EXPECT_EQ(host.initLibHandle, module);

  auto initModule = Resolve<void (*)(HINSTANCE)>(module, "InitModule");
  auto exitModule = Resolve<void (*)(HINSTANCE)>(module, "ExitModule");
  auto getModuleVersion = Resolve<int (*)()>(module, "GetModuleVersion");
  auto moduleDate = Resolve<const char* (*)()>(module, "ModuleDate");
  auto vesselInit = Resolve<VESSEL* (*)(OBJHANDLE, int)>(module, "ovcInit");
  auto vesselExit = Resolve<void (*)(VESSEL*)>(module, "ovcExit");
  for (bool found : {initModule != nullptr, exitModule != nullptr, getModuleVersion != nullptr, moduleDate != nullptr,
                     vesselInit != nullptr, vesselExit != nullptr}) {
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(dlsym(module, "GetProcAddress"), nullptr) << "the loader layer stays private";
  EXPECT_EQ(dlsym(module, "DllMain"), nullptr);

  initModule(module);
  // Asked twice on purpose: the single Date2Int call expected below shows that the module keeps
  // the first answer.
  EXPECT_EQ(getModuleVersion(), 20100830);
  EXPECT_EQ(getModuleVersion(), 20100830);
  EXPECT_EQ(host.CallsStartingWith("Date2Int").size(), 1u);
  EXPECT_EQ(std::string(moduleDate()).size(), 11u);

  OBJHANDLE self = host.MakeHandle("self");
  // Mars lies straight along +z from the vessel at the origin, which is why the rotation expected
  // below is the identity matrix.
  host.AddObject("Sun", {0, 0, 0});
  host.AddObject("Mars", {0, 0, 1e11});
  host.targetItem = "Mars";
  host.Place(self, {0, 0, 0});
  VESSEL2* vessel = static_cast<VESSEL2*>(vesselInit(self, 1));
  ASSERT_NE(vessel, nullptr);
  // Drops what creating the vessel recorded, so the comparison below sees only the calls of
  // ConfigureClass and AfterStep, and exactly one rotation among them.
  host.calls.clear();
  vessel->ConfigureClass(nullptr);
  vessel->AfterStep(0, 1, 0);
  EXPECT_EQ(host.CallsStartingWith("SetRotationMatrix"),
            std::vector<std::string>{"SetRotationMatrix(1,0,0,0,1,0,0,0,1)"});
  // The vessel goes back to the module that made it, and before dlclose, which may unmap the code
  // its methods run.
  vesselExit(vessel);

  // With the log emptied here, any call found after dlclose was made by the unloading itself.
  host.calls.clear();
  EXPECT_EQ(dlclose(module), 0);
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
