// Which export of a host a module's need binds to, when the host's declarations cannot be known
// and may be spelt differently from the module's: first the export of exactly the needed
// decorated name; failing that, the one export of the same qualified name whose declaration
// differs only in ways that leave the call unchanged on 32-bit x86:
//
//  - const and volatile, at any level;
//  - a pointer for a reference (either way; an rvalue reference too);
//  - which struct, class, union or void a pointer or reference points to (a handle). A pointer
//    to a character (text) is not a handle: char* and void* stay apart;
//  - another spelling of an integer of the same width: int, long, unsigned, DWORD and UINT are
//    one width (4 bytes); short and WORD another (2); char, signed and unsigned char another
//    (1). An enum is none of them: compilers write every enum "W4", so its width (4 bytes, or
//    8 for a 64-bit underlying type) cannot be read from a name, and an enum binds to the same
//    enum only, as a parameter and as a result. bool is none of them either: a bool parameter fills the low byte of its
//    stack slot and may leave the other three as they were, where a callee reading an int reads all four, and the other
//    way round an int of 256 reads as false. So bool matches bool only;
//  - noexcept on one side only;
//  - the const-ness and access of a member function (not its virtual-ness: a member that is
//    virtual on one side only means that the two sides' callback tables differ);
//  - where the module's declaration returns void, a result the host returns in EAX or EDX:EAX
//    (an integer, bool, enum, pointer or reference), which the module never reads.
//
// Everything else changes the call and is refused: another parameter count, width or class, a
// structure by value against anything but itself, floating point against integer, a result of
// another class, a floating-point or structure result where the module's is void (it would be
// left on the x87 stack, or written through a pointer never passed), another scope, static
// against not, another calling convention. Two candidates equally close (the same number of
// differences) are a tie, refused with both named.
//
// Freestanding like the decoder: the module's start-up runs it before any runtime is there, and
// the host runs the same code for its check, so that the two always agree.
#pragma once

#include <cstddef>

#include "binding/decorated_name.h"
#include "binding/text.h"

namespace binding {

/// A way two declarations may differ and still make the same call.
enum class Difference : unsigned char {
  Qualifiers,           ///< const or volatile
  PointerForReference,  ///< a pointer where the other has a reference
  HandleType,           ///< another struct, class, union or void pointed to
  IntegerSpelling,      ///< another integer type of the same width
  MemberConstness,      ///< the member function const on one side only
  MemberAccess,         ///< public, protected, private
  IgnoredResult,        ///< a result in a register where the module's declaration has none
  Noexcept,             ///< noexcept on one side only
};

/// A way two declarations differ that changes the call.
enum class Conflict : unsigned char {
  None,
  NotAFunction,     ///< the export is data (a variable, a table)
  Undecodable,      ///< the export's name cannot be read
  MemberOrNot,      ///< a member on one side, a free function on the other
  VirtualInHost,    ///< virtual in the host, not in the module
  VirtualInModule,  ///< virtual in the module, not in the host
  StaticOrNot,      ///< a static member on one side only
  CallingConvention,
  ParameterCount,
  Variadic,       ///< "..." on one side only
  ParameterType,  ///< at `position`
  ResultType,
};

/// Where in a declaration: 0 the result, 1 to n the parameters, kWholeFunction the function.
constexpr unsigned char kWholeFunction = 255;
constexpr std::size_t kMaxRecordedDifferences = 12;

struct DifferenceAt {
  Difference what = Difference::Qualifiers;
  unsigned char position = kWholeFunction;
};

/// How the host's declaration (theirs) compares with the module's (ours).
struct Comparison {
  Conflict conflict = Conflict::None;
  unsigned char conflictPosition = kWholeFunction;
  /// The differences that leave the call unchanged, the first kMaxRecordedDifferences of them;
  /// differenceCount counts all, and is the candidate's distance from the need.
  DifferenceAt differences[kMaxRecordedDifferences];
  unsigned differenceCount = 0;
};

/// Compares two decoded functions of the same qualified name.
Comparison Compare(const DecodedName& ours, const DecodedName& theirs);

/// The differences, "; "-separated: "parameter 1 is char** in the host, char*& in the module
/// (a pointer for a reference)". Nothing when there are none.
void WriteDifferences(const Comparison& comparison, const DecodedName& ours, const DecodedName& theirs, TextSink& sink);
/// The conflict: "parameter 1 is float in the host, double in the module".
void WriteConflict(const Comparison& comparison, const DecodedName& ours, const DecodedName& theirs, TextSink& sink);

/// The names a host exports, as a module's start-up reads them from a loaded file's export
/// table or a host check from a list of its own.
class ExportNames {
 public:
  virtual std::size_t Count() const = 0;
  /// Name index (below Count()); it stays valid as long as the list does.
  virtual TextView Name(std::size_t index) const = 0;

 protected:
  ExportNames() = default;
  ExportNames(const ExportNames&) = default;
  ExportNames& operator=(const ExportNames&) = default;
  ~ExportNames() = default;
};

constexpr std::size_t kNoExport = static_cast<std::size_t>(-1);
constexpr std::size_t kMaxListedCandidates = 4;

enum class Verdict : unsigned char { Exact, Equivalent, Missing };

enum class MissingReason : unsigned char {
  None,
  UndecodableNeed,   ///< the needed name itself cannot be read
  NoCandidate,       ///< no export of its qualified name
  CandidatesDiffer,  ///< every export of its qualified name changes the call
  Tie,               ///< two call-equivalent exports equally close
};

/// The outcome for one need. Indices are into the ExportNames matched against.
struct Match {
  Verdict verdict = Verdict::Missing;
  MissingReason reason = MissingReason::None;
  /// Exact, Equivalent: the export bound. Tie: the first of the two closest.
  std::size_t exportIndex = kNoExport;
  /// Tie: the second of the two.
  std::size_t tieIndex = kNoExport;
  /// Exports of the need's qualified name, the exact one included.
  std::size_t candidateCount = 0;
  /// CandidatesDiffer: the first candidates, each refused (up to kMaxListedCandidates).
  std::size_t refused[kMaxListedCandidates] = {};
  std::size_t refusedCount = 0;
};

/// Room for the decoding that matching needs: about 4 KB on 32-bit targets, too much for a
/// stack frame in the module's start-up, which keeps one of its own.
struct MatchWorkspace {
  DecodedName need;
  DecodedName candidate;
};

/// Matches the decorated name need against exports. Costs one pass over exports; only exports
/// whose first fragment is the need's are decoded.
Match MatchNeed(TextView need, const ExportNames& exports, MatchWorkspace& workspace);

/// What match says, in one of the forms "exact", "equivalent to <export> (<what differs>)",
/// "missing: <why>". Decodes again what it describes, into workspace.
void WriteVerdict(TextView need, const Match& match, const ExportNames& exports, MatchWorkspace& workspace,
                  TextSink& sink);
/// The reason alone, for a Missing match: "no export of VESSEL::SetSize", ...
void WriteMissingReason(TextView need, const Match& match, const ExportNames& exports, MatchWorkspace& workspace,
                        TextSink& sink);

/// How a module takes a need that is not there. A need is Required unless the module lists it
/// as optional (it does without), or it is a virtual member of a base class (a callback's
/// default, which the module's own callback table refers to and may replace with its own).
enum class NeedKind : unsigned char { Required, Optional, DefaultCallback };

/// What becomes of a need: bound to the host's export, left out (an optional function), served
/// by the module's own neutral default (nothing done, zero or false returned), or a refusal.
enum class Resolution : unsigned char { Bound, OptionalAbsent, OwnDefault, Unbindable };

/// The kind of a decoded need, given whether the module lists it as optional.
NeedKind KindOfNeed(const DecodedName& need, bool listedOptional);
/// The most argument bytes a neutral default of the module's pops (16 slots).
constexpr unsigned kMaxNeutralPopBytes = 64;
/// Whether the module can stand in for need with a neutral default, and how many bytes of
/// arguments that default pops on return: a function whose result is nothing or an integer
/// register, called in __thiscall or __stdcall (the callee pops its arguments: bytes from
/// ArgumentBytes, at most kMaxNeutralPopBytes) or __cdecl (the caller does: 0).
bool NeutralDefaultPops(const DecodedName& need, unsigned& bytes);
bool CanStandInNeutrally(const DecodedName& need);
/// Why the module cannot stand in for need (CanStandInNeutrally is false), in a few words: "its
/// result is floating point, ...", "parameter 1 is enum Mode, whose width (4 bytes or 8) cannot
/// be read from its name, so the bytes its callee pops are unknown".
void WriteWhyNoNeutralDefault(const DecodedName& need, TextSink& sink);
/// The resolution of a match. A default callback is replaced only where the host has no export
/// of its name at all: one that exists and differs says the host's callback table differs.
Resolution Resolve(NeedKind kind, const Match& match, const DecodedName& need);

}  // namespace binding
