/*
 * Turns a module's file name into a path under one of the host's folders, or into a failure.
 * Resolve first judges the text of the name, part by part, while it builds the candidate path, and
 * only then asks the system for real paths, to see where links lead. Every refusal is built by one
 * function, whose fixed opening words are what IsRefusal looks for.
 */
#include "sim/world/root_folder.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "sim/base/text_fields.h"
#include "sim/platform/real_path.h"
#include "sim/platform/utf8_names.h"

namespace {

// Compares whole path elements, not text, so that /root2 does not count as inside /root.
bool IsInside(const std::filesystem::path& candidate, const std::filesystem::path& folder) {
  const auto folderEnd = folder.end();
  auto [folderAt, candidateAt] = std::mismatch(folder.begin(), folderEnd, candidate.begin(), candidate.end());
  // A trailing empty element (folder written with a final separator) matches anything.
  return folderAt == folderEnd || (folderAt->empty() && std::next(folderAt) == folderEnd);
}

constexpr std::string_view kRefused = "refused file name ";

Problem Refuse(std::string_view fname, std::string_view why) {
  return Fail(std::string(kRefused) + Quoted(fname) + ": " + std::string(why));
}

}  // namespace

RootFolder::RootFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string_view RootFolder::SubfolderName(PathRoot root) {
  switch (root) {
    case ROOT:
      return "";
    case CONFIG:
      return "Config";
    case SCENARIOS:
      return "Scenarios";
    case TEXTURES:
      return "Textures";
    case TEXTURES2:
      return "Textures2";
    case MESHES:
      return "Meshes";
    case MODULES:
      return "Modules";
  }
  // Reached for a number outside the enumeration; Resolve turns it into a refusal.
  return "?";
}

bool RootFolder::IsRefusal(std::string_view problem) { return problem.substr(0, kRefused.size()) == kRefused; }

Result<std::filesystem::path> RootFolder::Resolve(PathRoot root, std::string_view fname) const {
  const std::string_view subfolder = SubfolderName(root);
  if (subfolder == "?") {
    return Refuse(fname, "unknown folder code " + std::to_string(static_cast<int>(root)));
  }
  if (fname.empty()) {
    return Refuse(fname, "empty name");
  }
  if (fname.front() == '\\' || fname.front() == '/') {
    return Refuse(fname, "absolute paths leave the root folder");
  }
  if (fname.find(':') != std::string_view::npos) {
    return Refuse(fname, "drive and stream names leave the root folder");
  }
  std::filesystem::path candidate = folder_;
  if (!subfolder.empty()) {
    candidate /= PathFromUtf8(subfolder);
  }
  std::size_t start = 0;
  // With <=, a trailing separator gives one more, empty part: "a\" is read as "a" and "", and
  // refused.
  while (start <= fname.size()) {
    std::size_t end = fname.find_first_of("\\/", start);
    if (end == std::string_view::npos) {
      end = fname.size();
    }
    const std::string_view part = fname.substr(start, end - start);
    if (part.empty()) {
      return Refuse(fname, "empty path component");
    }
    if (part == "..") {
      return Refuse(fname, "\"..\" leaves the root folder");
    }
    if (part != ".") {
      candidate /= PathFromUtf8(part);
    }
    start = end + 1;
  }

  std::error_code error;
  const std::filesystem::path real = RealPath(candidate, error);
  // Worded without the refusal prefix, so that IsRefusal answers false for a missing file.
  if (error) {
    return Fail("no file " + Utf8Name(candidate));
  }
  // The root may itself be reached through a link, so both sides are resolved before they are
  // compared.
  const std::filesystem::path realRoot = RealPath(folder_, error);
  if (error || !IsInside(real, realRoot)) {
    return Refuse(fname, "a link leads outside the root folder");
  }
  return candidate;
}
