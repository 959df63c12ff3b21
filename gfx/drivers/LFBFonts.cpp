#include "gfx/drivers/LFBFonts.h"

#include <windows.h>
// The tree's string comparison, not the system's locale-aware one.
#undef CompareString

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "com/memory.h"
#include "com/registration.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Surface.h"
#include "gfx/drivers/LFBDisplayDriver.h"
#include "sys/File.h"
#include "sys/unicode.h"

namespace ovrin::gfx::drivers {

namespace {

using sys::MAX_FILENAME;
using sys::MAX_LOCATION;

// Process-wide: one FreeType library while any face is open, and every font
// file opened once, whatever the number of fonts using it.
FT_Library library;
int numFaces;
sys::BinaryTree fontCache{nullptr, 0, sys::BinaryTree::CompareString, nullptr};

com::Class* class_Font;
com::Class* class_FontEntry;
com::Class* class_GlyphPack;
com::Class* class_FontBitmap;

const com::ImportDecl imports[] = {
    com::ImportClass(&class_FontBitmap, "ovrin::gfx::Bitmap"),
};

// A horizontal shear of 0x4CCC / 65536, about 0.3.
constexpr FT_Matrix italicShear{0x10000, 0x4CCC, 0, 0x10000};
constexpr FT_UInt fontDpi = 96;
constexpr int fontLinkBufferSize = 1024;

const char* const fontTableKeys[] = {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts"};
const char* const fontLinkKeys[] = {
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\FontLink\\SystemLink"};

// ---- The FreeType stream over a runtime File ----

unsigned long FontStreamRead(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                             unsigned long count) {
  sys::File* file = static_cast<sys::File*>(stream->descriptor.pointer);
  file->Seek(static_cast<int>(offset), sys::start);
  if (!count) return 0;
  int read = file->Read(buffer, 1, static_cast<uint>(count));
  return read > 0 ? static_cast<unsigned long>(read) : 0;
}

void FontStreamClose(FT_Stream stream) {
  oInstance_DecRef(static_cast<com::Instance*>(stream->descriptor.pointer));
  com::oSystem_Delete(stream);
}

// The stream owns the file from here on; FreeType closes it with the face,
// and also when opening the face fails.
FT_Stream NewFontStream(sys::File* file) {
  FT_Stream stream = static_cast<FT_Stream>(com::oSystem_New0(sizeof(FT_StreamRec)));
  if (!stream) {
    oInstance_DecRef(file);
    return nullptr;
  }
  stream->size = file->GetSize();
  stream->descriptor.pointer = file;
  stream->read = FontStreamRead;
  stream->close = FontStreamClose;
  return stream;
}

// ---- The face cache ----

// The library lives only while some face is open.
void DoneLibraryWhenUnused() {
  if (numFaces || !library) return;
  FT_Done_FreeType(library);
  library = nullptr;
}

void DestroyFontEntry(FontEntry* entry) {
  com::oSystem_Delete(reinterpret_cast<char*>(entry->key));
  if (entry->face) {
    FT_Done_Face(entry->face);
    numFaces--;
  }
  com::oSystem_Delete(entry);
  DoneLibraryWhenUnused();
}

FontEntry* OpenFontEntry(const char* path) {
  sys::File* file = sys::FileOpen(path, sys::FileOpenMode::read);
  if (!file) return nullptr;
  FT_Stream stream = NewFontStream(file);
  if (!stream) return nullptr;
  if (!library && FT_Init_FreeType(&library)) {
    library = nullptr;
    FontStreamClose(stream);
    return nullptr;
  }
  FontEntry* entry = static_cast<FontEntry*>(com::oSystem_New0(sizeof(FontEntry)));
  char* key = sys::CopyString(path);
  if (!entry || !key) {
    com::oSystem_Delete(entry);
    com::oSystem_Delete(key);
    FontStreamClose(stream);
    DoneLibraryWhenUnused();
    return nullptr;
  }
  entry->key = reinterpret_cast<uint>(key);
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = stream;
  FT_Face face = nullptr;
  if (FT_Open_Face(library, &args, 0, &face)) {
    // FreeType has closed the stream already.
    DestroyFontEntry(entry);
    return nullptr;
  }
  entry->face = face;
  numFaces++;
  fontCache.Add(entry);
  return entry;
}

FontEntry* FindOrOpenFontEntry(const char* path) {
  if (FontEntry* found = static_cast<FontEntry*>(fontCache.FindString(path))) return found;
  return OpenFontEntry(path);
}

void ReleaseFontEntry(FontEntry* entry) {
  if (--entry->used > 0) return;
  fontCache.Remove(entry);
  DestroyFontEntry(entry);
}

// A face is shared by every font of its file, each with its own size and
// shear: whoever renders from it sets both first.
void PrepareFace(FT_Face face, const Font* font) {
  FT_Matrix shear = italicShear;
  FT_Set_Transform(face, font->fakeItalic ? &shear : nullptr, nullptr);
  FT_F26Dot6 size = static_cast<FT_F26Dot6>(font->size * 64);
  FT_Set_Char_Size(face, size, size, fontDpi, fontDpi);
}

// A damaged face may claim a negative height; a line is never less than empty.
int FaceLineHeight(FT_Face face) {
  int height = face->size ? static_cast<int>(face->size->metrics.height >> 6) : 0;
  return height > 0 ? height : 0;
}

// ---- Finding the font file ----

void LowerCase(char* text) {
  for (; *text; text++) *text = static_cast<char>(tolower(static_cast<unsigned char>(*text)));
}

// dir + faceName + suffix + ".ttf", the file name lower-cased.
bool BuildFontPath(char* path, const char* faceName, const char* suffix) {
  const char* dir = getenv("OVRIN_FONTS");
  char fileName[MAX_LOCATION];
  if (strlen(faceName) + strlen(suffix) + 4 >= sizeof fileName) return false;
  strcpy(fileName, faceName);
  strcat(fileName, suffix);
  strcat(fileName, ".ttf");
  LowerCase(fileName);
  if (dir && strlen(dir) >= MAX_LOCATION) return false;
  strcpy(path, dir ? dir : "<:ovrin>");
  return sys::PathCat(path, fileName) != nullptr;
}

const char* StyleSuffix(bool bold, bool italic) {
  if (bold) return italic ? "bi" : "bd";
  return italic ? "i" : "";
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// The value name holds fullName as a whole entry: only blanks between it and
// the start or an '&', and after it only blanks up to the end, an '&' or '('.
bool FontNameMatches(const char* valueName, const char* fullName) {
  size_t nameLength = strlen(fullName);
  if (!nameLength) return false;
  for (const char* match = sys::SearchString(valueName, 0, fullName, false, false); match;
       match = sys::SearchString(valueName, static_cast<int>(match - valueName) + 1, fullName,
                                 false, false)) {
    const char* before = match;
    while (before > valueName && IsBlank(before[-1])) before--;
    if (before != valueName && before[-1] != '&') continue;
    const char* after = match + nameLength;
    while (IsBlank(*after)) after++;
    if (!*after || *after == '&' || *after == '(') return true;
  }
  return false;
}

HKEY OpenFirstKey(const char* const (&keys)[2]) {
  for (const char* name : keys) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, name, 0, KEY_READ, &key) == ERROR_SUCCESS) return key;
  }
  return nullptr;
}

// Searches the system's font table for the offered face's file.
bool FindFontFile(const char* fullName, FontData* fontData) {
  HKEY key = OpenFirstKey(fontTableKeys);
  if (!key) return false;
  bool found = false;
  for (DWORD index = 0; !found; index++) {
    char valueName[1024];
    BYTE data[1024];
    DWORD nameLength = sizeof valueName;
    DWORD dataLength = sizeof data - 1;
    DWORD type;
    if (RegEnumValueA(key, index, valueName, &nameLength, nullptr, &type, data, &dataLength) !=
        ERROR_SUCCESS)
      break;
    data[dataLength] = 0;
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    if (!FontNameMatches(valueName, fullName)) continue;
    snprintf(fontData->fileName, sizeof fontData->fileName, "%s", reinterpret_cast<char*>(data));
    found = true;
  }
  RegCloseKey(key);
  return found;
}

int CALLBACK FontEnumCallback(const LOGFONTA* logFont, const TEXTMETRICA*, DWORD fontType,
                              LPARAM data) {
  FontData* fontData = reinterpret_cast<FontData*>(data);
  if (fontType != TRUETYPE_FONTTYPE) return 1;
  LONG weight = fontData->flags.bold ? FW_BOLD : FW_NORMAL;
  if (logFont->lfWeight != weight) return 1;
  if (static_cast<bool>(fontData->flags.italic) != (logFont->lfItalic != 0)) return 1;
  const ENUMLOGFONTEXA* offered = reinterpret_cast<const ENUMLOGFONTEXA*>(logFont);
  char fullName[LF_FULLFACESIZE + 1];
  memcpy(fullName, offered->elfFullName, LF_FULLFACESIZE);
  fullName[LF_FULLFACESIZE] = 0;
  return FindFontFile(fullName, fontData) ? 0 : 1;
}

bool EnumerateSystemFont(const char* faceName, FontData* fontData) {
  LOGFONTA logFont{};
  snprintf(logFont.lfFaceName, sizeof logFont.lfFaceName, "%s", faceName);
  fontData->fileName[0] = 0;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExA(screen, &logFont, FontEnumCallback, reinterpret_cast<LPARAM>(fontData), 0);
  ReleaseDC(nullptr, screen);
  return fontData->fileName[0] != 0;
}

// A file name of the system's tables: relative names live in the Windows font
// folder; the tables may also hold whole paths, which are taken as they are.
bool SystemFontPath(char* path, const char* fileName) {
  bool absolute = (isalpha(static_cast<unsigned char>(fileName[0])) && fileName[1] == ':') ||
                  fileName[0] == '\\' || fileName[0] == '/';
  if (absolute) return snprintf(path, MAX_LOCATION, "%s", fileName) < MAX_LOCATION;
  if (!GetWindowsDirectoryA(path, MAX_LOCATION)) return false;
  return sys::PathCat(path, "fonts") && sys::PathCat(path, fileName);
}

bool AskSystemForFont(char* path, const char* faceName, FontFlags flags, bool* fakeItalic) {
  FontData fontData{};
  fontData.flags = flags;
  *fakeItalic = false;
  if (!EnumerateSystemFont(faceName, &fontData)) {
    fontData.flags.italic = 0;
    *fakeItalic = flags.italic;
    if (!EnumerateSystemFont(faceName, &fontData)) return false;
  }
  return SystemFontPath(path, fontData.fileName);
}

// The main face's file: an existing path as given, the font folder, then the
// system's font tables.
bool FindFontPath(char* path, const char* faceName, FontFlags flags, bool* fakeItalic) {
  if (strlen(faceName) < MAX_LOCATION && sys::FileExists(faceName).isFile) {
    strcpy(path, faceName);
    *fakeItalic = flags.italic;
    return true;
  }
  *fakeItalic = false;
  bool built = BuildFontPath(path, faceName, StyleSuffix(flags.bold, flags.italic));
  if (flags.italic && !(built && sys::FileExists(path).isFile)) {
    built = BuildFontPath(path, faceName, StyleSuffix(flags.bold, false));
    *fakeItalic = true;
  }
  if (built && sys::FileExists(path).isFile) return true;
  return AskSystemForFont(path, faceName, flags, fakeItalic) && sys::FileExists(path).isFile;
}

// The font-link list of a face: strings "file,face" one after the other,
// ended by an empty one. A value without its terminators ends at the data's
// end: the buffer keeps two zero bytes past anything the registry writes.
struct FontLinkList {
  char data[fontLinkBufferSize + 2];
  DWORD length;
  DWORD position;

  void Read(const char* faceName) {
    memset(data, 0, sizeof data);
    length = position = 0;
    HKEY key = OpenFirstKey(fontLinkKeys);
    if (!key) return;
    DWORD size = fontLinkBufferSize;
    if (RegQueryValueExA(key, faceName, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS)
      length = size < fontLinkBufferSize ? size : fontLinkBufferSize;
    RegCloseKey(key);
  }

  // The file part of the next entry (empty when the entry has none); null
  // when the list is exhausted.
  const char* Next(char* fileName) {
    if (position >= length || !data[position]) return nullptr;
    const char* entry = data + position;
    position += static_cast<DWORD>(strlen(entry)) + 1;
    const char* comma = strchr(entry, ',');
    size_t fileLength = comma ? static_cast<size_t>(comma - entry) : strlen(entry);
    if (fileLength >= MAX_FILENAME) fileLength = MAX_FILENAME - 1;
    memcpy(fileName, entry, fileLength);
    fileName[fileLength] = 0;
    return fileName;
  }
};

// ---- Fonts and packs ----

bool ConstructGlyphPack(GlyphPack* pack, uint key) {
  pack->key = key;
  pack->bitmap = static_cast<Bitmap*>(oInstance_New(class_FontBitmap));
  if (!pack->bitmap) return false;
  oInstance_IncRef(pack->bitmap);
  return true;
}

void DestructGlyphPack(GlyphPack* pack) {
  if (pack->bitmap) oInstance_DecRef(pack->bitmap);
  pack->bitmap = nullptr;
}

void FreeGlyphPack(GlyphPack* pack) {
  DestructGlyphPack(pack);
  com::oSystem_Delete(pack);
}

Font* NewFont() {
  Font* font = static_cast<Font*>(com::oSystem_New0(sizeof(Font)));
  if (!font) return nullptr;
  if (!ConstructGlyphPack(&font->asciiPack, 0)) {
    com::oSystem_Delete(font);
    return nullptr;
  }
  return font;
}

void DeleteFont(Font* font) {
  while (GlyphPack* pack = static_cast<GlyphPack*>(font->glyphPacks.root)) {
    font->glyphPacks.Remove(pack);
    FreeGlyphPack(pack);
  }
  DestructGlyphPack(&font->asciiPack);
  com::oSystem_Delete(font);
}

void AddFace(Font* font, FontEntry* entry, int slot) {
  if (slot == 0) {
    PrepareFace(entry->face, font);
    font->height = FaceLineHeight(entry->face);
  }
  entry->used++;
  font->fontEntries[slot] = entry;
}

int FontFaceCount(const Font* font) {
  int count = 0;
  while (count < maxFontFaces && font->fontEntries[count]) count++;
  return count;
}

// The first face, in order of preference, that has a glyph for c; the main
// face (and its missing-glyph box) when none has.
FT_Face FaceForChar(const Font* font, uint c) {
  int count = FontFaceCount(font);
  for (int i = 0; i < count; i++) {
    FT_Face face = font->fontEntries[i]->face;
    if (FT_Get_Char_Index(face, c)) return face;
  }
  return count ? font->fontEntries[0]->face : nullptr;
}

// The face's ascender in pixels at its current size. Faces without design
// units (bitmap-only faces say 0 units per EM) give their size's own ascender.
double FaceAscender(FT_Face face) {
  if (face->units_per_EM)
    return static_cast<double>(face->ascender) * face->size->metrics.y_ppem / face->units_per_EM;
  return face->size->metrics.ascender / 64.0;
}

// The glyph's bitmap, cut to width x height pixels where it is larger.
void CopyGlyphBitmap(const FT_Bitmap& source, int width, int height, byte* target,
                     int targetPitch) {
  for (int row = 0; row < height; row++) {
    const byte* in = source.buffer + row * source.pitch;
    byte* out = target + row * targetPitch;
    if (source.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int column = 0; column < width; column++)
        out[column] = (in[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
    } else {
      memcpy(out, in, static_cast<size_t>(width));
    }
  }
}

// A cell holds a glyph of a few ems at the font's size and no more (two
// pixels more for the rounding at its edges). A damaged face's glyphs may be
// many times that: one of them would cost an atlas of its size, and its
// rendering a time of its area.
int CellBound(const Font* font) { return static_cast<int>(font->size * fontDpi / 72 * 3) + 2; }

// The size the glyph's bitmap will have, from the loaded glyph without
// rendering it: FreeType presets an outline's bitmap size (sheared, when the
// face is) at the load, and loads a bitmap glyph whole.
bool MeasureChar(FT_Face face, uint c, int* width, int* height) {
  if (FT_Load_Char(face, c, FT_LOAD_DEFAULT)) return false;
  *width = static_cast<int>(face->glyph->bitmap.width);
  *height = static_cast<int>(face->glyph->bitmap.rows);
  return true;
}

bool RenderChar(FT_Face face, uint c) {
  return !FT_Load_Char(face, c, FT_LOAD_DEFAULT) &&
         !FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
}

// Decodes the next character of text[0, len) at *position; 0 at the end, at
// an invalid sequence or at a terminator. A sequence cut by len is not read
// past len.
uint NextChar(const char* text, int len, int* position) {
  int remaining = len - *position;
  if (remaining <= 0) return 0;
  char tail[5] = {};
  const char* at = text + *position;
  if (remaining < 4) {
    memcpy(tail, at, static_cast<size_t>(remaining));
    at = tail;
  }
  int numBytes = 0;
  uint c = UTF8GetChar(at, &numBytes);
  if (!numBytes || !c) return 0;
  *position += numBytes;
  return c;
}

}  // namespace

void GlyphPack::Render(Font* font, DisplaySystem* displaySystem) {
  FT_Face faces[glyphsPerPack];
  bool fits[glyphsPerPack] = {};
  int cellWidth = 0;
  int cellHeight = 0;
  const int bound = CellBound(font);
  FT_Face prepared = nullptr;
  for (int i = 0; i < glyphsPerPack; i++) {
    faces[i] = FaceForChar(font, key + i);
    if (!faces[i]) return;
    if (faces[i] != prepared) PrepareFace(prepared = faces[i], font);
    int w, h;
    if (!MeasureChar(faces[i], key + i, &w, &h) || w > bound || h > bound) continue;
    fits[i] = true;
    if (w > cellWidth) cellWidth = w;
    if (h > cellHeight) cellHeight = h;
  }
  int atlasWidth =
      static_cast<int>(com::pow2i(static_cast<uint>(16 * (cellWidth ? cellWidth : 1))));
  int atlasHeight =
      static_cast<int>(com::pow2i(static_cast<uint>(8 * (cellHeight ? cellHeight : 1))));
  if (!bitmap || !bitmap->Allocate(nullptr, atlasWidth, atlasHeight, 0, pixelFormatAlpha, true))
    return;
  bitmap->transparent = true;
  // Rows of an alpha atlas are addressed one byte per pixel, `stride` bytes apart.
  int pitch = bitmap->stride;
  prepared = nullptr;
  for (int i = 0; i < glyphsPerPack; i++) {
    FT_Face face = faces[i];
    if (face != prepared) PrepareFace(prepared = face, font);
    GlyphInfo& glyph = glyphs[i];
    glyph.x = (i % 16) * cellWidth;
    glyph.y = (i / 16) * cellHeight;
    double ascender = FaceAscender(face);
    // What the measure left out is never rendered.
    if (!fits[i] || !RenderChar(face, key + i)) continue;
    FT_GlyphSlot slot = face->glyph;
    int w = std::min(static_cast<int>(slot->bitmap.width), cellWidth);
    int h = std::min(static_cast<int>(slot->bitmap.rows), cellHeight);
    CopyGlyphBitmap(slot->bitmap, w, h, bitmap->picture + glyph.y * pitch + glyph.x, pitch);
    glyph.ax = static_cast<int>(slot->advance.x);
    glyph.ay = static_cast<int>(slot->advance.y);
    glyph.w = w;
    glyph.h = h;
    glyph.left = slot->bitmap_left;
    glyph.top = static_cast<int>(ascender - slot->bitmap_top) + font->height - FaceLineHeight(face);
  }
  if (displaySystem && displaySystem->pixelFormat) {
    displaySystem->Lock();
    bitmap->MakeDD(displaySystem);
    displaySystem->Unlock();
  }
}

GlyphPack* FindGlyphPack(Font* font, uint c, DisplaySystem* displaySystem) {
  uint key = c & ~static_cast<uint>(glyphsPerPack - 1);
  if (key == 0) return &font->asciiPack;
  if (GlyphPack* found = static_cast<GlyphPack*>(font->glyphPacks.Find(key))) return found;
  GlyphPack* pack = static_cast<GlyphPack*>(com::oSystem_New0(sizeof(GlyphPack)));
  if (!pack) return nullptr;
  if (!ConstructGlyphPack(pack, key)) {
    com::oSystem_Delete(pack);
    return nullptr;
  }
  font->glyphPacks.Add(pack);
  pack->Render(font, displaySystem);
  return pack;
}

Font* LFBLoadFont(DisplaySystem* displaySystem, const char* faceName, float size,
                  FontFlags flags) {
  // The system's enumeration takes an empty name for every family.
  if (!faceName || !*faceName) return nullptr;
  Font* font = NewFont();
  if (!font) return nullptr;
  font->size = size;
  char path[MAX_LOCATION];
  bool fakeItalic = false;
  if (!FindFontPath(path, faceName, flags, &fakeItalic)) {
    LFBUnloadFont(displaySystem, font);
    return nullptr;
  }
  font->fakeItalic = fakeItalic;
  FontLinkList links;
  links.Read(faceName);
  char windowsFonts[MAX_LOCATION];
  for (int slot = 0; slot < maxFontFaces;) {
    if (FontEntry* entry = FindOrOpenFontEntry(path)) AddFace(font, entry, slot++);
    else if (slot == 0) break;
    char linkedFile[MAX_FILENAME];
    const char* next = links.Next(linkedFile);
    if (!next) break;
    if (*next && SystemFontPath(windowsFonts, next)) strcpy(path, windowsFonts);
  }
  if (!font->fontEntries[0]) {
    LFBUnloadFont(displaySystem, font);
    return nullptr;
  }
  font->asciiPack.Render(font, displaySystem);
  return font;
}

void LFBUnloadFont(DisplaySystem*, Font* font) {
  if (!font) return;
  for (FontEntry*& entry : font->fontEntries) {
    if (entry) ReleaseFontEntry(entry);
    entry = nullptr;
  }
  DeleteFont(font);
}

void LFBTextFont(Display*, Surface* surface, Font* font) {
  if (LFBSurface* lfbSurface = static_cast<LFBSurface*>(surface->driverData))
    lfbSurface->font = font;
}

namespace {

// Walks a UTF-8 text glyph by glyph; the pack is looked up again only when
// a character's range differs from the one before.
struct GlyphWalk {
  Font* font;
  DisplaySystem* displaySystem;
  const char* text;
  int len;
  int position = 0;
  uint packKey = ~0u;
  GlyphPack* pack = nullptr;

  // The next character's glyph in `pack`; null at the end of the text. A
  // character whose pack cannot be made is passed over.
  const GlyphInfo* Next() {
    for (;;) {
      uint c = NextChar(text, len, &position);
      if (!c) return nullptr;
      uint key = c & ~static_cast<uint>(glyphsPerPack - 1);
      if (key != packKey) {
        packKey = key;
        pack = FindGlyphPack(font, c, displaySystem);
      }
      if (pack) return &pack->glyphs[c - key];
    }
  }
};

bool IsTextDisplay(const Display* display) {
  return display && display->displaySystem && display->displaySystem->flags.text;
}

// Cells of a text display take the bytes of the text as they are.
void WriteTextCells(Surface* surface, int x, int y, const char* text, int len) {
  LFBSurface* lfbSurface = static_cast<LFBSurface*>(surface->driverData);
  x /= textCellW;
  y /= textCellH;
  if (!lfbSurface || !lfbSurface->bitmap || y < surface->box.top || y > surface->box.bottom)
    return;
  Bitmap* cells = lfbSurface->bitmap;
  uint16* row = reinterpret_cast<uint16*>(cells->picture) +
                (y + surface->offset.y) * cells->stride + surface->offset.x;
  uint foreground = lfbSurface->foreground;
  uint background = lfbSurface->background;
  for (int i = 0; i < len && x + i <= surface->box.right; i++) {
    int column = x + i;
    if (column < surface->box.left) continue;
    uint16& cell = row[column];
    byte ch = static_cast<byte>(text[i]);
    cell = static_cast<uint16>(surface->textOpacity ? (foreground | background | ch)
                                                    : ((cell & 0xF000) | foreground | ch));
  }
}

}  // namespace

void LFBWriteText(Display* display, Surface* surface, int x, int y, const char* text, int len) {
  if (!text) return;
  if (IsTextDisplay(display)) {
    WriteTextCells(surface, x, y, text, len);
    return;
  }
  LFBSurface* lfbSurface = static_cast<LFBSurface*>(surface->driverData);
  Font* font = lfbSurface ? lfbSurface->font : nullptr;
  if (!font) return;
  DisplaySystem* displaySystem = display ? display->displaySystem : surface->displaySystem;
  GlyphWalk walk{font, displaySystem, text, len};
  int pen = x * 64;
  while (const GlyphInfo* glyph = walk.Next()) {
    Bitmap* atlas = walk.pack->bitmap;
    if (glyph->w && glyph->h && atlas && atlas->picture) {
      // Blit then blends the coverage with the surface's foreground.
      atlas->alphaBlend = true;
      displayDriver_Blit.OfClass(surface->driver, display, surface, atlas,
                                 (pen >> 6) + glyph->left, y + glyph->top, glyph->x, glyph->y,
                                 glyph->w, glyph->h);
    }
    pen += glyph->ax;
  }
}

void LFBFontExtent(DisplaySystem* displaySystem, Font* font, const char* text, int len,
                   int* width, int* height) {
  int w = 0;
  int h = 0;
  if (displaySystem && displaySystem->flags.text && len) {
    w = len * textCellW;
    h = textCellH;
  } else if (font && text && len) {
    GlyphWalk walk{font, displaySystem, text, len};
    int advance = 0;
    while (const GlyphInfo* glyph = walk.Next()) advance += glyph->ax;
    w = advance >> 6;
    h = font->height;
  }
  if (width) *width = w;
  if (height) *height = h;
}

void LFBTextExtent(Display* display, Surface* surface, const char* text, int len, int* width,
                   int* height) {
  LFBSurface* lfbSurface = static_cast<LFBSurface*>(surface->driverData);
  LFBFontExtent(surface->displaySystem, lfbSurface ? lfbSurface->font : nullptr, text, len, width,
                height);
}

int OpenFontFaces() { return numFaces; }

void RegisterLFBFonts(DisplayDriverBodies* bodies, com::Module* module) {
  using namespace com;
  DeclareRecord<Font>(&class_Font, noHeadClass, "ovrin::gfx::drivers::Font", module);
  DeclareRecord<FontEntry, sys::BTNode>(&class_FontEntry, noHeadClass,
                                        "ovrin::gfx::drivers::FontEntry", module,
                                        "ovrin::sys::BTNode", privateAccess);
  DeclareRecord<GlyphPack, sys::BTNode>(&class_GlyphPack, noHeadClass,
                                        "ovrin::gfx::drivers::GlyphPack", module,
                                        "ovrin::sys::BTNode", privateAccess);
  ClassRegistration glyphInfo = DeclareRecord<GlyphInfo>(
      structClass, "ovrin::gfx::drivers::GlyphInfo", module, "", privateAccess);
  AddDataMembers(glyphInfo.cls, {
                                    OVRIN_MEMBER(GlyphInfo, ax, "int"),
                                    OVRIN_MEMBER(GlyphInfo, ay, "int"),
                                    OVRIN_MEMBER(GlyphInfo, x, "int"),
                                    OVRIN_MEMBER(GlyphInfo, y, "int"),
                                    OVRIN_MEMBER(GlyphInfo, w, "int"),
                                    OVRIN_MEMBER(GlyphInfo, h, "int"),
                                    OVRIN_MEMBER(GlyphInfo, left, "int"),
                                    OVRIN_MEMBER(GlyphInfo, top, "int"),
                                });
  DeclareRecord<FontData>(structClass, "ovrin::gfx::drivers::FontData", module, "", privateAccess);
  bodies->LoadFont = LFBLoadFont;
  bodies->UnloadFont = LFBUnloadFont;
  bodies->TextFont = LFBTextFont;
  bodies->WriteText = LFBWriteText;
  bodies->TextExtent = LFBTextExtent;
  bodies->FontExtent = LFBFontExtent;
  DeclareImports(module, imports);
}

void UnregisterLFBFonts(com::Module* module) {
  com::ForgetImports(module, imports);
  if (com::BelongsToProgram(module)) class_Font = class_FontEntry = class_GlyphPack = nullptr;
}

}  // namespace ovrin::gfx::drivers
