// Microsoft's decorated names read into declarations: what each part of a name says, the
// back-references, the limits, and clean refusals of every malformed or cut name.
#include "binding/decorated_name.h"

#include <gtest/gtest.h>

#include <string>

#include "binding/hosted.h"

namespace {

using binding::View;

std::string Declaration(const std::string& name) {
  static binding::DecodedName decoded;
  const binding::DecodeStatus status = binding::Decode(View(name), decoded);
  if (status != binding::DecodeStatus::Decoded) {
    return std::string("<") + binding::DescribeStatus(status) + ">";
  }
  std::string text;
  binding::StringSink sink(text);
  binding::WriteDeclaration(decoded, sink);
  return text;
}

TEST(DecoratedName, DeclarationsReadAsTheCompilerWroteThem) {
  struct Case {
    const char* name;
    const char* declaration;
  };
  const Case cases[] = {
      {"?SetSize@VESSEL@@QBEXN@Z", "public: void __thiscall VESSEL::SetSize(double) const"},
      {"?SetSize@VESSEL@@QAEXN@Z", "public: void __thiscall VESSEL::SetSize(double)"},
      {"?InitLib@@YAXPAUHINSTANCE__@@@Z", "void __cdecl InitLib(struct HINSTANCE__*)"},
      {"??0VESSEL2@@QAE@PAXH@Z", "public: __thiscall VESSEL2::VESSEL2(void*, int)"},
      {"??1VESSEL2@@UAE@XZ", "public: virtual __thiscall VESSEL2::~VESSEL2()"},
      // "0" refers back to the first parameter type of more than one character.
      {"?SetTouchdownPoints@VESSEL@@QBEXABUVECTOR3@@00@Z",
       "public: void __thiscall VESSEL::SetTouchdownPoints(const struct VECTOR3&, const struct VECTOR3&, const "
       "struct VECTOR3&) const"},
      {"?oapiCreateVesselEx@@YAPAXPBD0PBX@Z",
       "void* __cdecl oapiCreateVesselEx(const char*, const char*, const void*)"},
      {"?oapiReadScenario_nextline@@YA_NPAXAAPAD@Z", "bool __cdecl oapiReadScenario_nextline(void*, char*&)"},
      {"?oapiReadScenario_nextline@@YA_NPAXPAPAD@Z", "bool __cdecl oapiReadScenario_nextline(void*, char**)"},
      {"?oapiOpenFile@@YAPAXPBDW4FileAccessMode@@W4PathRoot@@@Z",
       "void* __cdecl oapiOpenFile(const char*, enum FileAccessMode, enum PathRoot)"},
      {"?clbkFocusChanged@VESSEL2@@UAEX_NPAX1@Z",
       "public: virtual void __thiscall VESSEL2::clbkFocusChanged(bool, void*, void*)"},
      {"?Hidden@VESSEL@@IAEHXZ", "protected: int __thiscall VESSEL::Hidden()"},
      {"?Count@VESSEL@@SAKXZ", "public: static unsigned long __cdecl VESSEL::Count()"},
      {"?Log@@YAXPBDZZ", "void __cdecl Log(const char*, ...)"},
      {"?Run@@YGXQAH@Z", "void __stdcall Run(int* const)"},
      {"?Move@@YAX$$QAUVECTOR3@@@Z", "void __cdecl Move(struct VECTOR3&&)"},
      {"?Get@@YA?AUVECTOR3@@XZ", "struct VECTOR3 __cdecl Get()"},
      {"?Wide@@YA_J_K_W@Z", "__int64 __cdecl Wide(unsigned __int64, wchar_t)"},
      {"?Within@Inner@Outer@@YAXXZ", "void __cdecl Outer::Inner::Within()"},
      // A name fragment referred back to: the class VESSEL, the first name after the function's.
      {"?Copy@VESSEL@@QAEXPAV1@@Z", "public: void __thiscall VESSEL::Copy(class VESSEL*)"},
      {"?Call@@YAXP6AHH@Z@Z", "void __cdecl Call(int (__cdecl*)(int))"},
      {"?Table@@YAXPAY02H@Z", "void __cdecl Table(int (*)[3])"},
      {"?f@@YAXAAY1BA@3H@Z", "void __cdecl f(int (&)[16][4])"},
      {"?f@@YAXPAP6GHH@Z@Z", "void __cdecl f(int (__stdcall**)(int))"},
      {"?f@@YAXQ6AXXZ@Z", "void __cdecl f(void (__cdecl* const)())"},
      {"?f@@YAXP6AXZZ@Z", "void __cdecl f(void (__cdecl*)(...))"},
      // Back-references inside a function pointer's parameters are resolved: "1" is A, then B.
      {"?g@@YAXPAUA@@P6AXU1@@Z@Z", "void __cdecl g(struct A*, void (__cdecl*)(struct A))"},
      {"?g@@YAXPAUB@@P6AXU1@@Z@Z", "void __cdecl g(struct B*, void (__cdecl*)(struct B))"},
      // A function pointer's parameters are remembered for back-reference like the function's own,
      // before the pointer itself.
      {"?h@@YAXP6AXPAUA@@@Z0@Z", "void __cdecl h(void (__cdecl*)(struct A*), struct A*)"},
      {"?h@@YAXP6AXPAUA@@@Z1@Z", "void __cdecl h(void (__cdecl*)(struct A*), void (__cdecl*)(struct A*))"},
      {"?Use@@YAXV?$Box@H$0A@@@@Z", "void __cdecl Use(class Box<H$0A@>)"},
      // A function template's own name is not referred back to: "0" is VECTOR3, the first
      // name after it. Its arguments' names stay inside it.
      {"??$tf@PAUVECTOR3@@@@YAPAUVECTOR3@@PAU0@PAPAU0@@Z",
       "struct VECTOR3* __cdecl tf<PAUVECTOR3@@>(struct VECTOR3*, struct VECTOR3**)"},
      // A template type is referred back to as a whole.
      {"?a4@@YAXU?$Box@H@@PAU1@AAU?$Box@UVECTOR3@@@@@Z",
       "void __cdecl a4(struct Box<H>, struct Box<H>*, struct Box<UVECTOR3@@>&)"},
      {"?f@inner@ns@@YAXPAUS@12@AAU312@PBU312@@Z",
       "void __cdecl ns::inner::f(struct ns::inner::S*, struct ns::inner::S&, const struct ns::inner::S*)"},
      {"??4VESSEL@@QAEAAV0@ABV0@@Z", "public: class VESSEL& __thiscall VESSEL::operator=(const class VESSEL&)"},
      {"??_7VESSEL2@@6B@", "VESSEL2::operator?_7 (data)"},
      {"?Null@@YAX$$T@Z", "void __cdecl Null(std::nullptr_t)"},
      {"?Small@@YAXW0Tiny@@@Z", "void __cdecl Small(enum Tiny)"},
      {"?Never@@YAXXZ", "void __cdecl Never()"},
      {"?Never@@YAXX_E", "void __cdecl Never() noexcept"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Declaration(c.name), c.declaration) << c.name;
  }
}

TEST(DecoratedName, ThePartsOfAMember) {
  binding::DecodedName name;
  ASSERT_EQ(binding::Decode(binding::ViewOf("?clbkLoadPanel@VESSEL2@@MBE_NH@Z"), name), binding::DecodeStatus::Decoded);
  EXPECT_EQ(name.symbol, binding::SymbolKind::Function);
  EXPECT_TRUE(name.isMember);
  EXPECT_TRUE(name.isVirtual);
  EXPECT_FALSE(name.isStatic);
  EXPECT_EQ(name.access, binding::Access::Protected);
  EXPECT_TRUE(name.objectConst);
  EXPECT_EQ(name.convention, binding::CallingConvention::Thiscall);
  ASSERT_TRUE(name.hasResult);
  EXPECT_EQ(name.nodes[name.result].kind, binding::TypeKind::Bool);
  ASSERT_EQ(name.parameterCount, 1);
  EXPECT_EQ(name.nodes[name.parameters[0]].kind, binding::TypeKind::Int);
  EXPECT_TRUE(binding::QualifiedNameIs(name, binding::ViewOf("VESSEL2::clbkLoadPanel")));
  EXPECT_FALSE(binding::QualifiedNameIs(name, binding::ViewOf("VESSEL::clbkLoadPanel")));
  EXPECT_FALSE(binding::QualifiedNameIs(name, binding::ViewOf("VESSEL2::clbkLoadPane")));
  EXPECT_FALSE(binding::QualifiedNameIs(name, binding::ViewOf("VESSEL2::clbkLoadPanelX")));
}

TEST(DecoratedName, DataIsNotAFunction) {
  binding::DecodedName name;
  for (const char* data : {"?count@@3HA", "??_7VESSEL2@@6B@", "?table@VESSEL@@2PAHA"}) {
    ASSERT_EQ(binding::Decode(binding::ViewOf(data), name), binding::DecodeStatus::Decoded) << data;
    EXPECT_EQ(name.symbol, binding::SymbolKind::Data) << data;
  }
}

TEST(DecoratedName, ArgumentBytesAndResultClassesOn32BitX86) {
  struct Case {
    const char* name;
    bool known;
    unsigned bytes;
    binding::ResultClass result;
  };
  using binding::ResultClass;
  const Case cases[] = {
      {"?clbkPreStep@VESSEL2@@UAEXNNN@Z", true, 24, ResultClass::None},
      {"?clbkPlaybackEvent@VESSEL2@@UAE_NNNPBD0@Z", true, 24, ResultClass::IntegerRegister},
      {"?clbkFocusChanged@VESSEL2@@UAEX_NPAX1@Z", true, 12, ResultClass::None},
      {"?clbkPostCreation@VESSEL2@@UAEXXZ", true, 0, ResultClass::None},
      {"?Wide@@YA_J_K@Z", true, 8, ResultClass::IntegerRegister},
      {"?Mass@@YANXZ", true, 0, ResultClass::FloatingPoint},
      {"?Get@@YA?AUVECTOR3@@XZ", true, 0, ResultClass::Memory},
      {"?ByValue@@YAXUVECTOR3@@@Z", false, 0, ResultClass::None},
      {"?Log@@YAXPBDZZ", false, 0, ResultClass::None},
      {"??0VESSEL2@@QAE@PAXH@Z", true, 8, ResultClass::None},
      // An enum is written "W4" whatever its width: its bytes are unknown, never a guessed 4.
      {"?take64@@YGXW4E64@@@Z", false, 0, ResultClass::None},
      {"?Mode@@YAW4Mode@@XZ", true, 0, ResultClass::IntegerRegister},
      {"?Every@@YAXP6AXPAX@Z@Z", true, 4, ResultClass::None},
      {"?Table@@YAXPAY02H@Z", true, 4, ResultClass::None},
  };
  for (const Case& c : cases) {
    binding::DecodedName name;
    ASSERT_EQ(binding::Decode(binding::ViewOf(c.name), name), binding::DecodeStatus::Decoded) << c.name;
    unsigned bytes = 99;
    EXPECT_EQ(binding::ArgumentBytes(name, bytes), c.known) << c.name;
    if (c.known) {
      EXPECT_EQ(bytes, c.bytes) << c.name;
    }
    EXPECT_EQ(binding::ResultClassOf(name), c.result) << c.name;
  }
}

// A node past the name's own is the caller's error, stopped where assertions are on: the nodes
// beyond the count are another name's leftovers, or past the array.
TEST(DecoratedNameDeathTest, TheResultClassOfANodeNotTheNamesIsACallersError) {
#if defined(NDEBUG)
  GTEST_SKIP() << "assertions are off in this build";
#else
  binding::DecodedName name;
  ASSERT_EQ(binding::Decode(binding::ViewOf("?SetSize@VESSEL@@QBEXN@Z"), name), binding::DecodeStatus::Decoded);
  EXPECT_EQ(binding::ResultClassOfType(name, name.result), binding::ResultClass::None);
  EXPECT_DEATH(binding::ResultClassOfType(name, name.nodeCount), "index < name.nodeCount");
#endif
}

TEST(DecoratedName, MalformedNamesAreRefusedWithAReason) {
  using binding::DecodeStatus;
  struct Case {
    std::string name;
    DecodeStatus status;
  };
  const Case cases[] = {
      {"", DecodeStatus::NotDecorated},
      {"InitModule", DecodeStatus::NotDecorated},
      {"_ZNK6VESSEL7SetSizeEd", DecodeStatus::NotDecorated},
      {"?", DecodeStatus::Malformed},
      {"?SetSize", DecodeStatus::Malformed},
      {"?SetSize@VESSEL@@QBEXN@ZZ", DecodeStatus::Malformed},  // more after the end
      {"?SetSize@VESSEL@@QBEX@", DecodeStatus::Malformed},
      {"?Set Size@VESSEL@@QBEXN@Z", DecodeStatus::Malformed},
      {"?f@@YAX0@Z", DecodeStatus::Malformed},             // a back-reference to no type
      {"?f@1@YAXXZ", DecodeStatus::Malformed},             // a back-reference to no name
      {"?f@@YAXW9E@@@Z", DecodeStatus::Malformed},         // no enum width 9
      {"?f@@YAXPZH@Z", DecodeStatus::Malformed},           // no qualifier Z
      {"?f@@YAXY01H@Z", DecodeStatus::Malformed},          // an array only behind a pointer
      {"?f@@Y?XXZ", DecodeStatus::Malformed},              // no calling convention '?'
      {"?f@?A0x1234@@YAXXZ", DecodeStatus::Unsupported},   // anonymous namespace
      {"?f@A@@WAEXXZ", DecodeStatus::Unsupported},         // a thunk
      {"??_R0?AUVECTOR3@@@8", DecodeStatus::Unsupported},  // type information
      {"?f@@YAXP8A@@AEXXZ@Z", DecodeStatus::Unsupported},  // a pointer to a member function
      // Valid names of forms the decoder does not take apart, as clang-cl writes them: never
      // called malformed.
      {"?f@@YAXPQA@@H@Z", DecodeStatus::Unsupported},            // a pointer to a data member
      {"?x@?1??f@@YAHXZ@4HA", DecodeStatus::Unsupported},        // a function's local static
      {"??_B?1??f@@YAHXZ@51", DecodeStatus::Unsupported},        // its guard
      {"?g@?A0x3d9b9a4c@ns@@YAXXZ", DecodeStatus::Unsupported},  // an anonymous namespace inside
      {"?h@@YAXPAU<unnamed-type-s>@?A0x1@@@Z", DecodeStatus::Unsupported},
      {"??@8c3b6e1f9d2a4b5c6d7e8f9012345678@", DecodeStatus::Unsupported},  // hashed: too long to write
      {"?f@@YAX" + std::string(200, 'H') + "@Z", DecodeStatus::TooComplex},
      {"?f@@YAX" + std::string(20, 'P') + "AH@Z", DecodeStatus::Malformed},  // a pointer needs its qualifier
      {"?f@@YAX" +
           [] {
             std::string deep;
             for (int i = 0; i < 40; ++i) {
               deep += "PA";
             }
             return deep;
           }() +
           "H@Z",
       DecodeStatus::TooComplex},
      {"?f@@YAX" + std::string(5000, 'H') + "@Z", DecodeStatus::TooComplex},
  };
  for (const Case& c : cases) {
    binding::DecodedName name;
    EXPECT_EQ(binding::Decode(View(c.name), name), c.status) << c.name.substr(0, 60);
  }
}

TEST(DecoratedName, EveryCutOfAFunctionNameIsRefused) {
  // Each cut ends the name inside some part: nothing reads past it, and nothing decodes.
  for (const std::string full :
       {"?SetTouchdownPoints@VESSEL@@QBEXABUVECTOR3@@00@Z", "?oapiOpenFile@@YAPAXPBDW4FileAccessMode@@W4PathRoot@@@Z",
        "?Use@@YAXV?$Box@H$0A@@@@Z", "?Call@@YAXP6AHH@Z@Z", "??0VESSEL2@@QAE@PAXH@Z"}) {
    for (std::size_t length = 0; length < std::string(full).size(); ++length) {
      // A copy of exactly length bytes, so that a read past it is a read past an allocation.
      const std::string cut = std::string(full).substr(0, length);
      binding::DecodedName name;
      EXPECT_NE(binding::Decode(View(cut), name), binding::DecodeStatus::Decoded) << cut;
    }
  }
}

}  // namespace
