#include "gui/Interface.h"

#include <cmath>

#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::gui {

com::Class* class_Interface;

#define OVRIN_DEFINE_INTERFACE_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> interface_##name;
OVRIN_INTERFACE_OPERATIONS(OVRIN_DEFINE_INTERFACE_SLOT)
#undef OVRIN_DEFINE_INTERFACE_SLOT

InterfaceData* GetInterfaceData(com::Class* interfaceClass) {
  if (!interfaceClass || !interfaceClass->data || !class_Interface) return nullptr;
  return reinterpret_cast<InterfaceData*>(static_cast<char*>(interfaceClass->data) +
                                          class_Interface->offsetClass);
}

uint TimerPeriodMilliseconds(double seconds) {
  if (!(seconds > 0)) return 0;
  constexpr int mantissaBits = 53;
  int exponent = 0;
  double fraction = std::frexp(seconds, &exponent);
  // seconds = mantissa * 2^exponent exactly, the mantissa below 2^53, so its
  // product with 1000 stays below 2^63.
  uint64 mantissa = static_cast<uint64>(std::ldexp(fraction, mantissaBits));
  exponent -= mantissaBits;
  uint64 product = mantissa * 1000;
  if (exponent >= 0) return UINT32_MAX;
  if (-exponent >= 64) return 0;
  uint64 milliseconds = product >> -exponent;
  return milliseconds > UINT32_MAX ? UINT32_MAX : static_cast<uint>(milliseconds);
}

com::Class* RegisterInterface(com::Module* module, const char* className, const char* name,
                              const InterfaceBodies& bodies) {
  com::ClassRegistration platform =
      com::DeclareInterface(nullptr, className, "ovrin::gui::Interface", module);
  if (!platform.cls) return nullptr;
  platform.Fill(bodies);
  com::oClass_SetProperty(platform.cls, "name",
                          static_cast<int>(reinterpret_cast<intptr_t>(name)));
  return platform.cls;
}

}  // namespace ovrin::gui

using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

#define OVRIN_COUNT_OPERATION(name, declaration, ...) +1
static_assert(0 OVRIN_INTERFACE_OPERATIONS(OVRIN_COUNT_OPERATION) == interfaceOperationCount,
              "the platform interface has 39 operations");
#undef OVRIN_COUNT_OPERATION

#define OVRIN_IMPORT_INTERFACE_SLOT(name, declaration, ...) \
  ImportSlot(&interface_##name, "ovrin::gui::Interface", #name),
const ImportDecl interfaceImports[] = {OVRIN_INTERFACE_OPERATIONS(OVRIN_IMPORT_INTERFACE_SLOT)};
#undef OVRIN_IMPORT_INTERFACE_SLOT

// Class properties carry ints; the name travels as its 32-bit pointer value.
void SetInterfaceName(Class* interfaceClass, int value) {
  if (InterfaceData* data = GetInterfaceData(interfaceClass))
    data->name = reinterpret_cast<const char*>(static_cast<intptr_t>(value));
}

int GetInterfaceName(Class* interfaceClass) {
  const InterfaceData* data = GetInterfaceData(interfaceClass);
  return data ? static_cast<int>(reinterpret_cast<intptr_t>(data->name)) : 0;
}

}  // namespace

void RegisterModule_Interface(Module* module) {
  ClassRegistration platform =
      DeclareInterface<InterfaceData>(&class_Interface, "ovrin::gui::Interface", "", module);
  if (!platform.cls) return;
  platform.DeclareSlots(InterfaceBodies{});
  oClass_AddClassProperty(platform.cls, "name", "char *", SetInterfaceName, GetInterfaceName);
  ClassRegistration joystick = DeclareRecord<Joystick>(structClass, "ovrin::gui::Joystick", module);
  AddDataMembers(joystick.cls, {
      OVRIN_MEMBER(Joystick, x, "int"),
      OVRIN_MEMBER(Joystick, y, "int"),
      OVRIN_MEMBER(Joystick, z, "int"),
      OVRIN_MEMBER(Joystick, rx, "int"),
      OVRIN_MEMBER(Joystick, ry, "int"),
      OVRIN_MEMBER(Joystick, rz, "int"),
      OVRIN_MEMBER(Joystick, buttons, "uint"),
  });
  DeclareImports(module, interfaceImports);
}

void UnregisterModule_Interface(Module* module) {
  ForgetImports(module, interfaceImports);
  if (BelongsToProgram(module)) class_Interface = nullptr;
}
