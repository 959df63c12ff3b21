// The clipboard object over the platform interface: each method reaches its
// operation, Unload always leaves no text, and Allocate reports success only
// when the platform actually gave a buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/ClipBoard.h"
#include "tests/support/gui_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gui;
using ovrin::uint;

namespace {

// Free functions take the place of the platform's clipboard operations: they record each call as
// text in calls and act as giveBuffer and answer tell them. The fixture resets this shared state,
// starts the GUI and then makes them its interface driver. A test works a ClipBoard and judges it
// by what it returns, by its memory pointer and by the log.
std::vector<std::string> calls;
char buffer[64];
bool giveBuffer = true;
bool answer = true;

bool Allocate(ClipBoard* clipBoard, uint size) {
  calls.push_back("Allocate " + std::to_string(size));
  // The buffer is handed out whatever answer says, so a test can have a buffer with a refusal, or
  // an approval without a buffer.
  if (giveBuffer && size <= sizeof buffer) clipBoard->memory = buffer;
  return answer;
}
void Clear() { calls.push_back("Clear"); }
bool Save(ClipBoard* clipBoard) {
  calls.push_back(std::string("Save ") + (clipBoard->memory ? clipBoard->memory : "-"));
  return answer;
}
bool Load(ClipBoard* clipBoard) {
  calls.push_back("Load");
  if (answer) clipBoard->memory = buffer;
  return answer;
}
void Unload(ClipBoard* clipBoard) {
  // This only logs and leaves memory set, so the null pointer the tests find after Unload comes
  // from ClipBoard itself.
  calls.push_back(std::string("Unload ") + (clipBoard->memory ? "text" : "nothing"));
}

class ClipBoardTest : public ovrin::test::GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    RegisterModule_ClipBoard(module);
    calls.clear();
    giveBuffer = answer = true;
    InterfaceBodies bodies;
    bodies.AllocateClipboard = Allocate;
    bodies.ClearClipboard = Clear;
    bodies.SaveClipboard = Save;
    bodies.LoadClipboard = Load;
    bodies.UnloadClipboard = Unload;
    StartGui();
    // The driver is set after StartGui, on the gui object that the ClipBoard calls are to go
    // through.
    gui->interfaceDriver = RegisterInterface(module, "ClipInterface", "Clip", bodies);
  }
  void TearDown() override {
    UnregisterModule_ClipBoard(module);
    GuiFixture::TearDown();
  }
};

TEST_F(ClipBoardTest, CopyAndPasteGoThroughThePlatform) {
  ClipBoard copy{};
  ASSERT_TRUE(copy.Allocate(6));
  strcpy(copy.memory, "hello");
  EXPECT_TRUE(copy.Save());
  copy.Clear();
  copy.Unload();
  EXPECT_EQ(copy.memory, nullptr);
  ClipBoard paste{};
  // Load points at the same static buffer that copy filled, so "hello" is still there although
  // copy was unloaded.
  EXPECT_TRUE(paste.Load());
  EXPECT_STREQ(paste.memory, "hello");
  paste.Unload();
  EXPECT_EQ(calls, (std::vector<std::string>{"Allocate 6", "Save hello", "Clear", "Unload text",
                                              "Load", "Unload text"}));
}

TEST_F(ClipBoardTest, AllocateFailsWhenThePlatformGaveNoBuffer) {
  const struct {
    bool gives, answers, result;
  } cases[] = {
      {true, true, true},
      {false, true, false},  // "allocated" without a buffer
      {true, false, false},
      {false, false, false},
  };
  for (const auto& c : cases) {
    giveBuffer = c.gives;
    answer = c.answers;
    ClipBoard clipBoard{};
    EXPECT_EQ(clipBoard.Allocate(8), c.result) << c.gives << c.answers;
    clipBoard.Unload();
  }
}

TEST_F(ClipBoardTest, UnloadOfAnEmptyClipboardLeavesNoText) {
  ClipBoard clipBoard{};
  clipBoard.Unload();
  EXPECT_EQ(clipBoard.memory, nullptr);
  answer = false;
  EXPECT_FALSE(clipBoard.Load());
  EXPECT_EQ(clipBoard.memory, nullptr);
}

TEST_F(ClipBoardTest, WithoutAPlatformNothingIsReached) {
  gui->interfaceDriver = nullptr;
  ClipBoard clipBoard{};
  EXPECT_FALSE(clipBoard.Allocate(4));
  EXPECT_FALSE(clipBoard.Save());
  EXPECT_FALSE(clipBoard.Load());
  clipBoard.Unload();
  EXPECT_TRUE(calls.empty());
}

}  // namespace
