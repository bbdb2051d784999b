/*
 * Keeps the records behind the file handles that modules use, each of one kind: configuration,
 * scenario block or scenario output. Opening creates a record owned by the map and returns its
 * address; reading looks the handle up and checks its kind before using it; closing destroys the
 * record. Errors noted while a scenario block is read stay in its record, to be fetched as a
 * status.
 */
#include "sim/world/host_files.h"

#include <cassert>
#include <cstring>

#include "sim/base/text_fields.h"
#include "sim/platform/file_contents.h"
#include "sim/platform/utf8_names.h"

namespace {

constexpr std::size_t kItemCapacity = 255;  // characters; the module's buffer adds the terminator

}  // namespace

HostFiles::HostFiles(const RootFolder& root, const Diagnostics& diagnostics) : root_(root), diagnostics_(diagnostics) {}

FILEHANDLE HostFiles::Register(std::unique_ptr<OpenFile> file) {
  // Taken before the move, which leaves file empty. The record stays at this address until it is
  // closed, so the handle remains valid as the map grows.
  FILEHANDLE handle = file.get();
  open_.emplace(handle, std::move(file));
  return handle;
}

FILEHANDLE HostFiles::OpenConfig(const char* fname, FileAccessMode mode, PathRoot root) {
  // A null name becomes an empty one, as a std::string must not be built from null.
  const std::string name = fname != nullptr ? fname : "";
  if (mode != FILE_IN) {
    diagnostics_.Warn("oapiOpenFile " + Quoted(name) + ": this host opens files for reading only");
    return nullptr;
  }
  const Result<std::filesystem::path> found = root_.Resolve(root, name);
  if (!found) {
    diagnostics_.Warn("oapiOpenFile: " + found.error());
    return nullptr;
  }
  return OpenResolvedConfig(name, *found);
}

FILEHANDLE HostFiles::OpenOptionalConfig(const std::string& name) {
  const Result<std::filesystem::path> found = root_.Resolve(CONFIG, name);
  // Only a name that does not resolve is passed over in silence; a file that is found but cannot
  // be read still gives the warning of OpenResolvedConfig.
  return found ? OpenResolvedConfig(name, *found) : nullptr;
}

FILEHANDLE HostFiles::OpenResolvedConfig(const std::string& name, const std::filesystem::path& path) {
  const Result<std::string> read = ReadFileContents(path, kConfigFileLimit);
  if (!read) {
    diagnostics_.Warn("oapiOpenFile: " + Utf8Name(path) + ": " + read.error());
    return nullptr;
  }
  auto file = std::make_unique<OpenFile>();
  file->kind = OpenFile::Kind::Config;
  file->name = name;
  file->items = ConfigItems::Parse(*read);
  return Register(std::move(file));
}

FILEHANDLE HostFiles::OpenScenarioBlock(const VesselBlock& block, const std::string& source) {
  assert(block.lineNumbers.size() == block.lines.size() && "a file line for every line of the block");
  auto file = std::make_unique<OpenFile>();
  file->kind = OpenFile::Kind::ScenarioBlock;
  file->name = block.name;
  // The block is kept by address, not copied, unlike its name and source.
  file->block = &block;
  file->source = source;
  return Register(std::move(file));
}

FILEHANDLE HostFiles::OpenScenarioOutput(std::string& out) {
  auto file = std::make_unique<OpenFile>();
  file->kind = OpenFile::Kind::ScenarioOutput;
  // The caller's string is kept by address and must outlive the open file.
  file->output = &out;
  return Register(std::move(file));
}

void HostFiles::Close(FILEHANDLE file) {
  // Closing null does nothing, while closing the same handle twice warns the second time.
  if (file != nullptr && open_.erase(file) == 0) {
    diagnostics_.Warn("oapiCloseFile: not an open file");
  }
}

HostFiles::OpenFile* HostFiles::Find(FILEHANDLE file, const char* caller) const {
  // The handle serves only as a key and is not dereferenced, so a stale or foreign pointer can be
  // looked up without reading through it.
  const auto found = open_.find(file);
  if (found == open_.end()) {
    diagnostics_.Warn(std::string(caller) + ": not an open file");
    return nullptr;
  }
  return found->second.get();
}

bool HostFiles::ReadItem(FILEHANDLE file, const char* item, char* value) {
  OpenFile* open = Find(file, "oapiReadItem_string");
  if (open == nullptr || open->kind != OpenFile::Kind::Config || item == nullptr || value == nullptr) {
    return false;
  }
  const std::string* found = open->items.Find(item);
  if (found == nullptr) {
    return false;
  }
  // A value of exactly 255 characters still fits, filling the 256 bytes together with its
  // terminator. A longer one is refused whole, not cut short.
  if (found->size() > kItemCapacity) {
    diagnostics_.Warn("item " + Quoted(item) + " of " + Quoted(open->name) + " is longer than 255 characters");
    return false;
  }
  // The extra byte copies the terminator.
  std::memcpy(value, found->c_str(), found->size() + 1);
  return true;
}

bool HostFiles::NextScenarioLine(FILEHANDLE file, char*& line) {
  OpenFile* open = Find(file, "oapiReadScenario_nextline");
  if (open == nullptr || open->kind != OpenFile::Kind::ScenarioBlock || open->nextLine >= open->block->lines.size()) {
    return false;
  }
  // A copy of its own: the module may write into the line, and the block stays as read.
  open->lineBuffer = open->block->lines[open->nextLine++];
  line = open->lineBuffer.data();
  return true;
}

// Takes no handle, so it goes to the first scenario block found in the map; this relies on at most
// one being open at a time.
bool HostFiles::NoteBlockError(std::string_view what) {
  for (const auto& [handle, open] : open_) {
    if (open->kind != OpenFile::Kind::ScenarioBlock) {
      continue;
    }
    // A later note is dropped, yet the result is still true because a block is open.
    if (open->error.empty()) {
      // nextLine is already one past the line last served: after two lines it is 2, and entry 1
      // holds the number of the second. Before the first line is served, the block's own line
      // stands in.
      const std::size_t line = open->nextLine == 0 ? open->block->line : open->block->lineNumbers[open->nextLine - 1];
      open->error = open->source + ":" + std::to_string(line) + ": " + std::string(what);
    }
    return true;
  }
  return false;
}

// Must be asked before Close, which discards the noted error; a handle that is not open gives Ok.
Status HostFiles::BlockStatus(FILEHANDLE file) const {
  const auto found = open_.find(file);
  if (found == open_.end() || found->second->error.empty()) {
    return Ok();
  }
  return Fail(found->second->error);
}

std::string* HostFiles::Output(FILEHANDLE file) {
  OpenFile* open = Find(file, "scenario output");
  // A handle of another kind gives null without a warning; one that is not open has been warned
  // about by Find.
  return open != nullptr && open->kind == OpenFile::Kind::ScenarioOutput ? open->output : nullptr;
}
