// Reading Microsoft's decorated C++ names ("?SetSize@VESSEL@@QBEXN@Z") into what they declare:
// the function's qualified name, whether it is a member, virtual, static, its access and the
// const-ness of its object, its calling convention, its result and parameter types. What the
// binding compares when two names differ in spelling.
//
// Freestanding: no heap, no exceptions, no library. Every limit is fixed (below), and input
// beyond one of them, like any malformed name, is refused with a status: decoding never reads
// past the end of the name, recurses at most kMaxNesting deep and follows only back-references
// to what it has already read.
//
// Back-references. A decorated name never spells one thing twice: a digit stands for something
// it spelt before, counted from 0 in the order read, of one of two kinds by where it stands.
//
// A digit where a parameter's type is expected is an argument back-reference: the parameter
// types spelt before in this list, each of more than one character, the result not counted, at
// most ten. A one-character type (N double, H int, X void) is short enough to spell again.
//
//   ?SetTouchdownPoints@VESSEL@@QBEXABUVECTOR3@@00@Z
//     QBE  public, const object, __thiscall;  X  result void;
//     ABUVECTOR3@@ parameter 1, const struct VECTOR3&: argument 0;
//     0 0          parameters 2 and 3, argument 0 again
//     public: void __thiscall VESSEL::SetTouchdownPoints(struct VECTOR3 const &,
//                                                         struct VECTOR3 const &,
//                                                         struct VECTOR3 const &) const
//
//   ?clbkFocusChanged@VESSEL2@@UAEX_NPAX1@Z
//     _N  bool: two characters, so argument 0;  PAX  void*: argument 1;
//     1   the third parameter, void* again (a 0 there would be bool)
//     public: virtual void __thiscall VESSEL2::clbkFocusChanged(bool, void *, void *)
//
//   ?oapiCreateVesselEx@@YAPAXPBD0PBX@Z
//     PAX the result, void*: not counted;  PBD  const char*: argument 0;  0  const char* again;
//     PBX const void* (a 1 in place of the 0 is malformed: only argument 0 was spelt then)
//     void * __cdecl oapiCreateVesselEx(char const *, char const *, void const *)
//
// A digit where a name is expected (a scope, or the name after a class, struct, union or enum
// code) is a name back-reference: the simple names read before, ended by "@" each, in the
// function's name, its scopes and the names of the types in its parameters alike, at most ten.
// A special name such as ??0 (constructor) or ??4 (operator=) is a code, not a name, and not
// counted.
//
//   ?Copy@VESSEL@@QAEXPAV1@@Z
//     Copy name 0;  VESSEL name 1;  PAV1@  class VESSEL*, its class by name 1 (a 0 would name a
//     class Copy)
//     public: void __thiscall VESSEL::Copy(class VESSEL *)
//
//   ??4VESSEL@@QAEAAV0@ABV0@@Z   (VESSEL's copy assignment, simulator_api/vessel_api.h)
//     ??4 operator=, no name;  VESSEL name 0;  AAV0@  the result, class VESSEL&;  ABV0@  the
//     parameter, class VESSEL const&
//     public: class VESSEL & __thiscall VESSEL::operator=(class VESSEL const &)
//
// A template's arguments ("?$name@...@") are counted afresh inside it and leave the outer counts
// as they were; a function template's own name is not counted either:
//
//   ??$tf@PAUVECTOR3@@@@YAPAUVECTOR3@@PAU0@PAPAU0@@Z   (tests/decorated_name_test.cpp)
//     tf<struct VECTOR3*>: VECTOR3 counted inside only;  PAUVECTOR3@@  the result, so VECTOR3 is
//     name 0 outside;  PAU0@  struct VECTOR3*, its struct by name 0;  PAPAU0@  struct VECTOR3**
//     struct VECTOR3 * __cdecl tf<struct VECTOR3 *>(struct VECTOR3 *, struct VECTOR3 **)
//
// Each example's last line is llvm-undname's reading of it.
#pragma once

#include <cstddef>

#include "binding/text.h"

namespace binding {

constexpr std::size_t kMaxFragments = 48;   ///< names in one decorated name: scopes, types' names
constexpr std::size_t kMaxTypeNodes = 96;   ///< types in one decorated name, pointees included
constexpr std::size_t kMaxParameters = 32;  ///< parameters of one function
constexpr int kMaxNesting = 16;             ///< pointers in pointers, templates in templates
constexpr std::size_t kMaxNameLength = 4096;

/// One type a decorated name spells. Node indices refer into DecodedName::nodes.
enum class TypeKind : unsigned char {
  Void,
  Bool,
  Char,
  SignedChar,
  UnsignedChar,
  Short,
  UnsignedShort,
  Int,
  UnsignedInt,
  Long,
  UnsignedLong,
  Int64,
  UnsignedInt64,
  WideChar,
  Char8,
  Char16,
  Char32,
  Float,
  Double,
  LongDouble,
  Nullptr,
  /// `name`. Compilers write every enum `W4`, whatever its underlying type, so a name never
  /// tells an enum's width: the decoder keeps none, and no size follows from an enum by value.
  Enum,
  Struct,           ///< `name`
  Class,            ///< `name`
  Union,            ///< `name`
  Pointer,          ///< `pointee`
  Reference,        ///< `pointee`
  RvalueReference,  ///< `pointee`
  /// The type a pointer or reference to a function points to: `convention`, the result in
  /// `pointee`, the parameters DecodedName::typeLists[firstItem, firstItem + itemCount),
  /// `variadic`. Back-references in it are resolved like any others.
  Function,
  /// An array a pointer or reference points to: the element type in `pointee`, the dimensions
  /// in `dimensions` as the name writes them (encoded numbers, never a back-reference).
  Array,
};

/// Microsoft's name for a calling convention; each with its "exported" twin folded in.
enum class CallingConvention : unsigned char {
  Cdecl,
  Pascal,
  Thiscall,
  Stdcall,
  Fastcall,
  Clrcall,
  Vectorcall,
  Regcall
};

struct TypeNode {
  TypeKind kind = TypeKind::Void;
  bool isConst = false;  ///< of this type itself: for a pointer, the pointer (`char* const`)
  bool isVolatile = false;
  bool variadic = false;                                    ///< Function: "..." after its parameters
  CallingConvention convention = CallingConvention::Cdecl;  ///< Function
  unsigned short pointee = 0;    ///< Pointer, Reference, RvalueReference, Array: the type pointed to; Function: result
  unsigned short nameFirst = 0;  ///< Enum, Struct, Class, Union: its qualified name, innermost
  unsigned char nameCount = 0;   ///< fragment first (as the decorated name writes it)
  unsigned char itemCount = 0;   ///< Function: its parameter count
  unsigned short firstItem = 0;  ///< Function: where its parameters start in DecodedName::typeLists
  TextView dimensions;           ///< Array
  TextView encoding;             ///< the characters this type was read from
};

/// What kind of symbol a decorated name is.
enum class SymbolKind : unsigned char {
  Function,
  Data,  ///< a variable, a virtual table, type information: not callable
};

enum class Access : unsigned char { None, Private, Protected, Public };

/// What the first fragment of a symbol's name is: a plain name or template, or one of the
/// names the language makes (constructor "?0", destructor "?1", an operator, ...).
enum class SpecialName : unsigned char { None, Constructor, Destructor, Operator };

struct DecodedName {
  TextView text;  ///< the decorated name decoded, as given
  SymbolKind symbol = SymbolKind::Function;
  SpecialName special = SpecialName::None;
  /// The symbol's own qualified name is fragments[0, nameCount), innermost first; the types'
  /// names follow. A Constructor's or Destructor's first fragment is its code ("?0", "?1").
  TextView fragments[kMaxFragments];
  unsigned char fragmentCount = 0;
  unsigned char nameCount = 0;

  // Functions only.
  bool isMember = false;
  Access access = Access::None;
  bool isVirtual = false;
  bool isStatic = false;
  bool objectConst = false;  ///< a member's `this` points to const
  bool objectVolatile = false;
  CallingConvention convention = CallingConvention::Cdecl;
  bool hasResult = false;  ///< constructors and destructors have none
  unsigned short result = 0;
  unsigned short parameters[kMaxParameters] = {};
  unsigned char parameterCount = 0;
  bool variadic = false;
  bool isNoexcept = false;  ///< "_E" after the parameters: noexcept

  TypeNode nodes[kMaxTypeNodes];
  unsigned short nodeCount = 0;
  /// The parameter lists of function types (TypeKind::Function), back to back: node indices.
  unsigned short typeLists[kMaxTypeNodes] = {};
  unsigned short typeListCount = 0;
};

enum class DecodeStatus : unsigned char {
  Decoded,
  NotDecorated,  ///< does not start with '?': a plain C name, or a GCC one
  Malformed,     ///< not a decorated name: cut short, an unknown code, a back-reference to nothing
  TooComplex,    ///< beyond one of the fixed limits above
  Unsupported,   ///< a form this reader does not take apart (anonymous namespaces, thunks, ...)
};

/// Reads name into out (which it overwrites). out.text views name, so name must outlive it.
DecodeStatus Decode(TextView name, DecodedName& out);

/// Why a status is not Decoded, in a few words ("cut short or malformed", ...).
const char* DescribeStatus(DecodeStatus status);

/// "__cdecl", "__thiscall", ...: a calling convention as C++ writes it.
const char* ConventionName(CallingConvention convention);

/// Whether the two name the same function or object: the same qualified name, compared
/// fragment by fragment.
bool SameQualifiedName(const DecodedName& a, const DecodedName& b);
/// Whether a's qualified name is cppName written as C++ writes it ("VESSEL::SetSize").
bool QualifiedNameIs(const DecodedName& a, TextView cppName);

/// The qualified name as C++ writes it: "VESSEL::SetSize", "VESSEL2::~VESSEL2".
void WriteQualifiedName(const DecodedName& name, TextSink& sink);
/// A type as C++ writes it: "const VECTOR3&", "char**", "unsigned long", "enum PathRoot".
void WriteType(const DecodedName& name, unsigned short node, TextSink& sink);
/// The whole declaration: "public: void __thiscall VESSEL::SetSize(double) const".
void WriteDeclaration(const DecodedName& name, TextSink& sink);

/// The bytes a call pushes for the function's arguments on 32-bit x86 (4 per slot, 8 for a
/// double or a 64-bit integer), this excluded. False if the function takes a variable number of
/// arguments, or a parameter's size is not in the name: a structure by value, or an enum (4
/// bytes or 8, as its underlying type is); unknownAt, if given, is then that parameter's
/// position from 1 (0 for variable arguments).
bool ArgumentBytes(const DecodedName& function, unsigned& bytes, unsigned char* unknownAt = nullptr);

/// How a result comes back on 32-bit x86: nothing, in EAX (or EDX:EAX), in the x87 stack, or
/// through a hidden pointer (a structure, an unknown type).
enum class ResultClass : unsigned char { None, IntegerRegister, FloatingPoint, Memory };
ResultClass ResultClassOf(const DecodedName& function);
/// The same for the type at node, one of name's own (below nodeCount: asserted).
ResultClass ResultClassOfType(const DecodedName& name, unsigned short node);

}  // namespace binding
