// Text targets: settings files, the generic text parser and the scalar
// parsers behind it (the windowing core's keys and anchors among them), and
// the Unicode conversions. Output buffers carry a guard after their end: a
// conversion that writes past the size it was given breaks its promise.
#include <windows.h>

#include <cstring>
#include <string>

#include "com/dataTypes.h"
#include "com/instance.h"
#include "com/memory.h"
#include "fuzz/fuzz.h"
#include "gui/Anchor.h"
#include "sys/GlobalSettings.h"
#include "sys/List.h"
#include "sys/String.h"
#include "sys/unicode.h"

namespace ovrin::fuzz {

namespace {

using namespace ovrin::com;
using namespace ovrin::sys;

// The input as a C text: cut at its first zero byte.
std::string AsText(const Bytes& input) {
  std::string text(input.begin(), input.end());
  // Cutting here makes text.size() equal the C length, which Unicode relies on when it passes both
  // the pointer and the size.
  return text.substr(0, strlen(text.c_str()));
}

// A caller's buffer with guard bytes after the size it is handed as.
template <typename Unit, int Size>
struct GuardedBuffer {
  static constexpr int guard = 16;
  // The callee is told of Size units only; the 16 units after them exist so that an overrun lands
  // in memory the buffer owns and can be seen.
  Unit units[Size + guard];

  GuardedBuffer() { memset(units, 0xA5, sizeof units); }
  bool Intact() const {
    const byte* bytes = reinterpret_cast<const byte*>(units + Size);
    // The guard is compared byte by byte, so for uint16 units 32 bytes are checked.
    for (size_t i = 0; i < guard * sizeof(Unit); i++)
      if (bytes[i] != 0xA5) return false;
    return true;
  }
};

// Empties a list whose items own their texts: first the text of each link, then the links. The
// walk also stops at `last` and on a zero count, so it does not depend on the chain ending in
// null.
void FreeLinks(List* list) {
  for (auto* link = static_cast<Link*>(list->first); link && list->count; link = link->next) {
    oSystem_Delete(link->data);
    if (link == list->last) break;
  }
  list->Free(nullptr);
  list->Clear();
}

// ---- Settings ----

GlobalAppSettings* SettingsObject() {
  // The object is built on the first call and shared by later ones. The environment has to be
  // changed before it is made, and the reference taken here is never dropped, so it lives as long
  // as the process.
  static GlobalAppSettings* settings = [] {
    // A settings file that cannot be opened is looked for in the home
    // folders: let those be the fuzzer's own.
    SetEnvironmentVariableA("HOME", WorkFolder().c_str());
    // A null value removes the variable from the process environment.
    for (const char* variable : {"USERPROFILE", "HOMEDRIVE", "HOMEPATH"})
      SetEnvironmentVariableA(variable, nullptr);
    auto* made = static_cast<GlobalAppSettings*>(oInstance_New(class_GlobalAppSettings));
    oInstance_IncRef(made);
    made->SetSettingsName("fuzz");
    return made;
  }();
  return settings;
}

// The settings own filePath, so the old text is deleted and a fresh copy stored. When the path
// already matches nothing is touched.
void UseFile(GlobalAppSettings* settings, const std::string& path) {
  if (settings->filePath && path == settings->filePath) return;
  oSystem_Delete(settings->filePath);
  settings->filePath = CopyString(path.c_str());
}

// Asks for one key as a number, as a text and as a list, so that each conversion meets whatever
// the file holds. The number is dropped; the text and the list items belong to the caller and are
// freed here.
void LookUp(GlobalAppSettings* settings, const char* section, const char* name) {
  uint number = 0;
  settings->GetGlobalValue(section, name, integer, &number);
  char* text = nullptr;
  if (settings->GetGlobalValue(section, name, singleString, &text)) oSystem_Delete(text);
  List list{};
  settings->GetGlobalValue(section, name, stringList, &list);
  FreeLinks(&list);
}

// Changes a saved file in ways that move its contents. With the first seed the text of S/s goes
// from 11 characters to 26 and then down to 1, and a section the seeds do not have is added.
void Rewrite(GlobalAppSettings* settings) {
  // An integer travels in the pointer argument itself, while a text or a list is passed by
  // address.
  settings->PutGlobalValue("S", "n", integer, reinterpret_cast<void*>(intptr_t{7}));
  settings->PutGlobalValue("S", "s", singleString, const_cast<char*>("a longer value than before"));
  settings->PutGlobalValue("S", "s", singleString, const_cast<char*>("x"));
  List list{};
  for (const char* item : {"one", "two"}) {
    auto* link = static_cast<Link*>(oSystem_New0(sizeof(Link)));
    // The data points at a literal, so FreeLinks must not be used on this list; the plain Free
    // below gets no callback for the items.
    link->data = const_cast<char*>(item);
    list.Add(link);
  }
  settings->PutGlobalValue("New", "l", stringList, &list);
  list.Free(nullptr);
}

// ---- Parsing ----

struct Parsed {
  // The name is looked up at run time by Type(); ParseAs skips a row whose type is not registered.
  const char* type;
  bool text;      // the value is an allocated text
  bool instance;  // the value is a NamedLink
};

// The two flags choose the clean-up after a parse. With both false the value lies in the buffer
// itself and there is nothing to give back.
const Parsed parsedTypes[] = {
    {"int", false, false},     {"uint", false, false},
    {"float", false, false},   {"double", false, false},
    {"byte", false, false},    {"String", true, false},
    {"char *", true, false},   {"ovrin::sys::FileOpenMode", false, false},
    {"ovrin::sys::FileAttribs", false, false}, {"ovrin::com::Class", false, false},
    {"ovrin::sys::NamedLink", false, true},
    {"ovrin::gui::Key", false, false},          {"ovrin::gui::Modifiers", false, false},
    {"ovrin::gui::AnchorValue", false, false},  {"ovrin::gui::MiddleAnchorValue", false, false},
    {"ovrin::gui::Anchor", false, false},
};

// Links nest between braces: a parse gives a tree of them.
void FreeLinks(Class* type, NamedLink* link) {
  if (!link) return;
  // Both neighbours go first, because prev and next can no longer be read once OnFree has released
  // this link.
  FreeLinks(type, link->prev);
  FreeLinks(type, link->next);
  oSystem_Delete(link->name);
  DataType{type}.OnFree(link);
}

void ParseAs(const Parsed& parsed, const char* text) {
  Class* type = Type(parsed.type);
  if (!type) return;
  // The buffer is zeroed, so a parse that stores nothing leaves a null pointer behind, on which
  // FreeLinks returns at once.
  alignas(8) byte value[sizeof(gui::Anchor)] = {};
  DataType{type}.OnGetDataFromString(value, text);
  // The first bytes are read as a pointer for all types, but the result is used only where a flag
  // says that the slot holds one.
  void* held = *reinterpret_cast<void**>(value);
  if (parsed.text) oSystem_Delete(held);
  if (parsed.instance) FreeLinks(type, static_cast<NamedLink*>(held));
}

// The fuzzer's sample record, parsed and printed back.
bool ParseSample(const char* text) {
  Class* type = Type("fuzz::Sample");
  // Zeroing matters for the clean-up: a text member the parser never reached stays null instead of
  // holding a stray address.
  Sample sample{};
  DataType{type}.OnGetDataFromString(&sample, text);
  // The buffer is offered at dataStringSize, the size the printer may fill, and the return value
  // tells whether it kept to that.
  GuardedBuffer<char, dataStringSize> printed;
  bool32 needClass = true;
  DataType{type}.OnGetString(&sample, printed.units, nullptr, &needClass);
  // The texts are freed only after printing, which still reads them.
  FreeSampleTexts(&sample);
  return printed.Intact();
}

}  // namespace

std::vector<Bytes> SettingsSeeds() {
  // Called for its side effect: the lasting settings object is made now, and a later Settings run
  // finds it ready.
  SettingsObject();
  // The seeds cover CRLF and bare LF line ends, a key before any section, a section named twice,
  // one name that begins with another (S and Sx), and a section name and value of 2040 characters
  // each.
  return {TextBytes("\r\n[S]\r\nn=12\r\ns=hello world\r\nl=\"a\",\"b\"\r\n[T]\r\nx=0x1F\r\n"),
          TextBytes("only=1\n[S]\ns=\n[Sx]\nn=3\r\r\n[S]\nn=4"),
          TextBytes("[" + std::string(2040, 'S') + "]\r\nn=" + std::string(2040, '9') + "\r\n")};
}

// One run has two sessions on the same file: load and look up, then close, save and rewrite. The
// default result is returned, so this target makes no judgement of its own about the values.
RunResult Settings(const Bytes& input) {
  GlobalAppSettings* settings = SettingsObject();
  std::string path = WorkPath("fuzz.ini");
  WriteWholeFile(path, input);
  UseFile(settings, path);
  if (settings->Load()) {
    for (const char* section : {"S", "T", "Sx", ""})
      for (const char* name : {"n", "s", "l", "x", ""}) LookUp(settings, section, name);
  }
  settings->CloseAndMonitor();
  // The path is set again before saving, in case the first session left another one in place; if
  // it did not, this does nothing.
  UseFile(settings, path);
  if (settings->Save()) Rewrite(settings);
  settings->CloseAndMonitor();
  return {};
}

std::vector<Bytes> TextSeeds() {
  // The first seed gives the members of Sample by position, in the order they are registered. The
  // second gives them by name and sets s and t twice, so the reader meets a text that is already
  // stored. The rest aim at single rows of parsedTypes.
  return {TextBytes("-5, 2.5, \"caf\\\"e\", 258, 7, { 9, \"in\" }, 0.25, \"tail\""),
          TextBytes("s = \"a\", s = \"b\", t = \"c\", t = \"d\", inner = { text = \"x\", x = 1 }"),
          TextBytes("0x1F"), TextBytes("appendRead"), TextBytes("isFile = 1, isHidden = 1"),
          TextBytes("{ { { nested } } }, missing = 3, , ,"), TextBytes("ovrin::sys::File"),
          TextBytes("altF4"), TextBytes("shiftCtrlKeyPadEnter"),
          TextBytes("left = 10, top = 5, right = 0.25"), TextBytes("horz = 0.1, top = 0")};
}

// The same text is parsed as each listed type in turn, whether or not it suits it. Only the guard
// check of the sample's printed form can mark the run as broken.
RunResult Texts(const Bytes& input) {
  std::string text = AsText(input);
  for (const Parsed& parsed : parsedTypes) ParseAs(parsed, text.c_str());
  RunResult result;
  result.broken = !ParseSample(text.c_str());
  return result;
}

std::vector<Bytes> UnicodeSeeds() {
  // The third seed contains zero bytes: AsText keeps its first four bytes, while the 16-bit and
  // 32-bit views in Unicode take all ten.
  return {TextBytes("plain ascii"), TextBytes("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"),
          Bytes{0xE9, 'a', 0xFF, 0xFE, 0x00, 0xD8, 0x00, 0xDC, 0x41, 0x00},
          Bytes{0xED, 0xA0, 0x80, 0xF4, 0x90, 0x80, 0x80, 0xC0, 0xAF}};
}

RunResult Unicode(const Bytes& input) {
  std::string text = AsText(input);
  const char* utf8 = text.c_str();
  RunResult result;
  UTF8Validate(utf8);
  for (const char* at = utf8; *at;) {
    int length = 0;
    UTF8GetChar(at, &length);
    // A length of zero or less still moves on by one byte, so a malformed sequence cannot stall
    // the loop.
    at += length > 0 ? length : 1;
  }
  int words = 0;
  // The converted text is a new allocation; it is made only to run the conversion and is released
  // straight away.
  oSystem_Delete(UTF8toUTF16(utf8, &words));
  oSystem_Delete(UTF8toUTF16Len(utf8, int(text.size()), &words));

  // The input's bytes as 16-bit and 32-bit units, terminated.
  std::vector<uint16> wide((input.size() + 1) / 2 + 1, 0);
  // For 5 input bytes the vector has 4 units: three take the bytes, the last of them padded with
  // zero, and the fourth stays the terminator.
  memcpy(wide.data(), input.data(), input.size());
  wide.back() = 0;
  std::vector<unichar> wider((input.size() + 3) / 4 + 1, 0);
  memcpy(wider.data(), input.data(), input.size());
  oSystem_Delete(UTF16toUTF8(wide.data()));

  GuardedBuffer<uint16, 64> units;
  UTF8toUTF16Buffer(utf8, units.units, 64);
  GuardedBuffer<byte, 64> bytes;
  UTF16toUTF8Buffer(wide.data(), bytes.units, 64);
  GuardedBuffer<byte, 64> bigEndian;
  UTF16BEtoUTF8Buffer(wide.data(), bigEndian.units, 64);
  GuardedBuffer<byte, 64> fromWider;
  // The length is in bytes, rounded down to whole 32-bit units: 10 input bytes are passed as 8.
  UTF32toUTF8Len(wider.data(), int(input.size() & ~3u), fromWider.units, 64);
  GuardedBuffer<char, 64> latin;
  ISO8859_1toUTF8(utf8, latin.units, 64);
  // The guards are examined after all the conversions have run, so a breach in one does not keep
  // the others from being exercised.
  result.broken = !units.Intact() || !bytes.Intact() || !bigEndian.Intact() ||
                  !fromWider.Intact() || !latin.Intact();
  return result;
}

}  // namespace ovrin::fuzz
