// The program's export table, read from the built executable's PE headers:
// exactly the object runtime's interface, under its decorated names, each
// pointing into the program's code.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// These names carry no decoration yet. There are 59 of them, which with the five channel methods
// makes the 64 exports counted below; a name added here changes that number too.
const char* const runtimeInterface[] = {
    // memory guard and allocation
    "MemoryGuard_PushLoc", "MemoryGuard_PopLoc", "oSystem_New", "oSystem_New0", "oSystem_Renew",
    "oSystem_Renew0", "oSystem_Delete",
    // class registry
    "oSystem_RegisterClass", "oSystem_FindClass", "oClass_Unregister", "oClass_Resize",
    "oClass_IsDerived",
    // methods
    "oClass_AddMethod", "oClass_AddVirtualMethod", "oClass_FindMethod", "oInstance_SetMethod",
    // instances
    "oInstance_New", "oInstance_Evolve", "oInstance_Delete", "oInstance_IncRef", "oInstance_DecRef",
    "oInstance_IsDerived",
    // members and properties
    "oClass_AddDataMember", "oMember_AddDataMember", "oMember_New", "oMember_AddMember",
    "oClass_AddMember", "oClass_AddBitMember", "oClass_FindDataMember",
    "oClass_FindDataMemberAndOffset", "oClass_FindDataMemberAndId", "oClass_FindNextMember",
    "oClass_AddProperty", "oClass_FindProperty", "oClass_AddClassProperty",
    "oClass_FindClassProperty", "oClass_GetProperty", "oClass_SetProperty",
    // modules, values, defines, functions
    "oModule_Load", "oModule_LoadStrict", "oModule_LoadStatic", "oModule_Unload",
    "oEnum_AddFixedValue", "oEnum_AddValue", "oSystem_RegisterDefine", "oSystem_RegisterFunction",
    "oSystem_FindDefine", "oSystem_FindFunction",
    // watchers
    "oInstance_FireSelfWatchers", "oInstance_FireWatchers", "oProperty_Watchable",
    "oClass_DestructionWatchable", "oProperty_SelfWatch", "oInstance_Watch",
    "oInstance_WatchDestruction", "oInstance_StopWatching",
    // designer hooks and start-up
    "oClass_GetDesigner", "oInstance_GetDesigner", "__ovrin_COM_Initialize"};

const char* const channelMethods[] = {"IOChannel_Serialize", "IOChannel_Unserialize",
                                      "IOChannel_Put", "IOChannel_Get", "SerialBuffer_Free"};

// Builds the decorated names: oSystem_New becomes __ovrinNameSpace__ovrin__com__oSystem_New, while
// a channel method has __ovrinMethod_ in front of that same prefix. Being a set, the result does
// not depend on the order of the two arrays.
std::set<std::string> ExpectedExports() {
  std::set<std::string> names;
  for (const char* function : runtimeInterface)
    names.insert(std::string("__ovrinNameSpace__ovrin__com__") + function);
  for (const char* method : channelMethods)
    names.insert(std::string("__ovrinMethod___ovrinNameSpace__ovrin__com__") + method);
  return names;
}

// A file that cannot be opened gives an empty vector, which ExportTable takes as too short for a
// DOS header.
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return bytes;
  unsigned char chunk[65536];
  size_t count;
  while ((count = fread(chunk, 1, sizeof(chunk), file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + count);
  fclose(file);
  return bytes;
}

// The exports of a PE image read from its file: every name with the section
// its address falls into.
struct ExportTable {
  // Owns the bytes that headers and the section pointers in exports point into, so those pointers
  // are valid only while this table lives.
  std::vector<unsigned char> image;
  const IMAGE_NT_HEADERS32* headers = nullptr;
  std::vector<std::pair<std::string, const IMAGE_SECTION_HEADER*>> exports;

  // A failure is left visible in the fields instead of being thrown: headers stays null when there
  // is no usable image, and exports stays empty when the image has no export directory.
  explicit ExportTable(const std::string& path) : image(ReadFile(path)) {
    if (image.size() < sizeof(IMAGE_DOS_HEADER)) return;
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    if (dos->e_magic != IMAGE_DOS_SIGNATURE ||
        dos->e_lfanew + sizeof(IMAGE_NT_HEADERS32) > image.size())
      return;
    // Has to be set before the first call of At, because At finds its section through SectionOf,
    // which reads the section table behind these headers.
    headers = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* table = At<IMAGE_EXPORT_DIRECTORY>(directory.VirtualAddress);
    if (!directory.Size || !table) return;
    auto* names = At<DWORD>(table->AddressOfNames);
    auto* ordinals = At<WORD>(table->AddressOfNameOrdinals);
    auto* functions = At<DWORD>(table->AddressOfFunctions);
    for (DWORD i = 0; names && ordinals && functions && i < table->NumberOfNames; i++) {
      const char* name = At<char>(names[i]);
      // Names and ordinals run in parallel, but functions does not: the name at i belongs to the
      // function at index ordinals[i]. That index already counts from zero, so the directory's
      // ordinal base is not added.
      DWORD address = functions[ordinals[i]];
      // A name or address that cannot be located is still recorded, as an empty string or a null
      // section, so the tests fail on it instead of passing over it.
      exports.emplace_back(name ? name : "", SectionOf(address));
    }
  }

  // Section ranges are half open: a section at 0x1000 with virtual size 0x500 holds 0x14FF but not
  // 0x1500. Addresses in the headers or in a gap between sections give null.
  const IMAGE_SECTION_HEADER* SectionOf(DWORD rva) const {
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
    for (int i = 0; i < headers->FileHeader.NumberOfSections; i++, section++) {
      DWORD end = section->VirtualAddress + section->Misc.VirtualSize;
      if (rva >= section->VirtualAddress && rva < end) return section;
    }
    return nullptr;
  }

  // The file bytes at a relative virtual address, or null outside the file.
  template <typename T>
  const T* At(DWORD rva) const {
    const IMAGE_SECTION_HEADER* section = SectionOf(rva);
    if (!section) return nullptr;
    // Sections lie at different places in the file than in memory. With a section at 0x2000 whose
    // raw data starts at 0x600, address 0x2010 is found at file offset 0x610.
    DWORD offset = rva - section->VirtualAddress + section->PointerToRawData;
    if (offset + sizeof(T) > image.size()) return nullptr;
    return reinterpret_cast<const T*>(image.data() + offset);
  }
};

TEST(Exports, ProgramExportsExactlyTheRuntimeInterface) {
  ExportTable table(std::string(OVRIN_BUILD_DIR) + "/bin/ovrin.exe");
  ASSERT_NE(table.headers, nullptr) << "no program at " << OVRIN_BUILD_DIR << "/bin/ovrin.exe";
  std::set<std::string> exported;
  for (const auto& entry : table.exports) exported.insert(entry.first);
  // Counted on the vector, because the set compared next would merge a name that is exported
  // twice.
  EXPECT_EQ(table.exports.size(), 64u);
  EXPECT_EQ(exported, ExpectedExports());
}

TEST(Exports, EveryExportIsCodeOfTheProgram) {
  ExportTable table(std::string(OVRIN_BUILD_DIR) + "/bin/ovrin.exe");
  ASSERT_FALSE(table.exports.empty());
  for (const auto& [name, section] : table.exports) {
    ASSERT_NE(section, nullptr) << name;
    // The execute flag of the section is what tells code from data here.
    EXPECT_TRUE(section->Characteristics & IMAGE_SCN_MEM_EXECUTE) << name;
  }
}

}  // namespace
