// The message box in the loaded runtime on a software display: its lines,
// its size from them and from its buttons, the buttons of each type, the
// answers keys and clicks give when it runs modally, and the question a
// modified document asks before it closes. Then the window list beside it:
// the document windows it offers and the one it answers with.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gui/Key.h"
#include "gui/PlatformEntry.h"
#include "gui/controls/Button.h"
#include "gui/WindowStates.h"
#include "gui/controls/ListBox.h"
#include "gui/dialogs/FileDialog.h"
#include "gui/dialogs/MessageBox.h"
#include "gui/dialogs/WindowList.h"
#include "tests/support/dialog_input.h"
#include "tests/support/skin_display_fixture.h"

// The platform's headers name their own message box function so.
#undef MessageBox

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;
using namespace ovrin::gui::dialogs;

namespace {

// Opens message boxes and window lists, answers them from inside their modal loops, and checks
// text, layout, buttons and results. A modal call does not return until it is answered, so a test
// first installs an input hook on test::platform and then makes the call; the hook runs during the
// loop and presses a key or a button. The message box tests arm one answer at a time through
// AnswerWith and Step, while the window list tests install hooks of their own. Helpers such as
// LinesOf read the open dialog, and LinesOf also checks that each line's stored length matches its
// text.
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
  // The result follows child order, which is not the order from left to right; tests that pick a
  // button by index depend on it.
  std::vector<Button*> buttons;
  for (Window* child = box->FirstChild(); child; child = child->next)
    if (oClass_IsDerived(child->_class, class_Button) && !child->style.Has(WindowBits::nonClient))
      buttons.push_back(static_cast<Button*>(child));
  return buttons;
}

// The message box open on the desktop, if any.
MessageBox* OpenBox() { return static_cast<MessageBox*>(test::OpenOnDesktop(class_MessageBox)); }

void Key(Window* window, uint key) { test::PressKey(window, key); }

// AnswerWith stores an answer in pending and installs Step as the input hook. Step hands the box
// to that answer once it is open, then does nothing until another answer is armed.
class MessageBoxTest : public test::SkinDisplayFixture {
 protected:
  int passes = 0;

  void TearDown() override {
    // The hook captures this fixture, so it has to be gone before the fixture is.
    test::platform.onProcessInput = nullptr;
    SkinDisplayFixture::TearDown();
  }

  // A box held by the test, not yet created.
  MessageBox* NewBox(MessageBoxType type, const char* contents) {
    // The box is referenced and also recorded in windows, where a test can find its boxes by index
    // in the order they were made.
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
    // The count starts again with each answer, so waiting for an earlier box does not use up the
    // passes of the next.
    passes = 0;
    pending = std::move(answer);
    test::platform.onProcessInput = [this] { Step(); };
  }

  // Empty when no answer is armed or the last one has been used.
  std::function<void(MessageBox*)> pending;

  void Step() {
    if (!pending) return;
    MessageBox* box = OpenBox();
    // Passes are counted only while no box is open: calls 1 to 100 return and wait, and call 101
    // goes on to report the failure.
    if (!box && ++passes <= 100) return;
    // The answer is taken out of pending before it runs, so if closing the box leads to another
    // round of input, Step finds nothing to do instead of answering twice. The explicit null is
    // needed because a moved-from std::function has no specified content.
    std::function<void(MessageBox*)> answer = std::move(pending);
    pending = nullptr;
    if (box)
      answer(box);
    else
      ADD_FAILURE() << "no message box opened";
  }

};

TEST_F(MessageBoxTest, ContentsAreCutIntoLinesAtEveryNewline) {
  // Only the newline cuts, so a carriage return stays in its line. A trailing newline leaves an
  // empty last line, empty text is still one line, and null gives no lines at all.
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
  // One box takes all the contents in turn, which also shows that SetContents replaces the earlier
  // lines rather than adding to them.
  MessageBox* box = NewBox(MessageBoxType::ok, nullptr);
  for (const auto& c : cases) {
    box->SetContents(c.contents);
    EXPECT_EQ(LinesOf(box), c.lines) << (c.contents ? c.contents : "null");
  }
}

TEST_F(MessageBoxTest, TheClientHoldsTheLinesAndTheButtonRowWhateverTheirLength) {
  std::string wide(3000, 'W');
  std::string tall;
  // 300 newlines make 301 lines, the last of them empty.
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
    // A zero height would make the following product check pass without meaning anything.
    ASSERT_GT(box->lineHeight, 0);
    EXPECT_EQ(box->linesHeight, c.lines * box->lineHeight);
    // The row's width follows from buttons 64 wide: three with centres 72 apart take 2 * 72 + 64 =
    // 208, and two with centres 80 apart take 80 + 64 = 144. A box with a single OK button keeps
    // the width for two.
    int row = c.type == MessageBoxType::yesNoCancel ? 208 : 144;
    // The wider of text and button row sets the width, plus 24. The height is that of the lines,
    // but at least 33, plus 40 that takes in the button row.
    EXPECT_EQ(box->clientSize.w, std::max(box->linesWidth, row) + 24);
    EXPECT_EQ(box->clientSize.h, std::max(box->linesHeight, 33) + 40);
  }
  // The short yesNoCancel box is the one the button row sizes.
  EXPECT_EQ(windows[0]->clientSize.w, 232);
  // For the short box this gives 208 + 24 = 232 and 33 + 40 = 73.
  EXPECT_EQ(windows[0]->clientSize.h, 73);
  EXPECT_GT(static_cast<MessageBox*>(windows[2])->linesWidth, 3000);
}

TEST_F(MessageBoxTest, AnEmptyMiddleLineIsOneLineHighAndBlank) {
  MessageBox* box = Created(MessageBoxType::ok, "Wg\n\nWg");
  // As the root, the box is what Pass draws and Pixel reads.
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
    // Counts only pure black, so a pixel blended at the edge of a letter does not count. Bands are
    // half open and share no row of pixels.
    int count = 0;
    for (int y = top + band * step; y < top + (band + 1) * step; y++)
      for (int x = left; x < left + box->linesWidth; x++)
        count += Pixel(box->clientStart.x + x, box->clientStart.y + y) == 0;
    return count;
  };
  EXPECT_GT(inked(0), 0);
  // The empty line must keep its full height for this to hold: if it collapsed, the third line's
  // letters would move up into this band.
  EXPECT_EQ(inked(1), 0);
  EXPECT_GT(inked(2), 0);
}

TEST_F(MessageBoxTest, EachTypeShowsItsButtonsInOrder) {
  const uint o = KeyValue(KeyCode::o), n = KeyValue(KeyCode::n), y = KeyValue(KeyCode::y),
             escape = KeyValue(KeyCode::escape);
  // The offset is measured from the middle of the client area to the middle of the button,
  // negative to the left.
  struct Expected {
    const char* caption;
    int offset;
    int id;
    uint hotKey;
  };
  // Buttons are listed in child order, so yesNoCancel starts with No in the middle. The last case
  // is a value other than the four types above it; it must give a box without buttons.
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
    // The sizes have to agree before the loop indexes both vectors.
    ASSERT_EQ(buttons.size(), c.buttons.size());
    for (size_t i = 0; i < buttons.size(); i++) {
      Button* button = buttons[i];
      EXPECT_STREQ(button->text, c.buttons[i].caption);
      EXPECT_EQ(button->id, c.buttons[i].id);
      EXPECT_EQ(button->GetHotKey(), c.buttons[i].hotKey);
      EXPECT_EQ(button->size.w, 64);
      // The bottom edge of each button lies 7 pixels above the end of the client area.
      EXPECT_EQ(button->position.y + button->size.h, box->clientSize.h - 7) << button->text;
      // In a client 232 wide, Cancel at x 156 gives 156 + 32 - 116 = 40 + 32 = 72. One pixel of
      // tolerance covers the halving of odd widths.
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
  // Enter gives the default button's answer, so Yes without a focus change, while a letter or
  // Escape works through the button's hot key.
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
    // The box is not created here; it opens inside Modal, and Step waits for that.
    MessageBox* box = NewBox(c.type, "Sure?");
    // Capturing the case by reference is enough, because Modal returns before the loop moves on.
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
    // Child order for yesNoCancel is No, Cancel, Yes, so index 1 is Cancel.
    Button* cancelButton = ButtonsOf(open)[1];
    // The click is a press and a release at the same point, in the button's own coordinates.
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
  // Filled by the answer while the box is open, since the test cannot look at the box after
  // Destroy returns.
  std::vector<std::string> asked;  // the title, then the lines
  MessageBoxType askedType{};

  void SetUp() override {
    MessageBoxTest::SetUp();
    frame = root = Place(class_Window, nullptr, 0, 0, 300, 200, 0x808080);
    // The question's title is expected to be this text, so it comes from the frame and not from
    // the document.
    frame->SetTextProperty("Editor");
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    document = Place(class_Window, frame, 10, 10, 100, 80, 0xFFFFFF, 3);
    document->style.Set(WindowBits::isDocument, true);
    ASSERT_TRUE(document->Create());
    // The modified flag is what makes Destroy ask; without it the tests would wait for no
    // question.
    document->SetModifiedDocument(true);
  }

  void TearDown() override {
    // A document still modified would ask again when closed, and the base TearDown removes the
    // hook that could answer.
    if (document->created) document->SetModifiedDocument(false);
    MessageBoxTest::TearDown();
  }

  void Answer(uint key) {
    // The key is captured by value because the answer runs later, after this method has returned.
    AnswerWith([this, key](MessageBox* box) {
      // Assigning a new list drops the previous question's text, so asked describes only the
      // latest box.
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
  // Destroy runs the question's modal loop and returns false when the user cancels.
  EXPECT_FALSE(document->Destroy(0));
  EXPECT_TRUE(document->created);
  // The closing mark must be taken back too, so that the second attempt below starts afresh.
  EXPECT_FALSE(document->closing);
  EXPECT_EQ(asked, (std::vector<std::string>{"Editor", "Save changes to notes.txt?"}));
  EXPECT_EQ(askedType, MessageBoxType::yesNoCancel);

  // Step has used up the first answer, so each new Destroy that may ask needs its own.
  Answer(KeyValue(KeyCode::n));
  EXPECT_TRUE(document->Destroy(0));
  EXPECT_FALSE(document->created);
  // Closed, the document asks nothing more when its frame goes.
  asked.clear();
  // An answer is armed although none should be needed: an unexpected question would then fill
  // asked and fail the check instead of blocking the test.
  Answer(KeyValue(KeyCode::escape));
  EXPECT_TRUE(frame->Destroy(0));
  EXPECT_TRUE(asked.empty());
  // The answer was never used, so it is dropped by hand.
  pending = nullptr;
}

TEST_F(CloseQuestion, YesKeepsTheDocumentWhenNoNameIsChosenForIt) {
  Answer(KeyValue(KeyCode::y));
  // Saving an untitled document asks for a name: the dialog is cancelled.
  std::function<void()> answerQuestion = test::platform.onProcessInput;
  int cancelled = 0;
  // The file dialog is looked for first and cancelled; any other round of input goes to the saved
  // hook, which is Step, and that answers the question with Yes.
  test::platform.onProcessInput = [&] {
    if (Window* names = test::OpenOnDesktop(class_FileDialog)) {
      cancelled++;
      Key(names, KeyValue(KeyCode::escape));
      return;
    }
    answerQuestion();
  };
  // Cancelling the name stops the saving, which stops the closing, so the document survives with
  // its changes.
  EXPECT_FALSE(document->Destroy(0));
  EXPECT_EQ(cancelled, 1);
  EXPECT_TRUE(document->created);
  ASSERT_EQ(asked.size(), 2u);
  // An untitled document is named by its documentID, which the test reads instead of assuming a
  // number.
  EXPECT_EQ(asked[1], "Save changes to Untitled " + std::to_string(document->documentID) + "?");
}

TEST_F(CloseQuestion, ALongFileNameIsAskedAboutWhole) {
  // The question comes to 16 + 3004 + 1 = 3021 characters and must arrive uncut and as a single
  // line.
  std::string name = std::string(3000, 'n') + ".txt";
  document->SetFileName(name.c_str());
  Answer(KeyValue(KeyCode::n));
  EXPECT_TRUE(document->Destroy(0));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], "Save changes to " + name + "?");
}

// ---- The window list ----

class WindowListTest : public MessageBoxTest {
 protected:
  Window* frame = nullptr;
  std::vector<Window*> documents;

  void SetUp() override {
    MessageBoxTest::SetUp();
    frame = root = Place(class_Window, nullptr, 0, 0, 400, 300, 0x808080);
    root->SetDisplayDriver("LFB");
    ASSERT_TRUE(root->Create());
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
      Window* document = Place(class_Window, frame, 10, 10, 100, 80, 0xFFFFFF, 3);
      // The isActiveClient bit puts a window among those listed; the tool window further down
      // lacks it.
      document->style.Set(WindowBits::isActiveClient | WindowBits::isDocument, true);
      document->SetFileName(name);
      ASSERT_TRUE(document->Create());
      documents.push_back(document);
    }
    // One modified document shows that the list uses the composed caption, which becomes "two.txt
    // *", and not the bare file name.
    documents[1]->SetModifiedDocument(true);
    // Neither a tool window outside the cycle of documents nor a frame part is listed.
    Window* tool = Place(class_Window, frame, 200, 10, 50, 50, 0xFFFFFF);
    ASSERT_TRUE(tool->Create());
    Window* part = Place(class_Window, frame, 200, 100, 50, 50, 0xFFFFFF);
    // This child has the listing bit but is non-client, so it shows that the bit alone is not
    // enough.
    part->style.Set(WindowBits::isActiveClient, true);
    part->SetNonClient(true);
    ASSERT_TRUE(part->Create());
  }

  void TearDown() override {
    // With the flags cleared, closing the documents raises no question that would find no answer.
    for (Window* document : documents) document->SetModifiedDocument(false);
    MessageBoxTest::TearDown();
  }

  static std::vector<std::string> Rows(ListBox* list) {
    std::vector<std::string> rows;
    for (DataRow* row = list->FirstRow(); row; row = row->GetNextRow())
      rows.push_back(row->GetString() ? row->GetString() : "");
    return rows;
  }

  // A tag of 0 becomes a null pointer, which is how the tests recognise a list closed without a
  // choice.
  static Window* TagWindow(int tag) { return reinterpret_cast<Window*>(intptr_t(tag)); }

  // Runs a list over the frame; `choose` acts on it once it is open.
  Window* Run(std::function<void(WindowList*)> choose) {
    WindowList* list = NewWindowList();
    EXPECT_NE(list, nullptr);
    oInstance_IncRef(list);
    // The list offers the document windows of its master, so this has to be set before Modal.
    list->SetMaster(frame);
    int steps = 0;
    test::platform.onProcessInput = [&] {
      if (!list->created || list->destroyed) return;
      // The choice must close the list in the first round. If a second round still finds it open,
      // the test fails and the list is destroyed, which lets Modal return.
      if (++steps > 1) {
        ADD_FAILURE() << "the list did not close";
        list->Destroy(0);
        return;
      }
      choose(list);
    };
    // The modal result is the tag of the chosen row, read back as a window.
    Window* chosen = TagWindow(list->Modal());
    oInstance_DecRef(list);
    return chosen;
  }
};

TEST_F(WindowListTest, OffersTheDocumentWindowsInChildOrderUnderTheirCaptions) {
  // Activating raises a window to the end of the child list, so the order is no longer that of
  // creation.
  Activate(documents[2]);
  Activate(documents[0]);
  std::vector<std::string> captions;
  std::vector<Window*> expected;
  // The expected rows are read from the frame's own child list, with children other than the three
  // documents left out.
  for (Window* child = frame->FirstChild(); child; child = child->next) {
    if (std::find(documents.begin(), documents.end(), child) == documents.end()) continue;
    char caption[256];
    child->ComposeCaption(caption, sizeof caption);
    captions.push_back(caption);
    expected.push_back(child);
  }
  ASSERT_EQ(captions.size(), 3u);
  Run([&](WindowList* list) {
    EXPECT_EQ(Rows(list->windowsList), captions);
    std::vector<Window*> tags;
    for (DataRow* row = list->windowsList->FirstRow(); row; row = row->GetNextRow())
      tags.push_back(TagWindow(row->tag));
    EXPECT_EQ(tags, expected);
    Key(list, KeyValue(KeyCode::escape));
  });
  EXPECT_NE(std::find(captions.begin(), captions.end(), "two.txt *"), captions.end());
  // Child order runs from the bottom of the z-order: the active window, raised, comes last.
  EXPECT_EQ(expected.back(), documents[0]);
}

TEST_F(WindowListTest, OkAndADoubleClickAnswerWithTheRowsWindowAndCancelWithNone) {
  // The row is an index from 0. The cancelling cases also select a row, so a null answer shows
  // that the selection was ignored.
  const struct {
    const char* how;
    int row;
    bool choosesRow;
  } cases[] = {
      {"ok", 1, true},
      {"double click", 2, true},
      {"escape", 1, false},
      {"cancel", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Window* rowWindow = nullptr;
    Window* chosen = Run([&](WindowList* list) {
      ListBox* rows = list->windowsList;
      DataRow* row = rows->FirstRow();
      for (int i = 0; i < c.row && row; i++) row = row->GetNextRow();
      // A failure here leaves only the callback; the list stays open, and the second round in Run
      // closes it.
      ASSERT_NE(row, nullptr);
      rows->SetCurrentRow(row);
      rowWindow = TagWindow(row->tag);
      std::string how = c.how;
      if (how == "ok") Key(list, KeyValue(KeyCode::enter));
      if (how == "escape") Key(list, KeyValue(KeyCode::escape));
      if (how == "cancel") {
        test::ClickButton(list->cancelButton);
      }
      if (how == "double click") {
        // Two pixels below the row's top edge: with no header and rows 16 high, row 2 is hit at 2
        // * 16 + 2 = 34.
        int y = rows->HeaderHeight() + row->index * rows->rowHeight + 2;
        window_OnLeftButtonDown(rows, 5, y, 0);
        window_OnLeftButtonUp(rows, 5, y, 0);
        // The double click follows a complete press and release, in the order a mouse would
        // deliver them.
        window_OnLeftDoubleClick(rows, 5, y, 0);
      }
    });
    EXPECT_EQ(chosen, c.choosesRow ? rowWindow : nullptr);
  }
}

// The window command: the chosen document comes forward, maximized when the
// active one is, restored when it was minimized.
TEST_F(WindowListTest, TheWindowsCommandBringsTheChosenDocumentForward) {
  // Installs a hook that selects the row tagged with the wanted window and presses Enter. The
  // window is captured by value because the hook runs after this lambda has returned.
  auto choose = [this](Window* wanted) {
    test::platform.onProcessInput = [wanted] {
      auto* list = static_cast<WindowList*>(test::OpenOnDesktop(class_WindowList));
      if (!list) return;
      for (DataRow* row = list->windowsList->FirstRow(); row; row = row->GetNextRow())
        if (TagWindow(row->tag) == wanted) list->windowsList->SetCurrentRow(row);
      Key(list, KeyValue(KeyCode::enter));
    };
  };
  Activate(documents[0]);
  SetState(documents[0], maximized, true, 0);
  choose(documents[1]);
  // The command runs the list modally, so the hook must be in place before the call.
  EXPECT_TRUE(MenuWindowWindows(frame, nullptr, 0));
  EXPECT_EQ(frame->activeChild, documents[1]);
  EXPECT_EQ(documents[1]->state, maximized);

  // The maximized state is taken away first; otherwise the next document would take it over and
  // the test could not show a plain restore.
  SetState(documents[1], normal, true, 0);
  SetState(documents[2], minimized, false, 0);
  choose(documents[2]);
  EXPECT_TRUE(MenuWindowWindows(frame, nullptr, 0));
  EXPECT_EQ(frame->activeChild, documents[2]);
  EXPECT_EQ(documents[2]->state, normal);
}

}  // namespace

// The environment must be registered before the run starts, because the fixtures create their
// windows in the runtime it loads.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ovrin::test::LoadedRuntime);
  return RUN_ALL_TESTS();
}
