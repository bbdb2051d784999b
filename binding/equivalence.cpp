/*
 * Finds, for a decorated name a module needs, the host export that makes the same call, and puts
 * the outcome into words. MatchNeed decodes the need and each export of the same first fragment
 * into the caller's workspace, and Compare judges each pair through a Comparer, which yields one
 * conflict or a list of harmless differences. The fewest differences win, and a tie binds nothing.
 * A Match holds only indices and counts, so the writers decode and compare again and must get the
 * same need and exports. Every decode overwrites its half of the workspace. For needs left
 * missing, the last functions decide whether a neutral default can take the call, by the argument
 * bytes its callee must pop.
 */
#include "binding/equivalence.h"

namespace binding {

namespace {

bool IsPointerLike(TypeKind kind) {
  return kind == TypeKind::Pointer || kind == TypeKind::Reference || kind == TypeKind::RvalueReference;
}

// Pointees whose pointers are only passed along as addresses, so two different ones still make the
// same call and are merely noted. Characters, numbers and enums are left out: char* against void*
// goes on to compare Char with Void, widths 1 and 0, and is refused.
bool IsHandlePointee(TypeKind kind) {
  return kind == TypeKind::Struct || kind == TypeKind::Class || kind == TypeKind::Union || kind == TypeKind::Void;
}

bool IsNamed(TypeKind kind) {
  return kind == TypeKind::Enum || kind == TypeKind::Struct || kind == TypeKind::Class || kind == TypeKind::Union;
}

// The width in bytes of an integer type that may be spelt another way; 0 for every other type
// (bool, characters for text of other widths, floating point, an enum, ...).
unsigned IntegerWidth(const TypeNode& node) {
  switch (node.kind) {
    case TypeKind::Char:
    case TypeKind::SignedChar:
    case TypeKind::UnsignedChar:
      return 1;
    case TypeKind::Short:
    case TypeKind::UnsignedShort:
      return 2;
    case TypeKind::Int:
    case TypeKind::UnsignedInt:
    // long is 4 bytes on Windows, as int is, so the two can replace each other.
    case TypeKind::Long:
    case TypeKind::UnsignedLong:
      return 4;
    case TypeKind::Int64:
    case TypeKind::UnsignedInt64:
      return 8;
    default:  // an enum too: its width is not in its name

      return 0;
  }
}

// Each side's fragments are indexed from its own nameFirst, because the same type may stand at
// different places in the two names. The kind counts too: struct X and class X are not the same
// type here.
bool SameNamedType(const DecodedName& a, const TypeNode& x, const DecodedName& b, const TypeNode& y) {
  if (x.kind != y.kind || x.nameCount != y.nameCount) {
    return false;
  }
  for (unsigned i = 0; i < x.nameCount; ++i) {
    if (!SameText(a.fragments[x.nameFirst + i], b.fragments[y.nameFirst + i])) {
      return false;
    }
  }
  return true;
}

// Compares one pair, ours being the module's declaration and theirs the host's. It keeps
// references to both names and to the result, so all three must outlive it.
class Comparer {
 public:
  Comparer(const DecodedName& ours, const DecodedName& theirs, Comparison& out)
      : ours_(ours), theirs_(theirs), out_(out) {}

  // Whole-function properties come first, then the result, then the parameters, and the first
  // conflict ends the comparison. Differences noted before a conflict stay in the result, so
  // callers must look at the conflict before they use the differences.
  void Run() {
    if (theirs_.symbol != SymbolKind::Function) {
      Refuse(Conflict::NotAFunction, kWholeFunction);
      return;
    }
    if (ours_.isMember != theirs_.isMember) {
      Refuse(Conflict::MemberOrNot, kWholeFunction);
      return;
    }
    // Both sides are members here, since a mismatch has already returned, so testing ours alone is
    // enough.
    if (ours_.isMember) {
      if (theirs_.isVirtual && !ours_.isVirtual) {
        Refuse(Conflict::VirtualInHost, kWholeFunction);
        return;
      }
      if (ours_.isVirtual && !theirs_.isVirtual) {
        Refuse(Conflict::VirtualInModule, kWholeFunction);
        return;
      }
      if (ours_.isStatic != theirs_.isStatic) {
        Refuse(Conflict::StaticOrNot, kWholeFunction);
        return;
      }
      if (ours_.objectConst != theirs_.objectConst || ours_.objectVolatile != theirs_.objectVolatile) {
        Note(Difference::MemberConstness, kWholeFunction);
      }
      if (ours_.access != theirs_.access) {
        Note(Difference::MemberAccess, kWholeFunction);
      }
    }
    if (ours_.convention != theirs_.convention) {
      Refuse(Conflict::CallingConvention, kWholeFunction);
      return;
    }
    if (ours_.parameterCount != theirs_.parameterCount) {
      Refuse(Conflict::ParameterCount, kWholeFunction);
      return;
    }
    if (ours_.variadic != theirs_.variadic) {
      Refuse(Conflict::Variadic, kWholeFunction);
      return;
    }
    if (ours_.isNoexcept != theirs_.isNoexcept) {
      Note(Difference::Noexcept, kWholeFunction);
    }
    CompareResults();
    // The loop condition also stops it when CompareResults has refused: Refuse overwrites, and a
    // later parameter conflict would replace the result's. Equal parameter counts, checked above,
    // let one index serve both lists. Positions run from 1 because 0 stands for the result.
    for (unsigned i = 0; i < ours_.parameterCount && out_.conflict == Conflict::None; ++i) {
      const auto position = static_cast<unsigned char>(i + 1);
      if (!SameCall(ours_.parameters[i], theirs_.parameters[i], position, 0)) {
        Refuse(Conflict::ParameterType, position);
      }
    }
  }

 private:
  void Refuse(Conflict conflict, unsigned char position) {
    out_.conflict = conflict;
    out_.conflictPosition = position;
  }

  // Records a difference once per kind and position.
  void Note(Difference what, unsigned char position) {
    const unsigned recorded = out_.differenceCount < kMaxRecordedDifferences
                                  ? out_.differenceCount
                                  : static_cast<unsigned>(kMaxRecordedDifferences);
    for (unsigned i = 0; i < recorded; ++i) {
      if (out_.differences[i].what == what && out_.differences[i].position == position) {
        return;
      }
    }
    if (out_.differenceCount < kMaxRecordedDifferences) {
      out_.differences[out_.differenceCount] = DifferenceAt{what, position};
    }
    // The count goes on rising when the array is full, so that MatchNeed can still rank exports by
    // it and WriteDifferences can say how many more there are. Readers of the array must therefore
    // clamp the count first, as is done above.
    ++out_.differenceCount;
  }

  // The rule is one-sided. A module that expects void may ignore what the host leaves in a
  // register, but a module that expects a value cannot take a void: int against void compares
  // widths 4 and 0 in SameCall and is refused.
  void CompareResults() {
    if (ours_.hasResult != theirs_.hasResult) {
      Refuse(Conflict::ResultType, 0);
      return;
    }
    // Constructors and destructors on both sides: result is not set for them, so it must not be
    // used as a node index.
    if (!ours_.hasResult) {
      return;
    }
    const TypeNode& our = ours_.nodes[ours_.result];
    const TypeNode& their = theirs_.nodes[theirs_.result];
    if (our.kind == TypeKind::Void) {
      if (their.kind == TypeKind::Void) {
        return;
      }
      // EAX and EDX are the caller's to lose in any x86 call, so an unread value there does no
      // harm. A floating-point result would stay on the x87 stack, and one in memory needs a
      // hidden pointer that a void call does not pass.
      if (ResultClassOfType(theirs_, theirs_.result) == ResultClass::IntegerRegister) {
        Note(Difference::IgnoredResult, 0);
        return;
      }
      Refuse(Conflict::ResultType, 0);
      return;
    }
    if (!SameCall(ours_.result, theirs_.result, 0, 0)) {
      Refuse(Conflict::ResultType, 0);
    }
  }

  // Whether the two types make the same call at position, noting the differences that do not
  // change it.
  bool SameCall(unsigned short ourIndex, unsigned short theirIndex, unsigned char position, int depth) {
    // Bounds the recursion through pointers, arrays and function types. Types nested deeper count
    // as different, so the doubtful case is refused rather than bound.
    if (depth > kMaxNesting) {
      return false;
    }
    const TypeNode& our = ours_.nodes[ourIndex];
    const TypeNode& their = theirs_.nodes[theirIndex];
    // Qualifiers do not change how a value is passed, so they are only noted. The recursion below
    // brings pointees here as well: const char* against char* is noted once the Char nodes are
    // reached, under the same parameter position.
    if (our.isConst != their.isConst || our.isVolatile != their.isVolatile) {
      Note(Difference::Qualifiers, position);
    }
    if (IsPointerLike(our.kind) || IsPointerLike(their.kind)) {
      if (!IsPointerLike(our.kind) || !IsPointerLike(their.kind)) {
        return false;
      }
      // A reference is passed as an address, just like a pointer, so char** against char*& differs
      // only by this note. The pointees still have to agree.
      if (our.kind != their.kind) {
        Note(Difference::PointerForReference, position);
      }
      const TypeNode& ourPointee = ours_.nodes[our.pointee];
      const TypeNode& theirPointee = theirs_.nodes[their.pointee];
      // Handles end the descent: VESSEL* against void* notes HandleType and matches. The test
      // applies to this level only, so with VESSEL** and void** the outer pointees are pointers,
      // and the handles are met one call deeper.
      if (IsHandlePointee(ourPointee.kind) && IsHandlePointee(theirPointee.kind)) {
        if (ourPointee.isConst != theirPointee.isConst || ourPointee.isVolatile != theirPointee.isVolatile) {
          Note(Difference::Qualifiers, position);
        }
        if (ourPointee.kind != theirPointee.kind ||
            (ourPointee.kind != TypeKind::Void && !SameNamedType(ours_, ourPointee, theirs_, theirPointee))) {
          Note(Difference::HandleType, position);
        }
        return true;
      }
      return SameCall(our.pointee, their.pointee, position, depth + 1);
    }
    // A function type matches only another function type. A callback against void* therefore ends
    // here in a refusal, since Function is not a handle pointee.
    if (our.kind == TypeKind::Function || their.kind == TypeKind::Function) {
      return our.kind == their.kind && SameFunctionCall(our, their, position, depth);
    }
    if (our.kind == TypeKind::Array || their.kind == TypeKind::Array) {
      return our.kind == their.kind && SameText(our.dimensions, their.dimensions) &&
             SameCall(our.pointee, their.pointee, position, depth + 1);
    }
    const unsigned ourWidth = IntegerWidth(our);
    const unsigned theirWidth = IntegerWidth(their);
    // One nonzero width is enough to enter, so an integer never matches a type without one: int
    // against bool is 4 against 0, and so is int against an enum. With equal widths, as for int
    // and unsigned long, only the spelling is noted, signedness included.
    if (ourWidth != 0 || theirWidth != 0) {
      if (ourWidth != theirWidth) {
        return false;
      }
      if (our.kind != their.kind || (our.kind == TypeKind::Enum && !SameNamedType(ours_, our, theirs_, their))) {
        Note(Difference::IntegerSpelling, position);
      }
      return true;
    }
    if (IsNamed(our.kind) || IsNamed(their.kind)) {
      return SameNamedType(ours_, our, theirs_, their);  // a structure by value: only itself
    }
    // What is left has neither a width nor a name, such as bool, wchar_t, float, double or void,
    // and must be the same kind.
    return our.kind == their.kind;
  }

  // A function pointed to (a callback the other side calls): the same convention, and result
  // and parameters that make the same call, the result as strictly as a parameter: whichever
  // side calls it reads what the other returns.
  bool SameFunctionCall(const TypeNode& our, const TypeNode& their, unsigned char position, int depth) {
    // Checking the item counts first keeps the loop below inside both parameter lists. Every
    // difference found within the callback is noted at the position of the outer parameter,
    // because reports name only that one.
    if (our.convention != their.convention || our.itemCount != their.itemCount || our.variadic != their.variadic ||
        !SameCall(our.pointee, their.pointee, position, depth + 1)) {
      return false;
    }
    for (unsigned i = 0; i < our.itemCount; ++i) {
      if (!SameCall(ours_.typeLists[our.firstItem + i], theirs_.typeLists[their.firstItem + i], position, depth + 1)) {
        return false;
      }
    }
    return true;
  }

  const DecodedName& ours_;
  const DecodedName& theirs_;
  Comparison& out_;
};

void WritePosition(unsigned char position, TextSink& sink) {
  if (position == 0) {
    sink.Write("the result");
    return;
  }
  sink.Write("parameter ");
  sink.WriteNumber(position);
}

// Takes 0 for the result or a parameter's position from 1, never kWholeFunction, which stands for
// no type. The position must exist in this name, which holds after Compare because it reaches
// types only when the parameter counts are equal.
unsigned short NodeAt(const DecodedName& name, unsigned char position) {
  return position == 0 ? name.result : name.parameters[position - 1];
}

// "parameter 2 is char** in the host, char*& in the module"
void WriteBothTypes(unsigned char position, const DecodedName& ours, const DecodedName& theirs, TextSink& sink) {
  WritePosition(position, sink);
  sink.Write(" is ");
  WriteType(theirs, NodeAt(theirs, position), sink);
  sink.Write(" in the host, ");
  WriteType(ours, NodeAt(ours, position), sink);
  sink.Write(" in the module");
}

const char* DifferenceWords(Difference what) {
  switch (what) {
    case Difference::Qualifiers:
      return "const or volatile";
    case Difference::PointerForReference:
      return "a pointer for a reference";
    case Difference::HandleType:
      return "another handle type";
    case Difference::IntegerSpelling:
      return "an integer of the same width";
    case Difference::IgnoredResult:
      return "a result the module ignores";
    // Reached by no difference that WriteDifferences sends here: it words member constness, access
    // and noexcept itself, as they have no pair of types to show.
    default:
      return "";
  }
}

// "const", "volatile", "const volatile" or "not const": the qualifiers of a member's object.
void WriteObjectQualifiers(const DecodedName& name, TextSink& sink) {
  if (!name.objectConst && !name.objectVolatile) {
    sink.Write("not const");
    return;
  }
  sink.Write(name.objectConst && name.objectVolatile ? "const volatile" : name.objectConst ? "const" : "volatile");
}

// Whether the type at index is an enum or refers to one: where a rule would need its width.
bool HoldsEnum(const DecodedName& name, unsigned short index, int depth) {
  if (index >= name.nodeCount || depth > kMaxNesting) {
    return false;
  }
  const TypeNode& node = name.nodes[index];
  if (node.kind == TypeKind::Enum) {
    return true;
  }
  // Function types are not entered, so an enum among a callback's own parameters does not count.
  const bool pointing = node.kind == TypeKind::Pointer || node.kind == TypeKind::Reference ||
                        node.kind == TypeKind::RvalueReference || node.kind == TypeKind::Array;
  return pointing && HoldsEnum(name, node.pointee, depth + 1);
}

const char* AccessName(Access access) {
  return access == Access::Private ? "private" : access == Access::Protected ? "protected" : "public";
}

// The decoded export at index into workspace.candidate; false if it cannot be read.
bool DecodeExport(const ExportNames& exports, std::size_t index, MatchWorkspace& workspace) {
  return Decode(exports.Name(index), workspace.candidate) == DecodeStatus::Decoded;
}

// The text an export's name must start with to be a candidate at all: the need's first
// fragment, as the decorated name writes it ("?SetSize@", "??0"), so that only those are decoded.
TextView CandidatePrefix(const DecodedName& need) {
  const TextView first = need.fragments[0];
  // The fragment views the need's own text, just after its '?'; a plain name also has its '@'.
  const std::size_t extra = need.special == SpecialName::None && first.size > 0 && first.data[0] != '?' ? 1 : 0;
  return TextView{need.text.data, static_cast<std::size_t>(first.data - need.text.data) + first.size + extra};
}

}  // namespace

// The order of the arguments matters, module first and host second: swapping them turns the
// ignored-result rule round and misnames the sides in the texts.
Comparison Compare(const DecodedName& ours, const DecodedName& theirs) {
  Comparison comparison;
  Comparer(ours, theirs, comparison).Run();
  return comparison;
}

void WriteDifferences(const Comparison& comparison, const DecodedName& ours, const DecodedName& theirs,
                      TextSink& sink) {
  const unsigned recorded = comparison.differenceCount < kMaxRecordedDifferences
                                ? comparison.differenceCount
                                : static_cast<unsigned>(kMaxRecordedDifferences);
  for (unsigned i = 0; i < recorded; ++i) {
    if (i > 0) {
      sink.Write("; ");
    }
    const DifferenceAt& difference = comparison.differences[i];
    switch (difference.what) {
      case Difference::MemberConstness:
        sink.Write("a member function ");
        WriteObjectQualifiers(theirs, sink);
        sink.Write(" in the host, ");
        WriteObjectQualifiers(ours, sink);
        sink.Write(" in the module");
        break;
      case Difference::Noexcept:
        sink.Write(theirs.isNoexcept ? "noexcept in the host only" : "noexcept in the module only");
        break;
      case Difference::MemberAccess:
        sink.Write(AccessName(theirs.access));
        sink.Write(" in the host, ");
        sink.Write(AccessName(ours.access));
        sink.Write(" in the module");
        break;
      default:
        // The remaining kinds are noted by the type comparison, so their position is 0 or a
        // parameter's and both types can be looked up.
        WriteBothTypes(difference.position, ours, theirs, sink);
        sink.Write(" (");
        sink.Write(DifferenceWords(difference.what));
        sink.Write(")");
        break;
    }
  }
  if (comparison.differenceCount > recorded) {
    sink.Write("; and ");
    sink.WriteNumber(comparison.differenceCount - recorded);
    sink.Write(" more");
  }
}

// ours and theirs must be the same decoded pair the comparison was made from, because the types
// are looked up in them again by position.
void WriteConflict(const Comparison& comparison, const DecodedName& ours, const DecodedName& theirs, TextSink& sink) {
  switch (comparison.conflict) {
    case Conflict::None:
      return;
    case Conflict::NotAFunction:
      sink.Write("data in the host, not a function");
      return;
    case Conflict::Undecodable:
      sink.Write("a name that cannot be decoded");
      return;
    case Conflict::MemberOrNot:
      sink.Write(theirs.isMember ? "a member function in the host, a free function in the module"
                                 : "a free function in the host, a member function in the module");
      return;
    case Conflict::VirtualInHost:
      sink.Write("virtual in the host, not in the module: the host's callback tables differ from the module's");
      return;
    case Conflict::VirtualInModule:
      sink.Write("not virtual in the host, virtual in the module: the host's callback tables differ from the module's");
      return;
    case Conflict::StaticOrNot:
      sink.Write(theirs.isStatic ? "a static member in the host, not in the module"
                                 : "not a static member in the host, static in the module");
      return;
    case Conflict::CallingConvention:
      sink.Write("another calling convention, ");
      sink.Write(ConventionName(theirs.convention));
      sink.Write(" in the host, ");
      sink.Write(ConventionName(ours.convention));
      sink.Write(" in the module");
      return;
    case Conflict::ParameterCount:
      sink.WriteNumber(theirs.parameterCount);
      sink.Write(theirs.parameterCount == 1 ? " parameter in the host, " : " parameters in the host, ");
      sink.WriteNumber(ours.parameterCount);
      sink.Write(" in the module");
      return;
    case Conflict::Variadic:
      sink.Write(theirs.variadic ? "variable arguments in the host only" : "variable arguments in the module only");
      return;
    case Conflict::ParameterType:
    case Conflict::ResultType: {
      // Has to come before WriteBothTypes: the side without a result has no result node of its own
      // to write.
      if (comparison.conflict == Conflict::ResultType && ours.hasResult != theirs.hasResult) {
        sink.Write(theirs.hasResult ? "a result in the host, none in the module" : "no result in the host");
        return;
      }
      WriteBothTypes(comparison.conflictPosition, ours, theirs, sink);
      if (HoldsEnum(ours, NodeAt(ours, comparison.conflictPosition), 0) ||
          HoldsEnum(theirs, NodeAt(theirs, comparison.conflictPosition), 0)) {
        sink.Write(
            " (an enum's width, 4 bytes or 8, cannot be read from its name, so an enum binds to the same enum "
            "only)");
        return;
      }
      // With a void module result, CompareResults lets a register result through, so the refusal
      // came from one of the two other ways a value returns.
      if (comparison.conflict == Conflict::ResultType && ours.nodes[ours.result].kind == TypeKind::Void) {
        sink.Write(ResultClassOf(theirs) == ResultClass::FloatingPoint
                       ? " (a floating-point result would be left on the x87 stack)"
                       : " (a structure result is written through a pointer the module does not pass)");
      }
      return;
    }
  }
}

// Makes one pass over the exports. An exact spelling wins at once, wherever it stands; otherwise
// the export without conflict that has the fewest differences is taken, provided it is alone in
// that.
Match MatchNeed(TextView need, const ExportNames& exports, MatchWorkspace& workspace) {
  Match match;
  if (Decode(need, workspace.need) != DecodeStatus::Decoded || workspace.need.symbol != SymbolKind::Function) {
    // The exact name needs no reading: one the decoder cannot take apart still binds to itself.
    const std::size_t count = exports.Count();
    for (std::size_t i = 0; i < count; ++i) {
      if (SameText(exports.Name(i), need)) {
        match.verdict = Verdict::Exact;
        match.exportIndex = i;
        match.candidateCount = 1;
        return match;
      }
    }
    match.reason = MissingReason::UndecodableNeed;
    return match;
  }
  const TextView prefix = CandidatePrefix(workspace.need);
  const std::size_t count = exports.Count();
  unsigned bestDistance = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const TextView name = exports.Name(i);
    if (!StartsWith(name, prefix)) {
      continue;
    }
    if (SameText(name, need)) {
      // Earlier exports may already have left candidates, refusals or a tie in match, so it starts
      // afresh. An exact name needs no comparison.
      match = Match{};
      match.verdict = Verdict::Exact;
      match.exportIndex = i;
      match.candidateCount = 1;
      return match;
    }
    if (!DecodeExport(exports, i, workspace)) {
      continue;  // not readable, so not the same declaration in another spelling
    }
    if (!SameQualifiedName(workspace.need, workspace.candidate)) {
      continue;
    }
    // Counts refused and accepted candidates alike. The refused list has a fixed size, and the
    // count beyond it lets WriteMissingReason say how many were not listed.
    ++match.candidateCount;
    const Comparison comparison = Compare(workspace.need, workspace.candidate);
    if (comparison.conflict != Conflict::None) {
      if (match.refusedCount < kMaxListedCandidates) {
        match.refused[match.refusedCount++] = i;
      }
      continue;
    }
    // A closer export also clears the tie. With distances 2, 2, 1 the second export sets tieIndex,
    // then the third takes over with none and is bound. With 1, 2, 2 no tie arises, since only the
    // best distance is compared.
    if (match.exportIndex == kNoExport || comparison.differenceCount < bestDistance) {
      match.exportIndex = i;
      match.tieIndex = kNoExport;
      bestDistance = comparison.differenceCount;
    } else if (comparison.differenceCount == bestDistance && match.tieIndex == kNoExport) {
      match.tieIndex = i;
    }
  }
  if (match.exportIndex == kNoExport) {
    match.reason = match.candidateCount == 0 ? MissingReason::NoCandidate : MissingReason::CandidatesDiffer;
    return match;
  }
  // The verdict is left as it was, so equally close exports are never bound by their order. Both
  // indices stay set for WriteMissingReason to name the two.
  if (match.tieIndex != kNoExport) {
    match.reason = MissingReason::Tie;
    return match;
  }
  match.verdict = Verdict::Equivalent;
  match.refusedCount = 0;
  return match;
}

void WriteMissingReason(TextView need, const Match& match, const ExportNames& exports, MatchWorkspace& workspace,
                        TextSink& sink) {
  // Decoded before the switch because several cases rely on it: the status explains an undecodable
  // need, and workspace.need supplies the qualified name and one side of each comparison.
  const DecodeStatus status = Decode(need, workspace.need);
  switch (match.reason) {
    case MissingReason::None:
      return;
    case MissingReason::UndecodableNeed:
      sink.Write(status == DecodeStatus::Decoded ? "the needed name is not a function's" : DescribeStatus(status));
      return;
    case MissingReason::NoCandidate:
      sink.Write("the host exports no ");
      WriteQualifiedName(workspace.need, sink);
      return;
    case MissingReason::Tie:
      sink.Write("two exports are equally close, ");
      sink.Write(exports.Name(match.exportIndex));
      sink.Write(" and ");
      sink.Write(exports.Name(match.tieIndex));
      return;
    case MissingReason::CandidatesDiffer:
      break;
  }
  for (std::size_t i = 0; i < match.refusedCount; ++i) {
    if (i > 0) {
      sink.Write("; ");
    }
    sink.Write(exports.Name(match.refused[i]));
    sink.Write(" differs: ");
    if (!DecodeExport(exports, match.refused[i], workspace)) {
      sink.Write("a name that cannot be decoded");
      continue;
    }
    const Comparison comparison = Compare(workspace.need, workspace.candidate);
    WriteConflict(comparison, workspace.need, workspace.candidate, sink);
  }
  // For this reason every candidate was refused, so the surplus is what the list had no room for:
  // 5 candidates with 4 listed gives "and 1 more".
  if (match.candidateCount > match.refusedCount) {
    sink.Write("; and ");
    sink.WriteNumber(match.candidateCount - match.refusedCount);
    sink.Write(" more of that name");
  }
}

void WriteVerdict(TextView need, const Match& match, const ExportNames& exports, MatchWorkspace& workspace,
                  TextSink& sink) {
  switch (match.verdict) {
    case Verdict::Exact:
      sink.Write("exact");
      return;
    case Verdict::Equivalent: {
      sink.Write("equivalent to ");
      sink.Write(exports.Name(match.exportIndex));
      sink.Write(" (");
      // Neither result is checked, because MatchNeed gives this verdict only after decoding both
      // names. The comparison is made again since Match does not keep it.
      Decode(need, workspace.need);
      DecodeExport(exports, match.exportIndex, workspace);
      const Comparison comparison = Compare(workspace.need, workspace.candidate);
      if (comparison.differenceCount == 0) {
        // Nothing of the declaration differs: only how the name writes it (a back-reference
        // spelt out, a digit the decoder does not believe).
        sink.Write("spelt otherwise, the same declaration and so the same call");
      } else {
        WriteDifferences(comparison, workspace.need, workspace.candidate, sink);
      }
      sink.Write(")");
      return;
    }
    case Verdict::Missing:
      sink.Write("missing: ");
      WriteMissingReason(need, match, exports, workspace, sink);
      return;
  }
}

// Being listed as optional outweighs everything the name says. Of the rest, only virtual member
// functions other than destructors may fall back on a default of the module's.
NeedKind KindOfNeed(const DecodedName& need, bool listedOptional) {
  if (listedOptional) {
    return NeedKind::Optional;
  }
  if (need.symbol == SymbolKind::Function && need.isMember && need.isVirtual &&
      need.special != SpecialName::Destructor) {
    return NeedKind::DefaultCallback;
  }
  return NeedKind::Required;
}

bool NeutralDefaultPops(const DecodedName& need, unsigned& bytes) {
  bytes = 0;
  const ResultClass result = ResultClassOf(need);
  if (need.symbol != SymbolKind::Function || (result != ResultClass::None && result != ResultClass::IntegerRegister)) {
    return false;
  }
  unsigned arguments = 0;
  switch (need.convention) {
    case CallingConvention::Cdecl:
      return true;  // the caller pops, whatever the arguments
    case CallingConvention::Thiscall:
    case CallingConvention::Stdcall:
      if (!ArgumentBytes(need, arguments)) {
        return false;
      }
      // A __stdcall member's this is on the stack with its arguments (__thiscall's is in ECX).
      if (need.convention == CallingConvention::Stdcall && need.isMember && !need.isStatic) {
        arguments += 4;
      }
      // A __thiscall (bool, void*, void*) pops three slots of 4, 12 bytes. A __stdcall member
      // taking one double also pops 12: 8 for the double and 4 for this.
      bytes = arguments;
      return arguments <= kMaxNeutralPopBytes;
    default:
      return false;  // arguments in registers, or conventions of other platforms
  }
}

// Meant for a need that NeutralDefaultPops has refused, and tests the causes in much the same
// order. A __cdecl function with a plain result is accepted there, yet would be given the
// convention's text here, so ask first.
void WriteWhyNoNeutralDefault(const DecodedName& need, TextSink& sink) {
  const ResultClass result = ResultClassOf(need);
  if (need.symbol != SymbolKind::Function) {
    sink.Write("it is not a function");
    return;
  }
  if (result != ResultClass::None && result != ResultClass::IntegerRegister) {
    sink.Write(result == ResultClass::FloatingPoint ? "its result is floating point, which no neutral default returns"
                                                    : "its result is returned through memory");
    return;
  }
  if (need.convention != CallingConvention::Thiscall && need.convention != CallingConvention::Stdcall) {
    sink.Write("it is called in a convention the module has no default for");
    return;
  }
  unsigned bytes = 0;
  unsigned char unknownAt = 0;
  if (!ArgumentBytes(need, bytes, &unknownAt)) {
    if (unknownAt == 0) {
      sink.Write("it takes variable arguments, so the bytes its callee pops are unknown");
      return;
    }
    sink.Write("parameter ");
    sink.WriteNumber(unknownAt);
    sink.Write(" is ");
    WriteType(need, need.parameters[unknownAt - 1], sink);
    sink.Write(need.nodes[need.parameters[unknownAt - 1]].kind == TypeKind::Enum
                   ? ", whose width (4 bytes or 8) cannot be read from its name"
                   : ", whose size cannot be read from its name");
    sink.Write(", so the bytes its callee pops are unknown");
    return;
  }
  // Size, result and convention have all passed by now, so a refusal can only come from
  // kMaxNeutralPopBytes. If the need can be stood in for, nothing is written.
  unsigned pops = 0;
  if (!NeutralDefaultPops(need, pops)) {
    sink.Write("its callee pops more argument bytes than any default of the module's");
  }
}

bool CanStandInNeutrally(const DecodedName& need) {
  unsigned bytes = 0;
  return NeutralDefaultPops(need, bytes);
}

Resolution Resolve(NeedKind kind, const Match& match, const DecodedName& need) {
  if (match.verdict != Verdict::Missing) {
    return Resolution::Bound;
  }
  switch (kind) {
    case NeedKind::Optional:
      // An optional need may stay absent for whatever reason it is missing, even when the host has
      // the name with another signature.
      return Resolution::OptionalAbsent;
    case NeedKind::DefaultCallback:
      // A default stands in only when the host exports nothing of that name. If candidates differ
      // or tie, the host does have the function, and a silent default would hide the mismatch.
      return match.reason == MissingReason::NoCandidate && CanStandInNeutrally(need) ? Resolution::OwnDefault
                                                                                     : Resolution::Unbindable;
    case NeedKind::Required:
      break;
  }
  return Resolution::Unbindable;
}

}  // namespace binding
