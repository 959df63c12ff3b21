// What the runtime module registers, seen the way other modules see it: by
// name, after the real start-up (the bootstrap and the load of "ovrin").
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/memory.h"
#include "sys/BufferedFile.h"
#include "sys/File.h"
#include "sys/String.h"
#include "sys/TempFile.h"
#include "sys/Thread.h"
#include "sys/Time.h"
#include "sys/units.h"
#include "sys/unicode.h"

using namespace ovrin;
using namespace ovrin::com;

namespace {

// One runtime for the whole suite: the lookups change nothing.
class RegistrationTest : public ::testing::Test {
 protected:
  // Static because SetUpTestSuite is static and runs once, before the first test of the suite.
  // Every test then reads the same application, so a test that changed its registrations would
  // change the results of those after it.
  static Application* app;
  // Set once together with app. Teardown drops a reference on app alone and merely clears this
  // pointer.
  static Module* runtime;

  static void SetUpTestSuite() {
    app = __ovrin_COM_Initialize(true, 0, nullptr);
    // The result is not checked here. A null load is caught by SetUp, which every test of the
    // suite passes through.
    runtime = oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
  }
  static void TearDownTestSuite() {
    oInstance_DecRef(app);
    // Both pointers go back to null, so a later SetUp without a fresh start-up would fail its
    // assertion instead of working with a released application.
    app = nullptr;
    runtime = nullptr;
  }

  // A fatal failure in SetUp makes the test framework skip the test body, so the bodies can pass
  // runtime to the lookups without testing it again.
  void SetUp() override { ASSERT_NE(runtime, nullptr); }

  // Public registrations are found from the program; private ones only from
  // the runtime module itself.
  static Class* Find(const char* name) {
    // The program's view is tried first, so a name visible from both places gives the result seen
    // from app. The runtime is asked only when that fails.
    if (Class* found = oSystem_FindClass(app, name)) return found;
    // Null when neither place knows the name, so a caller that reads the class's fields has to
    // check the result first.
    return oSystem_FindClass(runtime, name);
  }
};

Application* RegistrationTest::app;
Module* RegistrationTest::runtime;

// One row is used for two lookups, first by name and then by fullName. Where a row gives the same
// qualified text for both, as for BinaryTree, the second lookup repeats the first.
struct ClassCase {
  const char* name;
  const char* fullName;
  ClassType type;
};

// "List", for example, must give a class whose fullName is "ovrin::sys::List", and looking up that
// longer text must lead to the very same Class object.
TEST_F(RegistrationTest, ClassesAreFoundByShortAndQualifiedName) {
  const ClassCase cases[] = {
      {"List", "ovrin::sys::List", structClass},
      {"ovrin::sys::BinaryTree", "ovrin::sys::BinaryTree", structClass},
      {"StringBinaryTree", "ovrin::sys::StringBinaryTree", structClass},
      {"BTNode", "ovrin::sys::BTNode", noHeadClass},
      {"TreePrintStyle", "ovrin::sys::TreePrintStyle", enumClass},
      {"Thread", "ovrin::sys::Thread", normalClass},
      {"Mutex", "ovrin::sys::Mutex", noHeadClass},
      {"Semaphore", "ovrin::sys::Semaphore", noHeadClass},
      {"File", "ovrin::sys::File", normalClass},
      {"TempFile", "ovrin::sys::TempFile", normalClass},
      {"BufferedFile", "ovrin::sys::BufferedFile", normalClass},
      {"FileSystem", "ovrin::sys::FileSystem", normalClass},
      {"FileListing", "ovrin::sys::FileListing", structClass},
      {"FileAttribs", "ovrin::sys::FileAttribs", bitClass},
      {"FileSize", "ovrin::sys::FileSize", unitClass},
      {"IOChannel", "ovrin::com::IOChannel", normalClass},
      {"SerialBuffer", "ovrin::com::SerialBuffer", normalClass},
      {"Box", "ovrin::sys::Box", structClass},
      {"Degrees", "ovrin::sys::Degrees", unitClass},
      {"NauticalMiles", "ovrin::sys::NauticalMiles", unitClass},
      {"DateTime", "ovrin::sys::DateTime", structClass},
      {"Date", "ovrin::sys::Date", structClass},
      {"Month", "ovrin::sys::Month", enumClass},
      {"SecSince1970", "ovrin::sys::SecSince1970", unitClass},
      {"ErrorCode", "ovrin::sys::ErrorCode", bitClass},
      {"SysErrorCode", "ovrin::sys::SysErrorCode", enumClass},
      {"BlockPool", "ovrin::com::BlockPool", noHeadClass},
      {"unichar", "ovrin::com::unichar", unitClass},
  };
  for (const ClassCase& expected : cases) {
    Class* cls = Find(expected.name);
    // A fatal check, since the next lines read through cls. It ends the whole test, so the rows
    // after a missing class go unchecked, while a failed EXPECT lets the loop go on.
    ASSERT_NE(cls, nullptr) << expected.name;
    EXPECT_STREQ(cls->fullName, expected.fullName);
    EXPECT_EQ(cls->type, expected.type) << expected.name;
    // Finding the name is not enough: a class can be present as a placeholder because another
    // registration referred to it before its own took place.
    EXPECT_FALSE(cls->internalDecl) << expected.name << " is still a placeholder";
    // Pointers are compared, not names, so two separate entries with equal texts would fail.
    EXPECT_EQ(Find(expected.fullName), cls);
  }
}

// The declaration is compared as exact text, including the spaces around the asterisks and the
// difference between "()" and "(void)".
struct MethodCase {
  const char* className;
  const char* method;
  const char* declaration;
  int vid;  // -1 for a method without a slot
};

// The slot numbers depend on each other. ReadData of IOChannel has 11 and Seek of File has 12, so
// a virtual method added to or removed from a base moves the numbers expected in its derived
// classes.
TEST_F(RegistrationTest, MethodsCarryTheirDeclarationsAndSlots) {
  const MethodCase cases[] = {
      {"Thread", "Main", "unsigned int Main(void)", 10},
      {"Thread", "Create", "void Create()", -1},
      {"Semaphore", "TryWait", "void TryWait(void)", -1},
      {"Mutex", "Release", "void Release(void)", -1},
      {"IOChannel", "ReadData", "unsigned int ReadData(byte * data, unsigned int numBytes)", 11},
      {"IOChannel", "Serialize", "dllexport void Serialize(typed_object data)", -1},
      {"SerialBuffer", "Free", "dllexport void Free()", -1},
      // File registers before its base; its slots still follow IOChannel's.
      {"File", "Seek", "bool Seek(int pos, ovrin::sys::FileSeekMode mode)", 12},
      {"File", "CloseOutput", "void CloseOutput(void)", 23},
      {"File", "Printf", "int Printf(char * format, ...)", -1},
      // An override is found with its base's declaration.
      {"BufferedFile", "Read", "int Read(void * buffer, unsigned int size, unsigned int count)",
       14},
      {"TempFile", "GetSize", "unsigned int GetSize(void)", 21},
      {"FileSystem", "QuerySize", "bool ::QuerySize(char * fileName, ovrin::sys::FileSize * size)",
       19},
      {"FileListing", "Find", "bool Find()", -1},
      {"BinaryTree", "Print", "char * Print(char * output, ovrin::sys::TreePrintStyle tps)", -1},
      {"BTNode", "FindString", "ovrin::sys::BTNode FindString(char * key)", -1},
      {"Box", "ClipOffset", "void ClipOffset(ovrin::sys::Box against, int x, int y)", -1},
      {"DateTime", "GetLocalTime", "bool GetLocalTime()", -1},
      {"BlockPool", "Expand", "bool Expand(unsigned int numBlocks)", -1},
      {"BlockPool", "Remove", "void Remove(ovrin::com::MemBlock block)", -1},
  };
  for (const MethodCase& expected : cases) {
    // The runtime is named as the module that asks, so methods private to it can be found as well.
    Method* method = oClass_FindMethod(Find(expected.className), expected.method, runtime);
    ASSERT_NE(method, nullptr) << expected.className << "::" << expected.method;
    EXPECT_STREQ(method->dataTypeString, expected.declaration);
    // Any negative vid means that only the method's kind is checked and its slot is left alone.
    // Zero would count as a real slot.
    if (expected.vid < 0) {
      EXPECT_EQ(method->type, normalMethod) << expected.method;
    } else {
      EXPECT_EQ(method->type, virtualMethod) << expected.method;
      EXPECT_EQ(method->vid, expected.vid) << expected.className << "::" << expected.method;
    }
  }
}

// The type is the registered text and must match letter for letter. Here fileSize is "uint", while
// the property bufferSize of the same class is spelled "unsigned int".
struct MemberCase {
  const char* className;
  const char* member;
  const char* type;
  int offset;  // where the compiler put the field inside its record
};

// Generic code (comparison, text forms, serialisation) reaches a member at its
// class's offset plus the member's own, so both must add up to the C++ place.
TEST_F(RegistrationTest, DataMembersLieWhereTheCompilerPutThem) {
  using namespace ovrin::sys;
  // FieldOffset works from the member pointer itself, so the expected offsets follow the headers
  // when fields move. Only the names and type texts have to be kept up by hand.
  const MemberCase cases[] = {
      {"Thread", "started", "bool", FieldOffset<&Thread::started>()},
      {"File", "output", "void *", FieldOffset<&File::output>()},
      // BufferedFile registers before File, under a placeholder base.
      {"BufferedFile", "mode", "ovrin::sys::FileOpenMode", FieldOffset<&BufferedFile::mode>()},
      {"BufferedFile", "fileSize", "uint", FieldOffset<&BufferedFile::fileSize>()},
      {"TempFile", "allocated", "uint", FieldOffset<&TempFile::allocated>()},
      {"SerialBuffer", "pos", "uint", FieldOffset<&SerialBuffer::pos>()},
      {"Box", "bottom", "int", FieldOffset<&Box::bottom>()},
      {"PolarPoint", "distance", "ovrin::sys::NauticalMiles", FieldOffset<&PolarPoint::distance>()},
      {"DateTime", "dayInTheYear", "int", FieldOffset<&DateTime::dayInTheYear>()},
      {"FileListing", "desc", "ovrin::sys::FileDesc", FieldOffset<&FileListing::desc>()},
      {"Application", "systemNameSpace", "ovrin::com::NameSpace",
       FieldOffset<&Application::systemNameSpace>()},
      {"BlockPool", "usedSpace", "uint", FieldOffset<&BlockPool::usedSpace>()},
  };
  for (const MemberCase& expected : cases) {
    Class* cls = Find(expected.className);
    ASSERT_NE(cls, nullptr) << expected.className;
    // Receives the member's offset within its own class's part, which is not yet its place in the
    // whole object.
    uint offset = 0;
    DataMember* member =
        oClass_FindDataMemberAndOffset(cls, expected.member, &offset, runtime, nullptr, nullptr);
    ASSERT_NE(member, nullptr) << expected.className << "::" << expected.member;
    EXPECT_STREQ(member->dataTypeString, expected.type);
    // A structClass counts from zero and its cls->offset is not used. All other kinds add it,
    // including noHeadClass ones such as BlockPool. If a class's part began at 24 and the member
    // lay 8 into it, the sum would have to be 32.
    int base = cls->type == structClass ? 0 : cls->offset;
    // The cast keeps the sum signed. Adding an int to a uint would give an unsigned value to
    // compare with the signed expectation.
    EXPECT_EQ(base + int(offset), expected.offset) << expected.className << "::" << expected.member;
  }
  // The member offsets could all be right while the recorded size was still wrong, so it is
  // compared separately, on a class that registers before its base.
  EXPECT_EQ(Find("BufferedFile")->size, int(sizeof(BufferedFile)));
}

// A getter is expected of every row, so only the setter needs a flag.
struct PropertyCase {
  const char* className;
  const char* property;
  const char* type;
  bool hasSetter;
};

TEST_F(RegistrationTest, PropertiesCarryTheirTypesAndAccessors) {
  const PropertyCase cases[] = {
      {"Thread", "created", "bool", false},
      {"Semaphore", "maxCount", "int", true},
      {"File", "input", "void *", true},
      {"BufferedFile", "bufferSize", "unsigned int", true},
      {"TempFile", "openMode", "ovrin::sys::FileOpenMode", true},
      {"SerialBuffer", "size", "unsigned int", false},
      {"FileListing", "stats", "ovrin::sys::FileStats", false},
      {"BinaryTree", "first", "ovrin::sys::BTNode", false},
      {"BTNode", "balanceFactor", "int", false},
      {"Box", "width", "int", true},
      {"Date", "dayOfTheWeek", "ovrin::sys::DayOfTheWeek", false},
      {"SecSince1970", "local", "ovrin::sys::SecSince1970", true},
  };
  for (const PropertyCase& expected : cases) {
    Property* property = oClass_FindProperty(Find(expected.className), expected.property, runtime);
    ASSERT_NE(property, nullptr) << expected.className << "::" << expected.property;
    EXPECT_STREQ(property->dataTypeString, expected.type);
    EXPECT_NE(property->Get, nullptr) << expected.property;
    // Comparing the two truth values catches both directions: a setter that has gone missing and
    // one that appears on a read-only property such as created.
    EXPECT_EQ(property->Set != nullptr, expected.hasSetter) << expected.property;
  }
}

// The value an enumeration gives a name; false when it has no such value.
bool FindEnumValue(Class* enumeration, const char* name, int* value) {
  // This view of the class data fits enumerations only, so the caller must have established that
  // the type is enumClass.
  auto* data = static_cast<EnumClassData*>(enumeration->data);
  // The number is held in the link's data pointer itself, not in memory it points to, so the entry
  // for december carries 11 as its pointer value. It passes through intptr_t because a pointer can
  // be wider than an int. An empty list skips the loop.
  for (auto* link = static_cast<sys::NamedLink*>(data->values.first); link; link = link->next) {
    // strcmp gives nonzero for different names, so this passes over mismatches. The first match
    // ends the search.
    if (strcmp(link->name, name)) continue;
    *value = static_cast<int>(reinterpret_cast<intptr_t>(link->data));
    return true;
  }
  // The output is left untouched here, so the caller still sees what it put there.
  return false;
}

struct EnumCase {
  const char* enumeration;
  const char* name;
  int value;
};

// The numbers matter as well as the names, and they need not follow a simple count: systemClass is
// 1000. The row for bool shows that it too is registered as an enumeration.
TEST_F(RegistrationTest, EnumerationsHoldTheirValues) {
  const EnumCase cases[] = {
      {"TreePrintStyle", "inOrder", 0},
      {"TreePrintStyle", "postOrder", 1},
      {"TreePrintStyle", "preOrder", 2},
      {"TreePrintStyle", "depthOrder", 3},
      {"FileSeekMode", "end", 2},
      {"FileOpenMode", "appendRead", 6},
      {"DayOfTheWeek", "saturday", 6},
      {"Month", "december", 11},
      {"LoggingMode", "buffer", 6},
      {"ErrorLevel", "minor", 3},
      {"SysErrorCode", "writeFailed", 6},
      {"AccessMode", "baseSystemAccess", 4},
      {"ClassType", "systemClass", 1000},
      {"bool", "true", 1},
  };
  for (const EnumCase& expected : cases) {
    Class* enumeration = Find(expected.enumeration);
    ASSERT_NE(enumeration, nullptr) << expected.enumeration;
    // Fatal, because FindEnumValue would otherwise read another kind of class data as an
    // enumeration's.
    ASSERT_EQ(enumeration->type, enumClass) << expected.enumeration;
    // No row expects -1, so a name that is not found fails both checks below and shows up as -1 in
    // the message.
    int value = -1;
    EXPECT_TRUE(FindEnumValue(enumeration, expected.name, &value))
        << expected.enumeration << "::" << expected.name;
    EXPECT_EQ(value, expected.value) << expected.enumeration << "::" << expected.name;
  }
  EXPECT_EQ(GetEnumSize(Find("TreePrintStyle")), 4);
}

// The value is the text of the definition, not a computed number.
struct DefineCase {
  const char* name;
  const char* value;
};

// Texts are compared unevaluated: LEAD_OFFSET must read "0xD800 - (0x10000 >> 10)", and its result
// 0xD7C0 would not match. Likewise "0xff" may not become 255.
TEST_F(RegistrationTest, DefinesCarryTheirTexts) {
  const DefineCase cases[] = {
      {"ovrin::sys::MAXBYTE", "0xff"},
      {"MAXINT", "((int)0x7fffffff)"},
      {"ovrin::sys::MININT64", "((long long)0x8000000000000000)"},
      {"ovrin::sys::MAXQWORD", "0xffffffffffffffff"},
      {"ovrin::sys::MINFLOAT", "((float)1.17549435082228750e-38)"},
      {"MAXDOUBLE", "((double)1.7976931348623158e+308)"},
      {"Pi", "ovrin::sys::Radians { 3.1415926535897932384626433832795028841971 }"},
      {"ovrin::sys::MAX_LOCATION", "797"},
      {"ovrin::sys::EPOCH_WEEKDAY", "thursday"},
      {"ovrin::sys::AllErrors", "ovrin::sys::ErrorLevel::Minor"},
      {"ovrin::LEAD_OFFSET", "0xD800 - (0x10000 >> 10)"},
      {"ovrin::com::null", "((void *)0)"},
  };
  for (const DefineCase& expected : cases) {
    // Asked from the program alone, with no second try from the runtime as in Find, so a define
    // that turned private would fail here.
    DefinedExpression* define = oSystem_FindDefine(app, expected.name);
    ASSERT_NE(define, nullptr) << expected.name;
    EXPECT_STREQ(define->value, expected.value);
  }
}

// The address is kept as a plain void pointer so that functions of different signatures fit in one
// table.
struct FunctionCase {
  const char* name;
  const char* declaration;
  void* function;
};

TEST_F(RegistrationTest, FunctionsCarryTheirDeclarationsAndAddresses) {
  using namespace ovrin::sys;
  const FunctionCase cases[] = {
      {"strcatf", "void ovrin::sys::strcatf(char * string, char * format, ...)",
       FunctionAddress(strcatf)},
      {"GetCurrentThreadID", "int ovrin::sys::GetCurrentThreadID(void)",
       FunctionAddress(GetCurrentThreadID)},
      {"MoveBytes", "void ovrin::sys::MoveBytes(void * dest, void * source, uint count)",
       FunctionAddress(MoveBytes)},
      {"CopyBytes", "void ovrin::sys::CopyBytes(void * dest, void * source, uint count)",
       FunctionAddress(CopyBytes)},
      {"CopyBytesBy2", "void ovrin::sys::CopyBytesBy2(void * dest, void * source, uint count)",
       FunctionAddress(CopyBytesBy2)},
      {"CopyBytesBy4", "void ovrin::sys::CopyBytesBy4(void * dest, void * source, uint count)",
       FunctionAddress(CopyBytesBy4)},
      {"FillBytes", "void ovrin::sys::FillBytes(void * area, byte value, uint count)",
       FunctionAddress(FillBytes)},
      {"FillBytesBy2", "void ovrin::sys::FillBytesBy2(void * area, uint16 value, uint count)",
       FunctionAddress(FillBytesBy2)},
      {"FillBytesBy4", "void ovrin::sys::FillBytesBy4(void * area, uint value, uint count)",
       FunctionAddress(FillBytesBy4)},
      {"ovrin::sys::FileOpenBuffered",
       "ovrin::sys::BufferedFile ovrin::sys::FileOpenBuffered(char * fileName, "
       "ovrin::sys::FileOpenMode mode)",
       FunctionAddress(FileOpenBuffered)},
      {"FileGetSize", "bool ovrin::sys::FileGetSize(char * fileName, ovrin::sys::FileSize * size)",
       FunctionAddress(FileGetSize)},
      {"CopyString", "char * ovrin::sys::CopyString(char * string)", FunctionAddress(CopyString)},
      {"ovrin::sys::GetRandom", "int ovrin::sys::GetRandom(int lo, int hi)",
       FunctionAddress(GetRandom)},
      {"UTF8Validate", "bool ovrin::UTF8Validate(char * source)", FunctionAddress(UTF8Validate)},
      {"ovrin::com::oSystem_New", "dllexport void * ovrin::com::oSystem_New(uint size)",
       FunctionAddress(oSystem_New)},
  };
  for (const FunctionCase& expected : cases) {
    GlobalFunction* function = oSystem_FindFunction(app, expected.name);
    ASSERT_NE(function, nullptr) << expected.name;
    EXPECT_STREQ(function->dataTypeString, expected.declaration);
    // A correct declaration with a wrong address would make callers run another function under
    // this signature, so the two are checked together.
    EXPECT_EQ(function->function, expected.function) << expected.name;
    // Although the lookup starts from app, the entry must name the runtime module as its owner.
    EXPECT_EQ(function->module, runtime) << expected.name;
  }
  // Calls the function through its registered address, as another module would. The void pointer
  // carries no signature, so the cast has to agree with the declaration "int ...(void)". The
  // lookup needs no null check, because the loop has already asserted this name.
  auto threadID =
      reinterpret_cast<int (*)()>(oSystem_FindFunction(app, "GetCurrentThreadID")->function);
  // The Windows call, which differs only in the case of its last letter, returns an unsigned
  // value, hence the cast.
  EXPECT_EQ(threadID(), int(GetCurrentThreadId()));
}

// The slots the runtime's own code calls are resolved once every file has
// registered, and forgotten with the runtime module.
TEST(RegistrationImports, ThreadMainIsImportedAndForgotten) {
  // This test starts its own application instead of using the fixture, because it has to observe
  // the state after the release. The imports it checks are globals outside any application object.
  Application* app = __ovrin_COM_Initialize(true, 0, nullptr);
  ASSERT_NE(oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin),
            nullptr);
  // The same slot as in the row for Thread's Main above, this time read from the imported copy.
  EXPECT_EQ(sys::thread_Main.vid, 10);
  EXPECT_EQ(sys::class_Thread, oSystem_FindClass(app, "ovrin::sys::Thread"));
  // From here on app must not be used, so the checks that follow read only the globals.
  oInstance_DecRef(app);
  // Zero and null are the forgotten state. A value left behind would refer to a class of the
  // runtime that has just been released.
  EXPECT_EQ(sys::thread_Main.vid, 0);
  EXPECT_EQ(sys::class_Thread, nullptr);
}

}  // namespace
