// The runtime's start-up: the application object built by hand, its
// arguments from the process's command line, the root classes, the built-in
// types and the run-time library functions that every registration needs
// before any class can be instantiated. A helper file of com/instance.cpp.
#include <windows.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "com/dataTypes.h"
#include "com/instancePrivate.h"
#include "sys/String.h"
#include "sys/unicode.h"

namespace ovrin::com {

// ---- Start-up ----

namespace {

// Every registration of the start-up goes into the system name space.
Class* RegisterSystemClass(Application* app, ClassType type, const char* name,
                           const char* baseName, int size, int sizeClass,
                           bool (*constructor)(void*) = nullptr,
                           void (*destructor)(void*) = nullptr) {
  // The last two arguments are the same for the whole start-up, and a class registered without a
  // constructor or destructor passes null for it.
  return oSystem_RegisterClass(type, name, baseName, size, sizeClass, constructor, destructor, app,
                               baseSystemAccess, publicAccess);
}

// Registers the root with no base and both sizes 0, then sets the layout fields of the record by
// hand. The result is used without a null test, which relies on the name being new: the
// application was created moments before and nothing has registered this name yet.
void RegisterInstanceRoot(Application* app) {
  Class* root = RegisterSystemClass(app, normalClass, "ovrin::com::Instance", nullptr, 0, 0);
  // The registration itself runs as normalClass and the type is changed only afterwards. The
  // "class", "enum" and "struct" roots follow the same pattern.
  root->type = systemClass;
  root->fixed = true;
  // The header belongs to no class's own data: its members take the ids
  // -3 to -1, so the first member of a class derived from it takes 0.
  root->offset = 0;
  root->memberOffset = 0;
  // Must stay ahead of AddDataMembers, because the ids are handed out from here in table order:
  // _vTbl gets -3, _class -2 and _refCount -1, which leaves 0 as the next id.
  root->memberID = root->startMemberID = -3;
  AddDataMembers(root, {
      OVRIN_MEMBER(Instance, _vTbl, "int (**)()"),
      OVRIN_MEMBER(Instance, _class, "ovrin::com::Class"),
      OVRIN_MEMBER(Instance, _refCount, "int"),
  });
}

void RegisterEnumRoot(Application* app) {
  Class* root = RegisterSystemClass(app, normalClass, "enum", nullptr, 0, sizeof(EnumClassData));
  // A property of the class record, not of an instance. It has no setter, so its value comes from
  // GetEnumSize when it is read.
  ClassProperty* enumSize = oClass_AddClassProperty(root, "enumSize", "int", nullptr, GetEnumSize);
  enumSize->constant = true;
  root->type = systemClass;
  // Enum values are described as int, in line with bool below, which is an enumClass with "int" as
  // its base.
  ReplaceText(&root->dataTypeString, "int");
  RegisterSystemClass(app, normalClass, "struct", nullptr, 0, 0)->type = systemClass;
}

// The registered bool takes 4 bytes, not the single byte usual for a C++ bool, so data described
// with this type has to use a 32-bit field.
void RegisterBool(Application* app) {
  Class* boolean = RegisterSystemClass(app, enumClass, "bool", "int", sizeof(int32_t), 0);
  // The values are given explicitly because the order of the entries does not follow the numbers:
  // true comes first but is 1.
  oEnum_AddFixedValue(boolean, "true", 1);
  oEnum_AddFixedValue(boolean, "false", 0);
}

void RegisterModuleClass(Application* app) {
  // The size covers only what Module adds to the Instance header. RegisterApplicationClass
  // likewise passes only what Application adds to Module, so header, Module part and Application
  // part add up to sizeof(Application), the amount __ovrin_COM_Initialize allocates.
  ClassRegistration module{RegisterSystemClass(app, normalClass, "ovrin::com::Module", nullptr,
                                               sizeof(Module) - sizeof(Instance), 0,
                                               ModuleConstructor, ModuleDestructor)};
  // Both hooks are registered with a null function, so the entries exist by name and signature
  // while Module supplies no body for them.
  module.VirtualMethod("OnLoad", "bool()", nullptr, baseSystemAccess);
  module.VirtualMethod("OnUnload", "void()", nullptr, baseSystemAccess);
  // The signature is plain text that the C++ compiler can't compare with the function, so a change
  // to the parameters of oModule_Load has to be repeated here by hand.
  module.Method("Load", "Module(char * name, AccessMode importAccess)", oModule_Load,
                baseSystemAccess);
  module.Method("Unload", "void(Module module)", oModule_Unload, baseSystemAccess);
  // The member Unload in this table is a field holding a function pointer. It is separate from the
  // method Unload registered above, although the two share a name.
  AddDataMembers(module.cls, {
      OVRIN_MEMBER(Module, application, "ovrin::com::Application"),
      OVRIN_MEMBER(Module, classes, "ovrin::sys::List"),
      OVRIN_MEMBER(Module, defines, "ovrin::sys::List"),
      OVRIN_MEMBER(Module, functions, "ovrin::sys::List"),
      OVRIN_MEMBER(Module, modules, "ovrin::sys::List"),
      OVRIN_MEMBER(Module, prev, "ovrin::com::Module"),
      OVRIN_MEMBER(Module, next, "ovrin::com::Module"),
      OVRIN_MEMBER(Module, name, "char *"),
      OVRIN_MEMBER(Module, library, "void *"),
      OVRIN_MEMBER(Module, Unload, "bool (*)(ovrin::com::Module module)"),
      OVRIN_MEMBER(Module, importType, "ovrin::com::ImportType"),
      OVRIN_MEMBER(Module, privateNameSpace, "ovrin::com::NameSpace"),
      OVRIN_MEMBER(Module, publicNameSpace, "ovrin::com::NameSpace"),
  });
  // The application object counts: it is a module not built by oInstance_New.
  module.cls->count = 1;
  module.cls->fixed = true;
}

void RegisterApplicationClass(Application* app) {
  // The base is found by its name, so Module has to be registered first. No constructor is given;
  // the one application object gets its Module part from the direct ModuleConstructor call in
  // __ovrin_COM_Initialize.
  ClassRegistration application{RegisterSystemClass(
      app, normalClass, "ovrin::com::Application", "Module", sizeof(Application) - sizeof(Module),
      0, nullptr, ApplicationDestructor)};
  application.VirtualMethod("Main", "void()", nullptr, baseSystemAccess);
  AddDataMembers(application.cls, {
      OVRIN_MEMBER(Application, argc, "int"),
      OVRIN_MEMBER(Application, argv, "char **"),
      OVRIN_MEMBER(Application, exitCode, "int"),
      OVRIN_MEMBER(Application, isGUIApp, "bool"),
      OVRIN_MEMBER(Application, allModules, "ovrin::sys::List"),
      OVRIN_MEMBER(Application, parsedCommand, "char *"),
      OVRIN_MEMBER(Application, systemNameSpace, "ovrin::com::NameSpace"),
  });
  // The same hand-built object is counted here and in Module, once at each level of its class
  // chain.
  application.cls->count = 1;
  application.cls->fixed = true;
}

// The C library as the system name space offers it. Several of these names
// are overloaded in C++, so each address is taken at the C signature.
using Math1 = double (*)(double);
using Math2 = double (*)(double, double);
using CharTest = int (*)(int);

// Each row pairs a name and a prototype text with an address, and the text must match how the
// function is really called. On Windows long has 32 bits, so strtol can be described as returning
// int; isdigit can be described as bool because the registered bool is as wide as a C int.
const FunctionDecl libraryFunctions[] = {
    {"sin", "double sin(Angle number)", FunctionAddress<Math1>(sin)},
    {"sinh", "double sinh(Angle number)", FunctionAddress<Math1>(sinh)},
    {"cosh", "double cosh(Angle number)", FunctionAddress<Math1>(cosh)},
    {"tanh", "double tanh(Angle number)", FunctionAddress<Math1>(tanh)},
    {"sqrt", "double sqrt(double number)", FunctionAddress<Math1>(sqrt)},
    {"cos", "double cos(Angle number)", FunctionAddress<Math1>(cos)},
    {"tan", "double tan(Angle number)", FunctionAddress<Math1>(tan)},
    {"atan2", "Angle atan2(double y, double x)", FunctionAddress<Math2>(atan2)},
    {"asin", "Angle asin(double number)", FunctionAddress<Math1>(asin)},
    {"acos", "Angle acos(double number)", FunctionAddress<Math1>(acos)},
    {"atan", "Angle atan(double number)", FunctionAddress<Math1>(atan)},
    {"pow", "double pow(double number, double number2)", FunctionAddress<Math2>(pow)},
    {"fmod", "double fmod(double x, double y)", FunctionAddress<Math2>(fmod)},
    {"fabs", "double fabs(double number)", FunctionAddress<Math1>(fabs)},
    {"log", "double log(double number)", FunctionAddress<Math1>(log)},
    {"log10", "double log10(double number)", FunctionAddress<Math1>(log10)},
    {"ceil", "double ceil(double number)", FunctionAddress<Math1>(ceil)},
    {"floor", "double floor(double number)", FunctionAddress<Math1>(floor)},
    {"exp", "double exp(double number)", FunctionAddress<Math1>(exp)},
    {"qsort", "void qsort(void *, uint, uint, int (*)(void *, void *))", qsort},
    {"strtod", "double strtod(char*, char**)", strtod},
    {"strtol", "int strtol(char*, char**, int base)", strtol},
    {"system", "int system(const char*)", system},
    {"atoi", "int atoi(const char*)", atoi},
    {"atof", "double atof(const char*)", atof},
    {"tolower", "int tolower(int)", FunctionAddress<CharTest>(tolower)},
    {"toupper", "int toupper(int)", FunctionAddress<CharTest>(toupper)},
    {"isdigit", "bool isdigit(int)", FunctionAddress<CharTest>(isdigit)},
    {"memset", "void memset(void * area, byte value, uint count)", memset},
    {"getenv", "char * getenv(const char * name)", getenv},
    {"rename", "int rename(const char *oldpath, const char *newpath)", rename},
    {"strlen", "int strlen(const char *)", strlen},
    {"strcat", "char * strcat(char *, const char *)", strcat},
    {"strncat", "char * strncat(char *, const char *, int n)", strncat},
    {"strchr", "char * strchr(char *, int)", FunctionAddress<char* (*)(const char*, int)>(strchr)},
    {"strstr", "char * strstr(char *, const char *)",
     FunctionAddress<char* (*)(const char*, const char*)>(strstr)},
};

// Only the first two rows and the two case converters have to do with letter case; the rest are
// general string, memory, printing and character functions. What sets the table apart is that it
// is registered after the defines.
const FunctionDecl caseInsensitiveFunctions[] = {
    {"strcasecmp", "int strcasecmp(const char*, const char*)", strcasecmp},
    {"strncasecmp", "int strncasecmp(const char*, const char*, int n)", strncasecmp},
    {"strcmp", "int strcmp(const char*, const char*)", strcmp},
    {"strncmp", "int strncmp(const char*, const char*, int n)", strncmp},
    {"strlwr", "char * strlwr(char *)", strlwr},
    {"strupr", "char * strupr(char *)", strupr},
    {"strcpy", "char * strcpy(char *, const char *)", strcpy},
    {"strncpy", "char * strncpy(char *, const char *, int n)", strncpy},
    {"memcpy", "void * memcpy(void *, const void *, uint size)", memcpy},
    {"memmove", "void * memmove(void *, const void *, uint size)", memmove},
    {"sprintf", "int sprintf(char *, char *, ...)", sprintf},
    {"printf", "int printf(char *, ...)", printf},
    {"vsprintf", "int vsprintf(char *, const char *, __builtin_va_list)", vsprintf},
    {"puts", "int puts(char *)", puts},
    {"fputs", "int fputs(char *, void * stream)", fputs},
    {"isalnum", "int isalnum(int c)", FunctionAddress<CharTest>(isalnum)},
    {"isspace", "int isspace(int c)", FunctionAddress<CharTest>(isspace)},
    {"isalpha", "int isalpha(int c)", FunctionAddress<CharTest>(isalpha)},
    {"islower", "int islower(int c)", FunctionAddress<CharTest>(islower)},
    {"isupper", "int isupper(int c)", FunctionAddress<CharTest>(isupper)},
    {"isprint", "int isprint(int c)", FunctionAddress<CharTest>(isprint)},
    {"strtoul", "unsigned int strtoul(const char * nptr, char ** endptr, int base)", strtoul},
};

void RegisterLibraryFunctions(Application* app) {
  RegisterFunctions(app, libraryFunctions, baseSystemAccess);
  // The defines form a chain: fstrcmp stands for strcmpi, which the next line turns into
  // strcasecmp. Both sides are names given as text, so strcasecmp itself can be registered later,
  // with the second table.
  oSystem_RegisterDefine("fstrcmp", "strcmpi", app, baseSystemAccess);
  oSystem_RegisterDefine("strcmpi", "strcasecmp", app, baseSystemAccess);
  oSystem_RegisterDefine("strnicmp", "strncasecmp", app, baseSystemAccess);
  RegisterFunctions(app, caseInsensitiveFunctions, baseSystemAccess);
}

}  // namespace

// Replaces the stored command line and its argument array together, since argv is filled from
// parsedCommand and the old array should not outlive the old text.
void SetCommandLine(Application* app, const wchar_t* commandLine) {
  static_assert(sizeof(wchar_t) == sizeof(uint16), "the system's wide text is UTF-16");
  oSystem_Delete(app->parsedCommand);
  oSystem_Delete(app->argv);
  app->parsedCommand = UTF16toUTF8(reinterpret_cast<const uint16*>(commandLine));
  // maxArguments is both the capacity of this array and the limit given to Tokenize; the two must
  // change together or the tokens could run past the end.
  app->argv = static_cast<char**>(oSystem_New0(maxArguments * sizeof(char*)));
  // When the conversion gives no text, Tokenize is skipped and argc is 0.
  app->argc = app->parsedCommand ? sys::Tokenize(app->parsedCommand, maxArguments, app->argv, false)
                                 : 0;
}

// Builds the application and fills its name space in dependency order. The argument count and
// array passed in are ignored; the arguments come from the wide command line of the process, so
// characters outside the ANSI code page survive as UTF-8.
Application* __ovrin_COM_Initialize(bool guiApp, int, char*[]) {
  auto* app = static_cast<Application*>(oSystem_New0(sizeof(Application)));
  // Called directly because the object can't come from oInstance_New yet: its class is registered
  // further down, and that registration already needs the application.
  ModuleConstructor(app);
  // Has to precede the first registration, since the start-up classes and functions all go into
  // this name space.
  InitNameSpace(&app->systemNameSpace);
  SetCommandLine(app, GetCommandLineW());
  // The application is a module too, and as such it belongs to itself.
  app->application = app;
  app->allModules.offset = moduleListOffset;
  app->isGUIApp = guiApp;

  RegisterSystemClass(app, normalClass, "class", nullptr, 0, 0)->type = systemClass;
  RegisterInstanceRoot(app);
  // The built-in types are set up in two steps, with the enum and struct roots registered between
  // them.
  InitializeDataTypes1(app);
  RegisterEnumRoot(app);
  InitializeDataTypes(app);
  // Names "int" as its base, so it waits until both type steps have run.
  RegisterBool(app);
  RegisterModuleClass(app);
  RegisterApplicationClass(app);
  RegisterLibraryFunctions(app);

  // Its table comes when the program evolves it into its own application class.
  app->_class = oSystem_FindClass(app, "Application");
  return app;
}

}  // namespace ovrin::com
