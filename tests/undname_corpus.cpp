// Declarations of many kinds, compiled by clang-cl in Microsoft's ABI by a test
// (undname_differential_test.cpp), never linked: the decorated names the compiler makes of them
// are read by the decoder and by llvm-undname, which must agree on everything the binding uses.
// Every function is defined, so that its name is in the object.

struct VECTOR3 {
  double x, y, z;
};
struct MATRIX3;
class MeshData;
union Bits {
  int i;
  float f;
};
enum FileAccessMode { FILE_IN, FILE_OUT };
enum class E64 : long long { big = 1LL << 40 };
enum class Tiny : unsigned char { one };
typedef unsigned long DWORD;
typedef unsigned short WORD;
typedef struct VesselObject* OBJHANDLE;

// Every basic type, as a parameter and a result.
void basics(bool, char, signed char, unsigned char, short, unsigned short, int, unsigned, long, unsigned long) {}
void wide(long long, unsigned long long, wchar_t, char16_t, char32_t) {}
void floating(float, double, long double) {}
bool returnsBool() { return false; }
char returnsChar() { return 0; }
unsigned short returnsWord() { return 0; }
long long returnsInt64() { return 0; }
double returnsDouble() { return 0; }
float returnsFloat() { return 0; }
decltype(nullptr) returnsNull() { return nullptr; }
DWORD returnsDword() { return 0; }

// Pointers, references and qualifiers at every level.
void pointers(int*, const int*, volatile int*, const volatile int*, int* const, int** const*, const char* const*) {}
void references(int&, const int&, VECTOR3&, const VECTOR3&, VECTOR3&&, char*&, const char*&) {}
void handles(void*, const void*, OBJHANDLE, MeshData*, MATRIX3*, Bits*, Bits&) {}
const char* returnsText() { return nullptr; }
VECTOR3* returnsPointer() { return nullptr; }
const VECTOR3& returnsReference() {
  static VECTOR3 v{};
  return v;
}
void* volatile* returnsVolatile() { return nullptr; }

// Structures, unions and enums by value.
void byValue(VECTOR3, Bits) {}
VECTOR3 returnsVector() { return VECTOR3{}; }
void enums(FileAccessMode, E64, Tiny) {}
E64 returnsEnum() { return E64::big; }
void enumPointers(FileAccessMode*, const E64&) {}

// Back-references: repeated types and names, many of them.
void repeated(VECTOR3*, VECTOR3*, const VECTOR3&, const VECTOR3&, VECTOR3*, const VECTOR3&) {}
void manyTypes(int*, char*, short*, long*, float*, double*, bool*, unsigned*, VECTOR3*, Bits*, MeshData*, int*, Bits*,
               MeshData*) {}

// Pointers to functions and arrays, and references to them.
void callbacks(void (*)(int), int(__stdcall*)(const char*), void (*)(VECTOR3*, VECTOR3*), bool (*)(...)) {}
void callbackOfStructs(VECTOR3*, void (*)(VECTOR3), MeshData*, void (*)(MeshData*, VECTOR3)) {}
void nestedCallbacks(void (*)(int (*)(int), void (*)()), void (**)(int), void (*const)(double)) {}
void functionReference(void (&)(int)) {}
void arrays(int (*)[3], int (&)[4][5], const double (*)[2]) {}
void callbackArrays(void (*(*)[2])(int)) {}

// Calling conventions and variable arguments.
void __cdecl plainCdecl(int) {}
void __stdcall plainStdcall(int, double) {}
void __fastcall plainFastcall(int, int) {}
void __vectorcall plainVectorcall(int) {}
void variadic(const char*, ...) {}
void onlyVariadic(...) {}
void noexceptFunction() noexcept {}

namespace outer {
namespace inner {
struct Local {
  int value;
};
void within(Local*, const Local&, outer::inner::Local*) {}
int __stdcall withinStdcall(Local*) { return 0; }
}  // namespace inner
void beside(inner::Local*) {}
}  // namespace outer

// Members: access, const, volatile, static, virtual, constructors, destructors, operators.
class VESSEL {
 public:
  VESSEL(OBJHANDLE hVessel, int fmodel);
  virtual ~VESSEL();
  OBJHANDLE GetHandle() const;
  void SetSize(double size) const;
  void SetTouchdownPoints(const VECTOR3& a, const VECTOR3& b, const VECTOR3& c) const;
  bool Volatile(int) volatile;
  bool Both(int) const volatile;
  static DWORD Count();
  static void __stdcall StaticStdcall(int);
  void __stdcall MemberStdcall(VESSEL*, int);
  virtual void clbkPreStep(double simt, double simdt, double mjd);
  virtual int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate);
  VESSEL& operator=(const VESSEL&);
  bool operator==(const VESSEL&) const;
  int operator[](int) const;
  void operator()(double);
  VESSEL* Copy(VESSEL*);

 protected:
  void Hidden(WORD);
  virtual bool clbkLoadPanel(int id);

 private:
  int Secret() const;
  OBJHANDLE hVessel_;
  int flightModel_;
};

VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : hVessel_(hVessel), flightModel_(fmodel) {}
VESSEL::~VESSEL() = default;
OBJHANDLE VESSEL::GetHandle() const { return hVessel_; }
void VESSEL::SetSize(double) const {}
void VESSEL::SetTouchdownPoints(const VECTOR3&, const VECTOR3&, const VECTOR3&) const {}
bool VESSEL::Volatile(int) volatile { return false; }
bool VESSEL::Both(int) const volatile { return false; }
DWORD VESSEL::Count() { return 0; }
void __stdcall VESSEL::StaticStdcall(int) {}
void __stdcall VESSEL::MemberStdcall(VESSEL*, int) {}
void VESSEL::clbkPreStep(double, double, double) {}
int VESSEL::clbkConsumeBufferedKey(DWORD, bool, char*) { return 0; }
VESSEL& VESSEL::operator=(const VESSEL&) { return *this; }
bool VESSEL::operator==(const VESSEL&) const { return false; }
int VESSEL::operator[](int) const { return 0; }
void VESSEL::operator()(double) {}
VESSEL* VESSEL::Copy(VESSEL* other) { return other; }
void VESSEL::Hidden(WORD) {}
bool VESSEL::clbkLoadPanel(int) { return false; }
int VESSEL::Secret() const { return flightModel_; }

class VESSEL2 : public VESSEL {
 public:
  VESSEL2(OBJHANDLE hVessel, int fmodel = 1);
  ~VESSEL2() override;
  void clbkPreStep(double simt, double simdt, double mjd) override;
  virtual void clbkFocusChanged(bool getfocus, OBJHANDLE hNewVessel, OBJHANDLE hOldVessel);
  virtual bool clbkVCMouseEvent(int id, int event, VECTOR3& p);
};

VESSEL2::VESSEL2(OBJHANDLE hVessel, int fmodel) : VESSEL(hVessel, fmodel) {}
VESSEL2::~VESSEL2() = default;
void VESSEL2::clbkPreStep(double, double, double) {}
void VESSEL2::clbkFocusChanged(bool, OBJHANDLE, OBJHANDLE) {}
bool VESSEL2::clbkVCMouseEvent(int, int, VECTOR3&) { return false; }

struct Outer {
  struct Inner {
    void __stdcall step(Inner*, Outer*, Inner*);
  };
};
void __stdcall Outer::Inner::step(Inner*, Outer*, Inner*) {}

// Forms the decoder does not take apart: templates (read, their arguments kept as written),
// pointers to members, anonymous namespaces, a function's local statics.
template <typename T, int N>
struct Box {
  T items[N];
};
void boxed(Box<int, 3>*, const Box<VECTOR3, 1>&) {}
template <typename T>
T twice(T value) {
  return value;
}
template int twice<int>(int);
void memberPointers(int VESSEL::*, void (VESSEL::*)(double) const) {}
namespace {
struct Hidden {
  int value;
};
}  // namespace
void takesHidden(Hidden*) {}
int* localStatic() {
  static int count = 0;
  return &count;
}

// Data.
int counter = 0;
const VECTOR3* table[4] = {};
