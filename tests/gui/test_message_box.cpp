// The message box in the loaded runtime on a software display: its lines,
// its size from them and from its buttons, the buttons of each type, the
// answers keys and clicks give when it runs modally, and the question a
// modified document asks before it closes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/Key.h"
#include "gui/PlatformEntry.h"
#include "gui/controls/Button.h"
#include "gui/dialogs/MessageBox.h"
#include "tests/support/skin_display_fixture.h"

// The platform's headers name their own message box function so.
#undef MessageBox

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;
using namespace ovrin::gui::dialogs;

namespace {

std::vector<std::string> LinesOf(const MessageBox* box) {
  std::vector<std::string> lines;
  for (auto* line = static_cast<MsgLine*>(box->lines.first); line; line = line->next) {
    EXPECT_EQ(int(strlen(line->text)), line->len);
    lines.push_back(line->text);
  }
  return lines;
}

// The box's own buttons, not its frame's.
std::vector<Button*> ButtonsOf(Window* box) {
  std::vector<Button*> buttons;
  for (Window* child = box->FirstChild(); child; child = child->next)
    if (oClass_IsDerived(child->_class, class_Button) && !child->style.Has(WindowBits::nonClient))
      buttons.push_back(static_cast<Button*>(child));
  return buttons;
}

// The message box open on the desktop, if any.
MessageBox* OpenBox() {
  for (Window* child = Desktop()->FirstChild(); child; child = child->next)
    if (oClass_IsDerived(child->_class, class_MessageBox) && child->created && !child->destroyed)
      return static_cast<MessageBox*>(child);
  return nullptr;
}

void Key(Window* window, uint key) {
  DispatchKey(window, window_OnKeyDown.vid, key, 0);
  DispatchKey(window, window_OnKeyUp.vid, key, 0);
}

class MessageBoxTest : public test::SkinDisplayFixture {
 protected:
  int passes = 0;

  void TearDown() override {
    test::platform.onProcessInput = nullptr;
    SkinDisplayFixture::TearDown();
  }

  // A box held by the test, not yet created.
  MessageBox* NewBox(MessageBoxType type, const char* contents) {
    MessageBox* box = NewMessageBox();
    oInstance_IncRef(box);
    windows.push_back(box);
    box->SetType(type);
    box->SetTextProperty("Question");
    box->SetContents(contents);
    return box;
  }

  MessageBox* Created(MessageBoxType type, const char* contents) {
    MessageBox* box = NewBox(type, contents);
    EXPECT_TRUE(box->Create());
    return box;
  }

  // While a modal box waits, the loop's input is `answer` given the box,
  // once; a box that never opens fails instead of waiting for ever.
  void AnswerWith(std::function<void(MessageBox*)> answer) {
    passes = 0;
    pending = std::move(answer);
    test::platform.onProcessInput = [this] { Step(); };
  }

  std::function<void(MessageBox*)> pending;

  void Step() {
    if (!pending) return;
    MessageBox* box = OpenBox();
    if (!box && ++passes <= 100) return;
    std::function<void(MessageBox*)> answer = std::move(pending);
    pending = nullptr;
    if (box)
      answer(box);
    else
      ADD_FAILURE() << "no message box opened";
  }

};

TEST_F(MessageBoxTest, ContentsAreCutIntoLinesAtEveryNewline) {
  const struct {
    const char* contents;
    std::vector<std::string> lines;
  } cases[] = {
      {"one line", {"one line"}},
      {"a\n\nb", {"a", "", "b"}},
      {"ends\n", {"ends", ""}},
      {"", {""}},
      {"cr\r\nstays", {"cr\r", "stays"}},
      {nullptr, {}},
  };
  MessageBox* box = NewBox(MessageBoxType::ok, nullptr);
  for (const auto& c : cases) {
    box->SetContents(c.contents);
    EXPECT_EQ(LinesOf(box), c.lines) << (c.contents ? c.contents : "null");
  }
}

TEST_F(MessageBoxTest, TheClientHoldsTheLinesAndTheButtonRowWhateverTheirLength) {
  std::string wide(3000, 'W');
  std::string tall;
  for (int i = 0; i < 300; i++) tall += "line\n";
  const struct {
    MessageBoxType type;
    const char* contents;
    int lines;
  } cases[] = {
      {MessageBoxType::yesNoCancel, "Short", 1},
      {MessageBoxType::ok, "Short", 1},
      {MessageBoxType::yesNo, wide.c_str(), 1},
      {MessageBoxType::okCancel, tall.c_str(), 301},
  };
  for (const auto& c : cases) {
    MessageBox* box = Created(c.type, c.contents);
    SCOPED_TRACE(int(c.type));
    ASSERT_GT(box->lineHeight, 0);
    EXPECT_EQ(box->linesHeight, c.lines * box->lineHeight);
    int row = c.type == MessageBoxType::yesNoCancel ? 208 : 144;
    EXPECT_EQ(box->clientSize.w, std::max(box->linesWidth, row) + 24);
    EXPECT_EQ(box->clientSize.h, std::max(box->linesHeight, 33) + 40);
  }
  // The short yesNoCancel box is the one the button row sizes.
  EXPECT_EQ(windows[0]->clientSize.w, 232);
  EXPECT_EQ(windows[0]->clientSize.h, 73);
  EXPECT_GT(static_cast<MessageBox*>(windows[2])->linesWidth, 3000);
}

TEST_F(MessageBoxTest, AnEmptyMiddleLineIsOneLineHighAndBlank) {
  MessageBox* box = Created(MessageBoxType::ok, "Wg\n\nWg");
  root = box;
  box->Update(nullptr);
  Pass();
  ASSERT_EQ(LinesOf(box).size(), 3u);
  int step = box->lineHeight;
  int top = (box->clientSize.h - box->linesHeight - 33) / 2;
  int left = (box->clientSize.w - box->linesWidth) / 2;
  // Black text pixels in each band of one line height; the box is its own
  // root, so its display's pixels are its own.
  auto inked = [&](int band) {
    int count = 0;
    for (int y = top + band * step; y < top + (band + 1) * step; y++)
      for (int x = left; x < left + box->linesWidth; x++)
        count += Pixel(box->clientStart.x + x, box->clientStart.y + y) == 0;
    return count;
  };
  EXPECT_GT(inked(0), 0);
  EXPECT_EQ(inked(1), 0);
  EXPECT_GT(inked(2), 0);
}

TEST_F(MessageBoxTest, EachTypeShowsItsButtonsInOrder) {
  const uint o = KeyValue(KeyCode::o), n = KeyValue(KeyCode::n), y = KeyValue(KeyCode::y),
             escape = KeyValue(KeyCode::escape);
  struct Expected {
    const char* caption;
    int offset;
    int id;
    uint hotKey;
  };
  const struct {
    MessageBoxType type;
    std::vector<Expected> buttons;
    const char* defaultCaption;
  } cases[] = {
      {MessageBoxType::ok, {{"OK", 0, ok, o}}, "OK"},
      {MessageBoxType::yesNo, {{"No", 40, no, n}, {"Yes", -40, yes, y}}, "Yes"},
      {MessageBoxType::okCancel, {{"Cancel", 40, cancel, escape}, {"OK", -40, ok, o}}, "OK"},
      {MessageBoxType::yesNoCancel,
       {{"No", 0, no, n}, {"Cancel", 72, cancel, escape}, {"Yes", -72, yes, y}},
       "Yes"},
      {MessageBoxType(7), {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    MessageBox* box = Created(c.type, "Which?");
    std::vector<Button*> buttons = ButtonsOf(box);
    ASSERT_EQ(buttons.size(), c.buttons.size());
    for (size_t i = 0; i < buttons.size(); i++) {
      Button* button = buttons[i];
      EXPECT_STREQ(button->text, c.buttons[i].caption);
      EXPECT_EQ(button->id, c.buttons[i].id);
      EXPECT_EQ(button->GetHotKey(), c.buttons[i].hotKey);
      EXPECT_EQ(button->size.w, 64);
      EXPECT_EQ(button->position.y + button->size.h, box->clientSize.h - 7) << button->text;
      int centre = button->position.x + button->size.w / 2 - box->clientSize.w / 2;
      EXPECT_NEAR(centre, c.buttons[i].offset, 1) << button->text;
    }
    if (c.defaultCaption) {
      ASSERT_NE(box->defaultControl, nullptr);
      EXPECT_STREQ(box->defaultControl->text, c.defaultCaption);
    }
  }
}

TEST_F(MessageBoxTest, KeysAnswerTheBoxThatRunsModally) {
  const uint enter = KeyValue(KeyCode::enter);
  const struct {
    MessageBoxType type;
    uint key;
    uint before;  // a key that moves the focus first, or 0
    DialogResult answer;
  } cases[] = {
      {MessageBoxType::yesNo, KeyValue(KeyCode::n), 0, no},
      {MessageBoxType::yesNo, KeyValue(KeyCode::y), 0, yes},
      {MessageBoxType::yesNo, enter, 0, yes},
      // The button an arrow key moves the focus to becomes the default.
      {MessageBoxType::yesNo, enter, KeyValue(KeyCode::left), no},
      {MessageBoxType::yesNo, enter, KeyValue(KeyCode::down), no},
      {MessageBoxType::yesNoCancel, KeyValue(KeyCode::escape), 0, cancel},
      {MessageBoxType::okCancel, KeyValue(KeyCode::keyPadEnter), 0, ok},
      {MessageBoxType::ok, KeyValue(KeyCode::o), 0, ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.type)) + " key " + std::to_string(c.key));
    MessageBox* box = NewBox(c.type, "Sure?");
    AnswerWith([&c](MessageBox* open) {
      if (c.before) Key(open, c.before);
      Key(open, c.key);
    });
    EXPECT_EQ(box->Modal(), c.answer);
    EXPECT_TRUE(box->destroyed);
  }
}

TEST_F(MessageBoxTest, AClickOnAButtonAnswersWithIt) {
  MessageBox* box = NewBox(MessageBoxType::yesNoCancel, "Sure?");
  AnswerWith([](MessageBox* open) {
    Button* cancelButton = ButtonsOf(open)[1];
    window_OnLeftButtonDown(cancelButton, 2, 2, 0);
    window_OnLeftButtonUp(cancelButton, 2, 2, 0);
  });
  EXPECT_EQ(box->Modal(), cancel);
}

// ---- A modified document's question ----

class CloseQuestion : public MessageBoxTest {
 protected:
  Window* frame = nullptr;
  Window* document = nullptr;
  std::vector<std::string> asked;  // the title, then the lines
  MessageBoxType askedType{};

  void SetUp() override {
    MessageBoxTest::SetUp();
    frame = root = Place(class_Window, nullptr, 0, 0, 300, 200, 0x808080);
    frame->SetTextProperty("Editor");
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    document = Place(class_Window, frame, 10, 10, 100, 80, 0xFFFFFF, 3);
    document->style.Set(WindowBits::isDocument, true);
    ASSERT_TRUE(document->Create());
    document->SetModifiedDocument(true);
  }

  void TearDown() override {
    if (document->created) document->SetModifiedDocument(false);
    MessageBoxTest::TearDown();
  }

  void Answer(uint key) {
    AnswerWith([this, key](MessageBox* box) {
      asked = {box->text ? box->text : ""};
      for (const std::string& line : LinesOf(box)) asked.push_back(line);
      askedType = box->type;
      Key(box, key);
    });
  }
};

TEST_F(CloseQuestion, CancelKeepsTheDocumentAndNoLetsItsChangesGo) {
  document->SetFileName("notes.txt");
  Answer(KeyValue(KeyCode::escape));
  EXPECT_FALSE(document->Destroy(0));
  EXPECT_TRUE(document->created);
  EXPECT_FALSE(document->closing);
  EXPECT_EQ(asked, (std::vector<std::string>{"Editor", "Save changes to notes.txt?"}));
  EXPECT_EQ(askedType, MessageBoxType::yesNoCancel);

  Answer(KeyValue(KeyCode::n));
  EXPECT_TRUE(document->Destroy(0));
  EXPECT_FALSE(document->created);
  // Closed, the document asks nothing more when its frame goes.
  asked.clear();
  Answer(KeyValue(KeyCode::escape));
  EXPECT_TRUE(frame->Destroy(0));
  EXPECT_TRUE(asked.empty());
  pending = nullptr;
}

TEST_F(CloseQuestion, YesKeepsTheDocumentWhereNothingCanSaveIt) {
  Answer(KeyValue(KeyCode::y));
  EXPECT_FALSE(document->Destroy(0));
  EXPECT_TRUE(document->created);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], "Save changes to Untitled " + std::to_string(document->documentID) + "?");
}

TEST_F(CloseQuestion, ALongFileNameIsAskedAboutWhole) {
  std::string name = std::string(3000, 'n') + ".txt";
  document->SetFileName(name.c_str());
  Answer(KeyValue(KeyCode::n));
  EXPECT_TRUE(document->Destroy(0));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], "Save changes to " + name + "?");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
