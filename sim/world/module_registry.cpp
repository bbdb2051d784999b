#include "sim/world/module_registry.h"

#include <algorithm>
#include <exception>

#include "sim/base/text_fields.h"
#include "sim/base/user_error.h"
#include "sim/platform/load_check.h"
#include "sim/platform/utf8_names.h"
#include "sim/world/module_vessel.h"

namespace {

// The loader hands exports back untyped; each is cast to the signature the module exports it with.
template <typename Signature>
Signature Resolve(const LoadedModule& module, const char* name) {
  ModuleLibrary::Function found = module.library.Find(name);
  if (found == nullptr) {
    throw UserError(Utf8Name(module.file) + ": the module exports no " + name);
  }
  return reinterpret_cast<Signature>(found);
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string_view::npos && name != "." && name != "..";
}

}  // namespace

ModuleRegistry::ModuleRegistry(const RootFolder& root, const Diagnostics& diagnostics,
                               std::optional<double> loadCheckTimeLimit)
    : root_(root), diagnostics_(diagnostics), loadCheckTimeLimit_(loadCheckTimeLimit) {}

ModuleRegistry::~ModuleRegistry() { UnloadAll(); }

LoadedModule& ModuleRegistry::Load(std::string_view className) {
  for (const auto& module : modules_) {
    if (module->className == className) {
      return *module;
    }
  }
  if (!IsPlainName(className)) {
    throw UserError("vessel class " + Quoted(className) + " is not a plain module name");
  }
  const std::string fileName = std::string(className) + ModuleLibrary::FileSuffix();
  // Named in messages as the root folder's Modules/ and the class's file name, wherever a link
  // there leads.
  const std::string folder(RootFolder::SubfolderName(MODULES));
  const std::filesystem::path named = root_.Folder() / PathFromUtf8(folder) / PathFromUtf8(fileName);
  const Result<std::filesystem::path> found = root_.Resolve(MODULES, fileName);
  if (!found) {
    const std::string expected = Utf8Name(named);
    throw UserError(RootFolder::IsRefusal(found.error())
                        ? expected + ": " + found.error()
                        : expected + ": no module file for vessel class " + Quoted(className));
  }

  auto module = std::make_unique<LoadedModule>();
  module->className = std::string(className);
  module->file = named;
  module->reported = ReportedModule(module->file);
  // Opened once: the file checked in a process of its own is the one loaded here, a sealed copy
  // of it where the system makes one, whatever is written into the file or moved over its name.
  Result<ModuleFile> file =
      ModuleFile::Open(*found, loadCheckTimeLimit_ ? ModuleFile::Copy::Sealed : ModuleFile::Copy::None);
  if (!file) {
    throw UserError(file.error());
  }
  if (loadCheckTimeLimit_) {
    if (const Status checked = RunLoadCheck(*file, *loadCheckTimeLimit_); !checked) {
      throw UserError(checked.error());
    }
  }
  const std::size_t announcementsBefore = announced_.size();
  {
    const ModuleCallNote call(module->reported, "load-time code");
    Result<ModuleLibrary> library = ModuleLibrary::Open(std::move(*file));
    if (!library) {
      throw UserError(library.error());
    }
    module->library = std::move(*library);
  }
  module->announcedItself = std::find(announced_.begin() + static_cast<std::ptrdiff_t>(announcementsBefore),
                                      announced_.end(), module->library.Handle()) != announced_.end();
  // Resolved before anything of the module runs, so that a module lacking one is never half used.
  module->createVessel = Resolve<VESSEL* (*)(OBJHANDLE, int)>(*module, "ovcInit");
  module->destroyVessel = Resolve<void (*)(VESSEL*)>(*module, "ovcExit");
  auto getVersion = Resolve<int (*)()>(*module, "GetModuleVersion");
  auto getDate = Resolve<const char* (*)()>(*module, "ModuleDate");
  auto initModule = Resolve<void (*)(HINSTANCE)>(*module, "InitModule");

  // The loader's handle is untyped in ModuleLibrary; HINSTANCE is a distinct pointer type on Windows.
  CallModuleEntry(module->reported, "InitModule",
                  [&] { initModule(static_cast<HINSTANCE>(module->library.Handle())); });
  module->version = CallModuleEntry(module->reported, "GetModuleVersion", getVersion);
  const char* date = CallModuleEntry(module->reported, "ModuleDate", getDate);
  module->date = date != nullptr ? date : "";

  diagnostics_.Log("module " + module->className + " loaded from " + folder + "/" + fileName + ": version " +
                   std::to_string(module->version) + ", date " + module->date +
                   (module->announcedItself ? ", announced through InitLib" : ""));
  if (!module->announcedItself) {
    diagnostics_.Warn("module " + module->className + " did not announce itself through InitLib when loaded");
  }
  modules_.push_back(std::move(module));
  return *modules_.back();
}

void ModuleRegistry::Announce(HINSTANCE module) { announced_.push_back(module); }

void ModuleRegistry::UnloadAll() {
  while (!modules_.empty()) {
    const std::string name = modules_.back()->className;
    {
      const ModuleCallNote call(modules_.back()->reported, "unload-time code");
      modules_.back()->library.Close();
    }
    modules_.pop_back();
    diagnostics_.Log("module " + name + " unloaded");
  }
}

void ThrowEscapedException() {
  const ModuleCall* call = moduleCallUnderway.load(std::memory_order_relaxed);
  throw EscapedException(EscapedExceptionMessage(call != nullptr ? *call : ModuleCall{}, std::current_exception()));
}
