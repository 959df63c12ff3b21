#include "gui/Anchor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "com/dataTypes.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;

namespace {

// The root type's generic member-list parser, for an anchor's text: the
// root class's live slot (its registered method keeps the slot's default).
Class* class_root;
VirtualSlot<bool(Class*, void*, const char*)> root_OnGetDataFromString;

const ImportDecl anchorImports[] = {
    ImportClass(&class_root, "class"),
    ImportSlot(&root_OnGetDataFromString, "class", "OnGetDataFromString"),
};

// "%f" with the trailing zeros cut, one kept after the point: a fraction
// always shows its point, so it never reads back as a pixel distance.
char* WriteFraction(char* text, float fraction) {
  snprintf(text, dataStringSize, "%f", fraction);
  char* end = text + strlen(text);
  while (end > text + 1 && end[-1] == '0' && end[-2] != '.') *--end = 0;
  return text;
}

char* Written(char* text, bool32* needClass) {
  if (needClass) *needClass = false;
  return text;
}

char* AnchorValue_OnGetString(Class*, const AnchorValue* value, char* tempString, void*,
                              bool32* needClass) {
  if (value->type == anchorOffset) {
    snprintf(tempString, dataStringSize, "%d", value->distance);
    return Written(tempString, needClass);
  }
  if (value->type == anchorRelative) return Written(WriteFraction(tempString, value->percent), needClass);
  return tempString;
}

bool AnchorValue_OnGetDataFromString(Class*, AnchorValue* value, const char* string) {
  if (!string || !*string) {
    value->type = anchorNone;
    value->distance = 0;
    return false;
  }
  char* end = nullptr;
  if (strchr(string, '.')) {
    double fraction = strtod(string, &end);
    if (end != string) {
      value->type = anchorRelative;
      value->percent = static_cast<float>(fraction);
      return true;
    }
  }
  long distance = strtol(string, &end, 0);
  if (end == string) return false;
  value->type = anchorOffset;
  value->distance = static_cast<int>(distance);
  return true;
}

char* MiddleAnchorValue_OnGetString(Class*, const MiddleAnchorValue* value, char* tempString,
                                    void*, bool32* needClass) {
  if (value->type == anchorMiddleRelative)
    return Written(WriteFraction(tempString, value->percent), needClass);
  if (value->type == anchorNone && value->distance) {
    snprintf(tempString, dataStringSize, "%d", value->distance);
    return Written(tempString, needClass);
  }
  return tempString;
}

bool MiddleAnchorValue_OnGetDataFromString(Class*, MiddleAnchorValue* value, const char* string) {
  if (!string) string = "";
  if (strchr(string, '.')) {
    value->type = anchorMiddleRelative;
    value->percent = static_cast<float>(strtod(string, nullptr));
  } else {
    value->type = anchorNone;
    value->distance = static_cast<int>(strtol(string, nullptr, 0));
  }
  return true;
}

// A side seen as a middle value says something only when the opposite side
// is none and it centres the window at a fraction or off the centre.
bool ShowsMiddle(const AnchorValue& side, const AnchorValue& opposite) {
  if (IsSet(opposite)) return false;
  return side.type == anchorMiddleRelative || (side.type == anchorNone && side.distance);
}

struct AnchorText {
  char* text;
  int length = 0;

  void AddPart(const char* label, const char* value) {
    if (!*value) return;
    length += snprintf(text + length, dataStringSize - length, "%s%s%s", length ? ", " : "", label,
                       value);
    if (length >= dataStringSize) length = dataStringSize - 1;
  }
};

char* Anchor_OnGetString(Class*, const Anchor* anchor, char* tempString, void*, bool32* needClass) {
  char part[dataStringSize];
  tempString[0] = 0;
  AnchorText out{tempString};
  auto side = [&](const char* label, const AnchorValue& value) {
    part[0] = 0;
    out.AddPart(label, AnchorValue_OnGetString(nullptr, &value, part, nullptr, nullptr));
  };
  auto middle = [&](const char* label, const MiddleAnchorValue& value, bool shown) {
    part[0] = 0;
    if (shown) out.AddPart(label, MiddleAnchorValue_OnGetString(nullptr, &value, part, nullptr, nullptr));
  };
  side("left = ", anchor->left);
  middle("horz = ", anchor->horz, ShowsMiddle(anchor->left, anchor->right));
  side("top = ", anchor->top);
  side("right = ", anchor->right);
  middle("vert = ", anchor->vert, ShowsMiddle(anchor->top, anchor->bottom));
  side("bottom = ", anchor->bottom);
  return Written(tempString, needClass);
}

bool Anchor_OnGetDataFromString(Class* type, Anchor* anchor, const char* string) {
  *anchor = Anchor{};
  return class_root && root_OnGetDataFromString.OfClass(class_root, type, anchor, string);
}

template <typename Value>
void FromDistance(Value* value, int distance) {
  value->type = std::is_same_v<Value, AnchorValue> ? anchorOffset : anchorNone;
  value->distance = distance;
}

template <typename Value>
void FromFraction(Value* value, double fraction) {
  value->type = std::is_same_v<Value, AnchorValue> ? anchorRelative : anchorMiddleRelative;
  value->percent = static_cast<float>(fraction);
}

template <typename Value>
int ToDistance(const Value* value) {
  return value->distance;
}

template <typename Value>
double ToFraction(const Value* value) {
  return value->percent;
}

template <typename Value, typename GetString, typename GetData>
void RegisterSideValue(const char* name, GetString getString, GetData getData, Module* module) {
  ClassRegistration side = DeclareRecord<Value>(structClass, name, module);
  AddDataMembers(side.cls, {
      OVRIN_MEMBER(Value, type, "ovrin::gui::AnchorValueType"),
      OVRIN_MEMBER(Value, distance, "int"),
      OVRIN_MEMBER(Value, percent, "float"),
  });
  AddProperties(side.cls, {
      {nullptr, "int", FromDistance<Value>, ToDistance<Value>, nullptr},
      {nullptr, "double", FromFraction<Value>, ToFraction<Value>, nullptr},
  });
  side.Override("OnGetString", getString);
  side.Override("OnGetDataFromString", getData);
}

}  // namespace

void RegisterModule_Anchor(Module* module) {
  DeclareEnum("ovrin::gui::AnchorValueType",
              {{"none", anchorNone},
               {"offset", anchorOffset},
               {"relative", anchorRelative},
               {"middleRelative", anchorMiddleRelative},
               {"cascade", anchorCascade},
               {"vTiled", anchorVTiled},
               {"hTiled", anchorHTiled}},
              module);
  RegisterSideValue<AnchorValue>("ovrin::gui::AnchorValue", AnchorValue_OnGetString,
                                 AnchorValue_OnGetDataFromString, module);
  RegisterSideValue<MiddleAnchorValue>("ovrin::gui::MiddleAnchorValue",
                                       MiddleAnchorValue_OnGetString,
                                       MiddleAnchorValue_OnGetDataFromString, module);

  ClassRegistration anchor = DeclareRecord<Anchor>(structClass, "ovrin::gui::Anchor", module);
  AddDataMembers(anchor.cls, {
      OVRIN_MEMBER(Anchor, left, "ovrin::gui::AnchorValue"),
      OVRIN_MEMBER(Anchor, horz, "ovrin::gui::MiddleAnchorValue"),
      OVRIN_MEMBER(Anchor, top, "ovrin::gui::AnchorValue"),
      OVRIN_MEMBER(Anchor, vert, "ovrin::gui::MiddleAnchorValue"),
      OVRIN_MEMBER(Anchor, right, "ovrin::gui::AnchorValue"),
      OVRIN_MEMBER(Anchor, bottom, "ovrin::gui::AnchorValue"),
  });
  anchor.Override("OnGetString", Anchor_OnGetString);
  anchor.Override("OnGetDataFromString", Anchor_OnGetDataFromString);
  DeclareImports(module, anchorImports);
}

void UnregisterModule_Anchor(Module* module) { ForgetImports(module, anchorImports); }
