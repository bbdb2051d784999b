#include "binding/decorated_name.h"

#include <cassert>

namespace binding {

namespace {

constexpr std::size_t kMaxBackReferences = 10;  // digits 0 to 9

// What an identifier holds, and the compilers' own names of unnamed things ("<lambda_1>",
// "<unnamed-type-s>").
bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '<' || c == '>' || c == '-';
}

// One pass over a decorated name. Every read goes through Peek/Take, which know where the text
// ends; a failure sets status_ and makes every later step fail at once.
class Decoder {
 public:
  Decoder(TextView text, DecodedName& out) : text_(text), out_(out) {}

  DecodeStatus Run() {
    out_ = DecodedName{};
    out_.text = text_;
    if (text_.size == 0 || text_.data[0] != '?') {
      return DecodeStatus::NotDecorated;
    }
    if (text_.size > kMaxNameLength) {
      return DecodeStatus::TooComplex;
    }
    at_ = 1;
    ReadSymbolName();
    out_.nameCount = out_.fragmentCount;
    ReadSymbolKind();
    if (status_ == DecodeStatus::Decoded && at_ != text_.size) {
      Fail(DecodeStatus::Malformed);
    }
    return status_;
  }

 private:
  bool Ok() const { return status_ == DecodeStatus::Decoded; }
  void Fail(DecodeStatus status) {
    if (Ok()) {
      status_ = status;
    }
  }
  bool AtEnd() const { return at_ >= text_.size; }
  char Peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size ? text_.data[at_ + ahead] : '\0'; }
  char Take() {
    if (AtEnd()) {
      Fail(DecodeStatus::Malformed);
      return '\0';
    }
    return text_.data[at_++];
  }
  bool TakeIf(char c) {
    if (Ok() && Peek() == c && !AtEnd()) {
      ++at_;
      return true;
    }
    return false;
  }
  TextView From(std::size_t start) const { return TextView{text_.data + start, at_ - start}; }

  // Nesting guard for the recursive readers.
  bool Enter() {
    if (++depth_ > kMaxNesting) {
      Fail(DecodeStatus::TooComplex);
    }
    return Ok();
  }
  void Leave() { --depth_; }

  void AddFragment(TextView fragment) {
    if (out_.fragmentCount >= kMaxFragments) {
      Fail(DecodeStatus::TooComplex);
      return;
    }
    out_.fragments[out_.fragmentCount++] = fragment;
  }
  void RememberName(TextView fragment) {
    if (nameBackReferenceCount_ < kMaxBackReferences) {
      nameBackReferences_[nameBackReferenceCount_++] = fragment;
    }
  }
  unsigned short AddNode(const TypeNode& node) {
    if (out_.nodeCount >= kMaxTypeNodes) {
      Fail(DecodeStatus::TooComplex);
      return 0;
    }
    out_.nodes[out_.nodeCount] = node;
    return out_.nodeCount++;
  }

  // A plain name up to its '@', which is consumed.
  TextView ReadSimpleName() {
    const std::size_t start = at_;
    while (Ok() && !AtEnd() && Peek() != '@') {
      if (!IsNameCharacter(Take())) {
        Fail(DecodeStatus::Malformed);
      }
    }
    const TextView name{text_.data + start, at_ - start};
    if (name.size == 0 || Take() != '@') {
      Fail(DecodeStatus::Malformed);
    }
    return name;
  }

  // "?$name@args@": a template's name and arguments, read with back-references of their own.
  TextView ReadTemplateName(std::size_t start) {
    if (!Enter()) {
      return {};
    }
    TextView savedNames[kMaxBackReferences];
    unsigned short savedTypes[kMaxBackReferences];
    for (std::size_t i = 0; i < kMaxBackReferences; ++i) {
      savedNames[i] = nameBackReferences_[i];
      savedTypes[i] = typeBackReferences_[i];
    }
    const std::size_t savedNameCount = nameBackReferenceCount_;
    const std::size_t savedTypeCount = typeBackReferenceCount_;
    nameBackReferenceCount_ = 0;
    typeBackReferenceCount_ = 0;
    // The arguments are read to find the template's end, and kept only as its text: their types'
    // names and nodes would otherwise come between the fragments of the name being read.
    const unsigned char savedFragmentCount = out_.fragmentCount;
    const unsigned short savedNodeCount = out_.nodeCount;

    RememberName(ReadSimpleName());
    while (Ok() && !TakeIf('@')) {
      ReadTemplateArgument();
    }
    out_.fragmentCount = savedFragmentCount;
    out_.nodeCount = savedNodeCount;

    for (std::size_t i = 0; i < kMaxBackReferences; ++i) {
      nameBackReferences_[i] = savedNames[i];
      typeBackReferences_[i] = savedTypes[i];
    }
    nameBackReferenceCount_ = savedNameCount;
    typeBackReferenceCount_ = savedTypeCount;
    Leave();
    return From(start);
  }

  void ReadTemplateArgument() {
    if (Peek() == '$' && Peek(1) == '0') {
      at_ += 2;
      ReadNumber();
      return;
    }
    if (Peek() == '$' && Peek(1) == '$' && (Peek(2) == 'V' || Peek(2) == 'Z')) {
      at_ += 3;  // an empty pack
      return;
    }
    if (Peek() == '$') {
      Fail(DecodeStatus::Unsupported);  // pointers to members and objects as arguments
      return;
    }
    const std::size_t start = at_;
    ReadParameterType();
    if (Ok() && at_ - start > 1) {
      RememberType(static_cast<unsigned short>(out_.nodeCount - 1));
    }
  }

  // An encoded number: '?' for negative, then a digit (1 to 10) or hexadecimal in A to P ended
  // by '@'. Returns its magnitude, held at a ceiling far beyond any count a name carries.
  unsigned long ReadNumber() {
    constexpr unsigned long kCeiling = 1UL << 20;
    TakeIf('?');
    const char first = Take();
    if (first >= '0' && first <= '9') {
      return static_cast<unsigned long>(first - '0') + 1;
    }
    unsigned long value = 0;
    for (char c = first; Ok(); c = Take()) {
      if (c == '@') {
        return value;
      }
      if (c < 'A' || c > 'P') {
        Fail(DecodeStatus::Malformed);
        return 0;
      }
      value = value * 16 + static_cast<unsigned long>(c - 'A');
      if (value > kCeiling) {
        value = kCeiling;
      }
    }
    return 0;
  }

  // One fragment of a qualified name: a plain name, a template, or a back-reference.
  void ReadScopeFragment() {
    const char c = Peek();
    if (c >= '0' && c <= '9') {
      ++at_;
      const std::size_t index = static_cast<std::size_t>(c - '0');
      if (index >= nameBackReferenceCount_) {
        Fail(DecodeStatus::Malformed);
        return;
      }
      AddFragment(nameBackReferences_[index]);
      return;
    }
    if (c == '?') {
      const std::size_t start = at_;
      ++at_;
      if (!TakeIf('$')) {
        Fail(DecodeStatus::Unsupported);  // anonymous namespaces, local scopes
        return;
      }
      const TextView name = ReadTemplateName(start);
      RememberName(name);
      AddFragment(name);
      return;
    }
    const TextView name = ReadSimpleName();
    RememberName(name);
    AddFragment(name);
  }

  // The scopes after the first fragment, up to the '@' that ends the qualified name.
  void ReadScopes() {
    while (Ok() && !TakeIf('@')) {
      if (AtEnd()) {
        Fail(DecodeStatus::Malformed);
        return;
      }
      ReadScopeFragment();
    }
  }

  // The symbol's own name, just after the leading '?'.
  void ReadSymbolName() {
    if (Peek() == '?') {
      const std::size_t start = at_;
      ++at_;
      if (TakeIf('$')) {
        // A function template's own name is not referred back to (a scope's or type's is).
        AddFragment(ReadTemplateName(start));
      } else {
        ReadOperatorCode(start);
      }
    } else {
      ReadScopeFragment();
    }
    ReadScopes();
  }

  void ReadOperatorCode(std::size_t start) {
    const char code = Take();
    if (code == '0') {
      out_.special = SpecialName::Constructor;
    } else if (code == '1') {
      out_.special = SpecialName::Destructor;
    } else if ((code >= '2' && code <= '9') || (code >= 'A' && code <= 'Z')) {
      out_.special = SpecialName::Operator;
    } else if (code == '@') {
      Fail(DecodeStatus::Unsupported);  // "??@" and a hash: a name too long for the compiler to write
      return;
    } else if (code == '_') {
      const char second = Take();
      // "_R" type information and "__" initialisers carry more than a code; "_C" is a string literal.
      if (second == 'R' || second == '_' || second == 'C' || !IsNameCharacter(second)) {
        Fail(DecodeStatus::Unsupported);
        return;
      }
      out_.special = SpecialName::Operator;
    } else {
      Fail(DecodeStatus::Malformed);
      return;
    }
    AddFragment(From(start));
  }

  void ReadSymbolKind() {
    if (!Ok()) {
      return;
    }
    const char c = Take();
    if (c >= '0' && c <= '9') {
      out_.symbol = SymbolKind::Data;
      at_ = text_.size;  // what a variable or a table is typed as does not matter here
      return;
    }
    if (c == 'Y' || c == 'Z') {
      ReadFunctionType();
      return;
    }
    if (c < 'A' || c > 'X') {
      Fail(c == '$' ? DecodeStatus::Unsupported : DecodeStatus::Malformed);
      return;
    }
    // A to X: a member, in groups of eight by access, and in each group pairs of
    // (plain, static, virtual, thunk), each pair's second letter the same as its first.
    const int group = (c - 'A') / 8;
    const int kind = ((c - 'A') % 8) / 2;
    out_.isMember = true;
    out_.access = group == 0 ? Access::Private : group == 1 ? Access::Protected : Access::Public;
    if (kind == 3) {
      Fail(DecodeStatus::Unsupported);  // adjustor thunks
      return;
    }
    out_.isStatic = kind == 1;
    out_.isVirtual = kind == 2;
    if (!out_.isStatic) {
      ReadObjectQualifiers();
    }
    ReadFunctionType();
  }

  // The qualifiers of a member's `this`: 64-bit, unaligned, restrict and reference markers, then
  // A (none), B (const), C (volatile) or D (both).
  void ReadObjectQualifiers() {
    while (Peek() == 'E' || Peek() == 'F' || Peek() == 'I' || Peek() == 'G' || Peek() == 'H') {
      ++at_;
    }
    const char cv = Take();
    if (cv < 'A' || cv > 'D') {
      Fail(DecodeStatus::Malformed);
      return;
    }
    out_.objectConst = cv == 'B' || cv == 'D';
    out_.objectVolatile = cv == 'C' || cv == 'D';
  }

  CallingConvention ReadCallingConvention() {
    const char c = Take();
    switch (c) {
      case 'A':
      case 'B':
        return CallingConvention::Cdecl;
      case 'C':
      case 'D':
        return CallingConvention::Pascal;
      case 'E':
      case 'F':
        return CallingConvention::Thiscall;
      case 'G':
      case 'H':
        return CallingConvention::Stdcall;
      case 'I':
      case 'J':
        return CallingConvention::Fastcall;
      case 'M':
      case 'N':
        return CallingConvention::Clrcall;
      case 'Q':
        return CallingConvention::Vectorcall;
      case 'w':
        return CallingConvention::Regcall;
      default:
        Fail(DecodeStatus::Malformed);
        return CallingConvention::Cdecl;
    }
  }

  // Calling convention, result, parameters and exception specification of the symbol itself.
  void ReadFunctionType() {
    out_.symbol = SymbolKind::Function;
    out_.convention = ReadCallingConvention();
    if (TakeIf('@')) {
      out_.hasResult = false;  // a constructor's or destructor's
    } else {
      out_.hasResult = true;
      out_.result = ReadResultType();
    }
    ReadParameterList(out_.parameters, out_.parameterCount, out_.variadic);
    out_.isNoexcept = ReadNoexcept();
  }

  // "Z", or "_E" for noexcept; false for none.
  bool ReadNoexcept() {
    if (Peek() == '_' && Peek(1) == 'E') {
      at_ += 2;
      return true;
    }
    if (Take() != 'Z') {
      Fail(DecodeStatus::Malformed);
    }
    return false;
  }

  // Parameters up to '@' (or 'Z' after a variadic list); "X" alone for none. Into parameters
  // (kMaxParameters of them), count and variadic.
  void ReadParameterList(unsigned short* parameters, unsigned char& count, bool& variadic) {
    if (TakeIf('X')) {
      return;
    }
    while (Ok()) {
      if (AtEnd()) {
        Fail(DecodeStatus::Malformed);
        return;
      }
      if (TakeIf('@')) {
        return;
      }
      if (TakeIf('Z')) {
        variadic = true;
        return;
      }
      unsigned short node = 0;
      const char c = Peek();
      if (c >= '0' && c <= '9') {
        ++at_;
        const std::size_t index = static_cast<std::size_t>(c - '0');
        if (index >= typeBackReferenceCount_) {
          Fail(DecodeStatus::Malformed);
          return;
        }
        node = typeBackReferences_[index];
      } else {
        const std::size_t start = at_;
        node = ReadParameterType();
        if (Ok() && at_ - start > 1) {
          RememberType(node);
        }
      }
      if (count >= kMaxParameters) {
        Fail(DecodeStatus::TooComplex);
        return;
      }
      parameters[count++] = node;
    }
  }

  void RememberType(unsigned short node) {
    if (typeBackReferenceCount_ < kMaxBackReferences) {
      typeBackReferences_[typeBackReferenceCount_++] = node;
    }
  }

  // A result: a type, optionally after "?A".."?D", the qualifiers of a result by value.
  unsigned short ReadResultType() {
    if (Peek() == '?') {
      ++at_;
      const char cv = Take();
      if (cv < 'A' || cv > 'D') {
        Fail(DecodeStatus::Malformed);
        return 0;
      }
      const unsigned short node = ReadType(false);
      if (Ok()) {
        out_.nodes[node].isConst = cv == 'B' || cv == 'D';
        out_.nodes[node].isVolatile = cv == 'C' || cv == 'D';
      }
      return node;
    }
    return ReadType(false);
  }

  unsigned short ReadParameterType() { return ReadResultType(); }

  unsigned short Basic(TypeKind kind, std::size_t start) {
    TypeNode node;
    node.kind = kind;
    node.encoding = From(start);
    return AddNode(node);
  }

  unsigned short Named(TypeKind kind, std::size_t start) {
    TypeNode node;
    node.kind = kind;
    node.nameFirst = out_.fragmentCount;
    ReadScopeFragment();
    ReadScopes();
    if (!Ok()) {
      return 0;
    }
    const unsigned count = out_.fragmentCount - node.nameFirst;
    node.nameCount = static_cast<unsigned char>(count);
    node.encoding = From(start);
    return AddNode(node);
  }

  // A type; inPointee allows the forms only a pointer can point to (arrays).
  unsigned short ReadType(bool inPointee) {
    if (!Enter()) {
      return 0;
    }
    const unsigned short node = ReadTypeInside(inPointee);
    Leave();
    return node;
  }

  unsigned short ReadTypeInside(bool inPointee) {
    const std::size_t start = at_;
    const char c = Take();
    switch (c) {
      case 'X':
        return Basic(TypeKind::Void, start);
      case 'C':
        return Basic(TypeKind::SignedChar, start);
      case 'D':
        return Basic(TypeKind::Char, start);
      case 'E':
        return Basic(TypeKind::UnsignedChar, start);
      case 'F':
        return Basic(TypeKind::Short, start);
      case 'G':
        return Basic(TypeKind::UnsignedShort, start);
      case 'H':
        return Basic(TypeKind::Int, start);
      case 'I':
        return Basic(TypeKind::UnsignedInt, start);
      case 'J':
        return Basic(TypeKind::Long, start);
      case 'K':
        return Basic(TypeKind::UnsignedLong, start);
      case 'M':
        return Basic(TypeKind::Float, start);
      case 'N':
        return Basic(TypeKind::Double, start);
      case 'O':
        return Basic(TypeKind::LongDouble, start);
      case '_':
        return ReadExtendedType(start);
      case 'T':
        return Named(TypeKind::Union, start);
      case 'U':
        return Named(TypeKind::Struct, start);
      case 'V':
        return Named(TypeKind::Class, start);
      case 'W': {
        // The digit once gave the underlying type, but compilers write 4 for every enum: it is
        // read and not believed.
        const char width = Take();
        if (width < '0' || width > '7') {
          Fail(DecodeStatus::Malformed);
          return 0;
        }
        return Named(TypeKind::Enum, start);
      }
      case 'P':
      case 'Q':
      case 'R':
      case 'S':
        return ReadPointer(TypeKind::Pointer, c, start);
      case 'A':
      case 'B':
        return ReadPointer(TypeKind::Reference, c == 'B' ? 'R' : 'P', start);
      case 'Y':
        if (!inPointee) {
          Fail(DecodeStatus::Malformed);
          return 0;
        }
        return ReadArray(start);
      case '$':
        return ReadDollarType(start);
      default:
        Fail(DecodeStatus::Malformed);
        return 0;
    }
  }

  unsigned short ReadExtendedType(std::size_t start) {
    const char c = Take();
    switch (c) {
      case 'N':
        return Basic(TypeKind::Bool, start);
      case 'J':
        return Basic(TypeKind::Int64, start);
      case 'K':
        return Basic(TypeKind::UnsignedInt64, start);
      case 'W':
        return Basic(TypeKind::WideChar, start);
      case 'Q':
        return Basic(TypeKind::Char8, start);
      case 'S':
        return Basic(TypeKind::Char16, start);
      case 'U':
        return Basic(TypeKind::Char32, start);
      default:
        Fail(DecodeStatus::Unsupported);
        return 0;
    }
  }

  unsigned short ReadDollarType(std::size_t start) {
    if (Take() != '$') {
      Fail(DecodeStatus::Unsupported);
      return 0;
    }
    const char c = Take();
    if (c == 'T') {
      return Basic(TypeKind::Nullptr, start);
    }
    if (c == 'Q' || c == 'R') {
      return ReadPointer(TypeKind::RvalueReference, c == 'R' ? 'R' : 'P', start);
    }
    if (c == 'C') {
      // "$$C" + qualifiers + type: a qualified type as a template argument.
      const char cv = Take();
      if (cv < 'A' || cv > 'D') {
        Fail(DecodeStatus::Malformed);
        return 0;
      }
      const unsigned short node = ReadType(false);
      if (Ok()) {
        out_.nodes[node].isConst = cv == 'B' || cv == 'D';
        out_.nodes[node].isVolatile = cv == 'C' || cv == 'D';
      }
      return node;
    }
    Fail(DecodeStatus::Unsupported);
    return 0;
  }

  // An array as a pointee: "Y", the number of dimensions and each, then the element type.
  unsigned short ReadArray(std::size_t start) {
    const std::size_t dimensionsStart = at_;
    const unsigned long dimensions = ReadNumber();
    if (dimensions > kMaxParameters) {
      Fail(DecodeStatus::TooComplex);
      return 0;
    }
    for (unsigned long i = 0; i < dimensions && Ok(); ++i) {
      ReadNumber();
    }
    TypeNode node;
    node.kind = TypeKind::Array;
    node.dimensions = From(dimensionsStart);
    node.pointee = ReadType(false);
    node.encoding = From(start);
    return AddNode(node);
  }

  // A pointer or reference: its own qualifiers from its letter (P none, Q const, R volatile,
  // S both), modifiers, the pointee's qualifiers (A to D), then the pointee; "6" points to a
  // function instead, "8" to a member function.
  unsigned short ReadPointer(TypeKind kind, char letter, std::size_t start) {
    TypeNode node;
    node.kind = kind;
    node.isConst = letter == 'Q' || letter == 'S';
    node.isVolatile = letter == 'R' || letter == 'S';
    if (Peek() == '6') {
      ++at_;
      node.pointee = ReadFunctionType(start);
      node.encoding = From(start);
      return Ok() ? AddNode(node) : 0;
    }
    if (Peek() == '8') {
      Fail(DecodeStatus::Unsupported);  // a pointer to a member function
      return 0;
    }
    while (Peek() == 'E' || Peek() == 'F' || Peek() == 'I') {
      ++at_;
    }
    const char cv = Take();
    if (cv >= 'Q' && cv <= 'T') {
      Fail(DecodeStatus::Unsupported);  // a pointer to a data member
      return 0;
    }
    if (cv < 'A' || cv > 'D') {
      Fail(DecodeStatus::Malformed);
      return 0;
    }
    const unsigned short pointee = ReadType(true);
    if (!Ok()) {
      return 0;
    }
    out_.nodes[pointee].isConst = cv == 'B' || cv == 'D';
    out_.nodes[pointee].isVolatile = cv == 'C' || cv == 'D';
    node.pointee = pointee;
    node.encoding = From(start);
    return AddNode(node);
  }

  // The function a pointer or reference points to, as a node of its own.
  unsigned short ReadFunctionType(std::size_t start) {
    if (!Enter()) {
      return 0;
    }
    TypeNode node;
    node.kind = TypeKind::Function;
    node.convention = ReadCallingConvention();
    node.pointee = TakeIf('@') ? Basic(TypeKind::Void, at_) : ReadResultType();
    unsigned short parameters[kMaxParameters];
    unsigned char count = 0;
    ReadParameterList(parameters, count, node.variadic);
    ReadNoexcept();
    Leave();
    if (!Ok()) {
      return 0;
    }
    if (out_.typeListCount + count > kMaxTypeNodes) {
      Fail(DecodeStatus::TooComplex);
      return 0;
    }
    node.firstItem = out_.typeListCount;
    node.itemCount = count;
    for (unsigned i = 0; i < count; ++i) {
      out_.typeLists[out_.typeListCount++] = parameters[i];
    }
    node.encoding = From(start);
    return AddNode(node);
  }

  TextView text_;
  DecodedName& out_;
  std::size_t at_ = 0;
  int depth_ = 0;
  DecodeStatus status_ = DecodeStatus::Decoded;
  TextView nameBackReferences_[kMaxBackReferences];
  std::size_t nameBackReferenceCount_ = 0;
  unsigned short typeBackReferences_[kMaxBackReferences] = {};
  std::size_t typeBackReferenceCount_ = 0;
};

// The C++ spelling of an operator's code ("?4" is "="); null for codes without one (tables,
// the compiler's helpers), which are written as coded.
const char* OperatorSpelling(TextView code) {
  struct Spelling {
    const char* code;
    const char* text;
  };
  static const Spelling kSpellings[] = {
      {"?2", " new"}, {"?3", " delete"}, {"?4", "="},   {"?5", ">>"},  {"?6", "<<"},      {"?7", "!"},
      {"?8", "=="},   {"?9", "!="},      {"?A", "[]"},  {"?C", "->"},  {"?D", "*"},       {"?E", "++"},
      {"?F", "--"},   {"?G", "-"},       {"?H", "+"},   {"?I", "&"},   {"?J", "->*"},     {"?K", "/"},
      {"?L", "%"},    {"?M", "<"},       {"?N", "<="},  {"?O", ">"},   {"?P", ">="},      {"?Q", ","},
      {"?R", "()"},   {"?S", "~"},       {"?T", "^"},   {"?U", "|"},   {"?V", "&&"},      {"?W", "||"},
      {"?X", "*="},   {"?Y", "+="},      {"?Z", "-="},  {"?_0", "/="}, {"?_1", "%="},     {"?_2", ">>="},
      {"?_3", "<<="}, {"?_4", "&="},     {"?_5", "|="}, {"?_6", "^="}, {"?_U", " new[]"}, {"?_V", " delete[]"},
  };
  for (const Spelling& spelling : kSpellings) {
    if (SameText(code, ViewOf(spelling.code))) {
      return spelling.text;
    }
  }
  return nullptr;
}

// A template's fragment "?$Box@H@" as "Box<H>": its name, then its arguments as encoded.
void WriteTemplate(TextView fragment, TextSink& sink) {
  std::size_t at = 2;
  while (at < fragment.size && fragment.data[at] != '@') {
    ++at;
  }
  sink.Write(TextView{fragment.data + 2, at - 2});
  sink.Write("<");
  const std::size_t argumentsEnd = fragment.size > at + 1 ? fragment.size - 1 : at + 1;
  if (argumentsEnd > at + 1) {
    sink.Write(TextView{fragment.data + at + 1, argumentsEnd - at - 1});
  }
  sink.Write(">");
}

void WriteNameFragment(TextView fragment, TextSink& sink) {
  if (fragment.size > 2 && fragment.data[0] == '?' && fragment.data[1] == '$') {
    WriteTemplate(fragment, sink);
    return;
  }
  sink.Write(fragment);
}

void WriteFragment(const DecodedName& name, std::size_t index, TextSink& sink) {
  const TextView fragment = name.fragments[index];
  if (index == 0 && name.special != SpecialName::None) {
    if (SameText(fragment, ViewOf("?_G")) || SameText(fragment, ViewOf("?_E"))) {
      sink.Write(fragment.data[2] == 'G' ? "`scalar deleting dtor'" : "`vector deleting dtor'");
      return;
    }
    if (name.special == SpecialName::Operator) {
      const char* spelling = OperatorSpelling(fragment);
      sink.Write("operator");
      sink.Write(spelling != nullptr ? ViewOf(spelling) : fragment);
      return;
    }
    if (name.special == SpecialName::Destructor) {
      sink.Write("~");
    }
    if (name.nameCount > 1) {
      WriteNameFragment(name.fragments[1], sink);  // a constructor or destructor is named after its class
    }
    return;
  }
  WriteNameFragment(fragment, sink);
}

void WriteNamedType(const DecodedName& name, const TypeNode& node, TextSink& sink) {
  for (unsigned i = node.nameCount; i > 0; --i) {
    WriteNameFragment(name.fragments[node.nameFirst + i - 1], sink);
    if (i > 1) {
      sink.Write("::");
    }
  }
}

const char* BasicName(TypeKind kind) {
  switch (kind) {
    case TypeKind::Void:
      return "void";
    case TypeKind::Bool:
      return "bool";
    case TypeKind::Char:
      return "char";
    case TypeKind::SignedChar:
      return "signed char";
    case TypeKind::UnsignedChar:
      return "unsigned char";
    case TypeKind::Short:
      return "short";
    case TypeKind::UnsignedShort:
      return "unsigned short";
    case TypeKind::Int:
      return "int";
    case TypeKind::UnsignedInt:
      return "unsigned int";
    case TypeKind::Long:
      return "long";
    case TypeKind::UnsignedLong:
      return "unsigned long";
    case TypeKind::Int64:
      return "__int64";
    case TypeKind::UnsignedInt64:
      return "unsigned __int64";
    case TypeKind::WideChar:
      return "wchar_t";
    case TypeKind::Char8:
      return "char8_t";
    case TypeKind::Char16:
      return "char16_t";
    case TypeKind::Char32:
      return "char32_t";
    case TypeKind::Float:
      return "float";
    case TypeKind::Double:
      return "double";
    case TypeKind::LongDouble:
      return "long double";
    case TypeKind::Nullptr:
      return "std::nullptr_t";
    case TypeKind::Enum:
      return "enum ";
    case TypeKind::Struct:
      return "struct ";
    case TypeKind::Class:
      return "class ";
    case TypeKind::Union:
      return "union ";
    default:
      return "";
  }
}

// An encoded number of an array's dimensions, read again for writing: a digit for 1 to 10, or
// hexadecimal in A to P ended by '@'.
unsigned long NextDimension(TextView text, std::size_t& at) {
  if (at >= text.size) {
    return 0;
  }
  const char first = text.data[at++];
  if (first >= '0' && first <= '9') {
    return static_cast<unsigned long>(first - '0') + 1;
  }
  unsigned long value = 0;
  for (char c = first; c != '@' && c >= 'A' && c <= 'P';) {
    value = value * 16 + static_cast<unsigned long>(c - 'A');
    if (at >= text.size) {
      break;
    }
    c = text.data[at++];
  }
  return value;
}

void WriteTypeAt(const DecodedName& name, unsigned short index, TextSink& sink, int depth);

// A type is written as C++ declares one without a name: what comes before the (empty) name, then
// what comes after it, so that "void (__cdecl*)(int)" and "int (*)[3]" read as they should.
void WritePrefix(const DecodedName& name, unsigned short index, TextSink& sink, int depth) {
  if (index >= name.nodeCount || depth > kMaxNesting) {
    sink.Write("?");
    return;
  }
  const TypeNode& node = name.nodes[index];
  switch (node.kind) {
    case TypeKind::Pointer:
    case TypeKind::Reference:
    case TypeKind::RvalueReference: {
      WritePrefix(name, node.pointee, sink, depth + 1);
      const TypeNode& pointee = name.nodes[node.pointee < name.nodeCount ? node.pointee : 0];
      if (pointee.kind == TypeKind::Function) {
        sink.Write(ConventionName(pointee.convention));
      }
      sink.Write(node.kind == TypeKind::Pointer ? "*" : node.kind == TypeKind::Reference ? "&" : "&&");
      if (node.isConst) {
        sink.Write(" const");
      }
      if (node.isVolatile) {
        sink.Write(" volatile");
      }
      return;
    }
    case TypeKind::Function:
    case TypeKind::Array:
      // The result or element first, with what it needs before the name ("void (__cdecl*"
      // for an array of pointers to functions), then the parenthesis the name goes into.
      WritePrefix(name, node.pointee, sink, depth + 1);
      sink.Write(" (");
      return;
    default:
      break;
  }
  if (node.isConst) {
    sink.Write("const ");
  }
  if (node.isVolatile) {
    sink.Write("volatile ");
  }
  sink.Write(BasicName(node.kind));
  if (node.kind == TypeKind::Enum || node.kind == TypeKind::Struct || node.kind == TypeKind::Class ||
      node.kind == TypeKind::Union) {
    WriteNamedType(name, node, sink);
  }
}

void WriteSuffix(const DecodedName& name, unsigned short index, TextSink& sink, int depth) {
  if (index >= name.nodeCount || depth > kMaxNesting) {
    return;
  }
  const TypeNode& node = name.nodes[index];
  switch (node.kind) {
    case TypeKind::Pointer:
    case TypeKind::Reference:
    case TypeKind::RvalueReference:
      WriteSuffix(name, node.pointee, sink, depth + 1);
      return;
    case TypeKind::Function:
      sink.Write(")(");
      for (unsigned i = 0; i < node.itemCount; ++i) {
        if (i > 0) {
          sink.Write(", ");
        }
        WriteTypeAt(name, name.typeLists[node.firstItem + i], sink, depth + 1);
      }
      if (node.variadic) {
        sink.Write(node.itemCount > 0 ? ", ..." : "...");
      }
      sink.Write(")");
      WriteSuffix(name, node.pointee, sink, depth + 1);
      return;
    case TypeKind::Array: {
      sink.Write(")");
      std::size_t at = 0;
      const unsigned long count = NextDimension(node.dimensions, at);
      for (unsigned long i = 0; i < count && at < node.dimensions.size; ++i) {
        sink.Write("[");
        sink.WriteNumber(NextDimension(node.dimensions, at));
        sink.Write("]");
      }
      WriteSuffix(name, node.pointee, sink, depth + 1);
      return;
    }
    default:
      return;
  }
}

void WriteTypeAt(const DecodedName& name, unsigned short index, TextSink& sink, int depth) {
  WritePrefix(name, index, sink, depth);
  WriteSuffix(name, index, sink, depth);
}

}  // namespace

DecodeStatus Decode(TextView name, DecodedName& out) { return Decoder(name, out).Run(); }

const char* DescribeStatus(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::Decoded:
      return "decoded";
    case DecodeStatus::NotDecorated:
      return "not a decorated C++ name";
    case DecodeStatus::Malformed:
      return "a decorated name that is cut short or malformed";
    case DecodeStatus::TooComplex:
      return "a decorated name beyond the decoder's limits";
    case DecodeStatus::Unsupported:
      return "a decorated name of a form the decoder does not read";
  }
  return "";
}

const char* ConventionName(CallingConvention convention) {
  switch (convention) {
    case CallingConvention::Cdecl:
      return "__cdecl";
    case CallingConvention::Pascal:
      return "__pascal";
    case CallingConvention::Thiscall:
      return "__thiscall";
    case CallingConvention::Stdcall:
      return "__stdcall";
    case CallingConvention::Fastcall:
      return "__fastcall";
    case CallingConvention::Clrcall:
      return "__clrcall";
    case CallingConvention::Vectorcall:
      return "__vectorcall";
    case CallingConvention::Regcall:
      return "__regcall";
  }
  return "";
}

bool SameQualifiedName(const DecodedName& a, const DecodedName& b) {
  if (a.nameCount != b.nameCount || a.special != b.special) {
    return false;
  }
  for (unsigned i = 0; i < a.nameCount; ++i) {
    if (!SameText(a.fragments[i], b.fragments[i])) {
      return false;
    }
  }
  return true;
}

bool QualifiedNameIs(const DecodedName& a, TextView cppName) {
  // Compares the pieces as they are written, so that no buffer is needed.
  class Comparer final : public TextSink {
   public:
    explicit Comparer(TextView expected) : expected_(expected) {}
    using TextSink::Write;
    void Write(TextView piece) override {
      if (!same_ || piece.size > expected_.size - at_ || !SameText(piece, TextView{expected_.data + at_, piece.size})) {
        same_ = false;
        return;
      }
      at_ += piece.size;
    }
    bool Same() const { return same_ && at_ == expected_.size; }

   private:
    TextView expected_;
    std::size_t at_ = 0;
    bool same_ = true;
  };
  Comparer comparer(cppName);
  WriteQualifiedName(a, comparer);
  return comparer.Same();
}

void WriteQualifiedName(const DecodedName& name, TextSink& sink) {
  for (unsigned i = name.nameCount; i > 0; --i) {
    WriteFragment(name, i - 1, sink);
    if (i > 1) {
      sink.Write("::");
    }
  }
}

void WriteType(const DecodedName& name, unsigned short node, TextSink& sink) { WriteTypeAt(name, node, sink, 0); }

void WriteDeclaration(const DecodedName& name, TextSink& sink) {
  if (name.symbol != SymbolKind::Function) {
    WriteQualifiedName(name, sink);
    sink.Write(" (data)");
    return;
  }
  if (name.isMember) {
    sink.Write(name.access == Access::Private     ? "private: "
               : name.access == Access::Protected ? "protected: "
                                                  : "public: ");
    if (name.isStatic) {
      sink.Write("static ");
    }
    if (name.isVirtual) {
      sink.Write("virtual ");
    }
  }
  // A result that is a pointer to a function or an array holds the rest of the declaration
  // inside it: "void (__cdecl* __cdecl f(int))(double)".
  if (name.hasResult) {
    WritePrefix(name, name.result, sink, 0);
    sink.Write(" ");
  }
  sink.Write(ConventionName(name.convention));
  sink.Write(" ");
  WriteQualifiedName(name, sink);
  sink.Write("(");
  for (unsigned i = 0; i < name.parameterCount; ++i) {
    if (i > 0) {
      sink.Write(", ");
    }
    WriteType(name, name.parameters[i], sink);
  }
  if (name.variadic) {
    sink.Write(name.parameterCount > 0 ? ", ..." : "...");
  }
  sink.Write(")");
  if (name.objectConst) {
    sink.Write(" const");
  }
  if (name.objectVolatile) {
    sink.Write(" volatile");
  }
  if (name.isNoexcept) {
    sink.Write(" noexcept");
  }
  if (name.hasResult) {
    WriteSuffix(name, name.result, sink, 0);
  }
}

bool ArgumentBytes(const DecodedName& function, unsigned& bytes, unsigned char* unknownAt) {
  bytes = 0;
  if (unknownAt != nullptr) {
    *unknownAt = 0;
  }
  if (function.symbol != SymbolKind::Function || function.variadic) {
    return false;
  }
  for (unsigned i = 0; i < function.parameterCount; ++i) {
    const TypeNode& node = function.nodes[function.parameters[i]];
    switch (node.kind) {
      case TypeKind::Double:
      case TypeKind::LongDouble:
      case TypeKind::Int64:
      case TypeKind::UnsignedInt64:
        bytes += 8;
        break;
      case TypeKind::Struct:
      case TypeKind::Class:
      case TypeKind::Union:
      case TypeKind::Enum:  // 4 or 8 bytes: its name does not say
      case TypeKind::Void:
      case TypeKind::Function:
      case TypeKind::Array:
        if (unknownAt != nullptr) {
          *unknownAt = static_cast<unsigned char>(i + 1);
        }
        return false;
      default:
        bytes += 4;
        break;
    }
  }
  return true;
}

ResultClass ResultClassOfType(const DecodedName& name, unsigned short index) {
  assert(index < name.nodeCount);  // a node of this name: nodes past the count are not its own
  const TypeNode& node = name.nodes[index];
  switch (node.kind) {
    case TypeKind::Void:
      return ResultClass::None;
    case TypeKind::Float:
    case TypeKind::Double:
    case TypeKind::LongDouble:
      return ResultClass::FloatingPoint;
    case TypeKind::Struct:
    case TypeKind::Class:
    case TypeKind::Union:
    case TypeKind::Function:
    case TypeKind::Array:
      return ResultClass::Memory;
    default:
      return ResultClass::IntegerRegister;
  }
}

ResultClass ResultClassOf(const DecodedName& function) {
  if (function.symbol != SymbolKind::Function || !function.hasResult) {
    return ResultClass::None;
  }
  return ResultClassOfType(function, function.result);
}

}  // namespace binding
