// The decoder against LLVM's reader of Microsoft's decorated names, llvm-undname, over the names
// clang-cl makes of declarations of many kinds (undname_corpus.cpp, and a table of every pair of
// some types generated here): every name llvm-undname reads, the decoder reads or calls
// unsupported (never malformed), and for every function it reads the declaration it writes, the
// fields the binding compares (scope, access, virtual, static, the object's const and volatile,
// the calling convention, the result, each parameter, "..."), is llvm-undname's, spacing and the
// place of const aside. Templates' arguments are kept as written (the binding compares them as
// text), so those names are read but their text is not compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "binding/decorated_name.h"
#include "binding/hosted.h"

namespace {

#if defined(CORVANE_MSVC_COMPILE)

// Every pair of these as parameters, by value, by pointer and by reference to const: the
// back-references of names and types in all their combinations.
const char* const kTypes[] = {"int",   "unsigned long", "short",           "char",        "bool",      "double",
                              "float", "long long",     "struct VECTOR3",  "union Bits",  "enum Mode", "class Mesh",
                              "void*", "const char*",   "struct VECTOR3*", "Outer::Inner"};

std::string GeneratedSource() {
  std::ostringstream text;
  text << "struct VECTOR3 { double x, y, z; };\nunion Bits { int i; };\nenum Mode { A, B };\nclass Mesh {};\n"
          "struct Outer { struct Inner { int v; }; };\n";
  const std::size_t count = sizeof kTypes / sizeof kTypes[0];
  for (std::size_t i = 0; i < count; ++i) {
    const char* a = kTypes[i];
    for (std::size_t j = 0; j < count; ++j) {
      const char* b = kTypes[j];
      text << "void pair" << i << "_" << j << "(" << a << ", " << b << "*, const " << b << "&, " << a << "*) {}\n";
    }
    text << a << " (*callback" << i << "(int))(" << a << ", " << a << "*) { return nullptr; }\n";
    text << "void takesCallback" << i << "(" << a << " (*)(" << a << ", " << a << "*), " << a << "*) {}\n";
    text << "void __stdcall stdcall" << i << "(" << a << ", " << a << ") {}\n";
  }
  return text.str();
}

std::string Run(const std::string& command) {
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return command;
}

// The decorated names in the object file compiled from source.
std::set<std::string> CompiledNames(const std::string& source, const std::string& stem) {
  const std::string object = testing::TempDir() + stem + ".obj";
  const std::string symbols = testing::TempDir() + stem + ".txt";
  Run(std::string(CORVANE_MSVC_COMPILE) + " /Fo" + object + " -- " + source);
  Run(std::string(CORVANE_LLVM_NM) + " --format=just-symbols " + object + " > " + symbols);
  std::set<std::string> names;
  std::ifstream in(symbols);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '?') {
      names.insert(line);
    }
  }
  return names;
}

// What llvm-undname reads each name as; empty where it cannot read it.
std::vector<std::string> Undname(const std::vector<std::string>& names) {
  const std::string input = testing::TempDir() + "undname_input.txt";
  const std::string output = testing::TempDir() + "undname_output.txt";
  {
    std::ofstream out(input);
    for (const std::string& name : names) {
      out << name << '\n';
    }
  }
  Run(std::string(CORVANE_LLVM_UNDNAME) + " < " + input + " > " + output + " 2>&1");
  // For each name: the name, what it reads as (or an error), an empty line.
  std::vector<std::string> read;
  std::ifstream in(output);
  std::string line;
  for (const std::string& name : names) {
    while (std::getline(in, line) && line != name) {
    }
    std::getline(in, line);
    read.push_back(line.rfind("error:", 0) == 0 ? std::string() : line);
  }
  return read;
}

// A declaration in one form for both: llvm-undname writes "char const *" and "f(void)", the
// decoder "const char*" and "f()".
std::string Normalized(std::string text, bool ours) {
  if (ours) {
    static const std::regex kQualifierFirst(
        R"(\b(const volatile|const|volatile) ((?:struct |class |union |enum )?(?:unsigned |signed )?(?!const\b|volatile\b)[A-Za-z_][A-Za-z0-9_:]*(?: (?:int|char|short|long|__int64))?))");
    text = std::regex_replace(text, kQualifierFirst, "$2 $1");
  } else {
    text = std::regex_replace(text, std::regex(R"(\(void\))"), "()");
  }
  std::string compact;
  for (const char c : text) {
    if (c != ' ') {
      compact += c;
    }
  }
  return compact;
}

TEST(UndnameDifferential, TheDecoderReadsWhatTheCompilerWroteAsLlvmDoes) {
  const std::string generated = testing::TempDir() + "undname_generated.cpp";
  std::ofstream(generated) << GeneratedSource();
  std::set<std::string> all = CompiledNames(std::string(CORVANE_SOURCE_DIR) + "/tests/undname_corpus.cpp", "corpus");
  const std::set<std::string> more = CompiledNames(generated, "generated");
  all.insert(more.begin(), more.end());
  const std::vector<std::string> names(all.begin(), all.end());
  const std::vector<std::string> expected = Undname(names);

  std::size_t compared = 0;
  std::size_t unsupported = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (expected[i].empty()) {
      continue;  // not a name llvm-undname reads either (a compiler's own, such as a string's)
    }
    static binding::DecodedName decoded;
    const binding::DecodeStatus status = binding::Decode(binding::View(name), decoded);
    EXPECT_NE(status, binding::DecodeStatus::Malformed) << name << " is " << expected[i];
    EXPECT_NE(status, binding::DecodeStatus::NotDecorated) << name;
    if (status != binding::DecodeStatus::Decoded) {
      ++unsupported;
      continue;
    }
    if (decoded.symbol != binding::SymbolKind::Function || name.find("?$") != std::string::npos) {
      continue;
    }
    std::string ours;
    binding::StringSink sink(ours);
    binding::WriteDeclaration(decoded, sink);
    EXPECT_EQ(Normalized(ours, true), Normalized(expected[i], false))
        << name << "\n  decoder:      " << ours << "\n  llvm-undname: " << expected[i];
    ++compared;
  }
  // The generated pairs alone are 256 functions: a run that compared few compared nothing.
  EXPECT_GT(compared, 300U) << names.size() << " names, " << unsupported << " unsupported";
}

#else

TEST(UndnameDifferential, TheDecoderReadsWhatTheCompilerWroteAsLlvmDoes) {
  GTEST_SKIP() << "clang-cl, llvm-nm or llvm-undname is not installed (the Debian packages clang and llvm)";
}

#endif

}  // namespace
