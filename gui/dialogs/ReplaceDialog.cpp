/*
 * Searches the edit box it is given for a text and replaces matches one at a time or all in one
 * run. A sequence begins with the first search, which records a bound, and goes on over further
 * clicks while continued is set. It ends when a search finds nothing, or has wrapped and reached
 * the bound, and then Report shows the counts and EndSequence resets the dialog. The selection in
 * the edit box carries state between clicks: the match selected by one click is what the next
 * click replaces or passes over. SetEditBox chooses between whole text and selection from what is
 * selected at that moment.
 */
#include "gui/dialogs/ReplaceDialog.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "com/memory.h"
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gui/dialogs/DialogControls.h"

using namespace ovrin;
using namespace ovrin::com;
using namespace ovrin::gui;
using namespace ovrin::gui::controls;

namespace ovrin::gui::dialogs {

Class* class_ReplaceDialog;

namespace {

PropertyGlobals property_ReplaceDialog_editBox;
PropertyGlobals property_ReplaceDialog_searchString;
PropertyGlobals property_ReplaceDialog_replaceString;
PropertyGlobals property_ReplaceDialog_wholeWord;
PropertyGlobals property_ReplaceDialog_matchCase;

// Put on the Replace button alone, so that FindClicked can serve both it and Find Next and still
// tell them apart.
constexpr int replaceId = 1;

ReplaceDialog* DialogOf(Window* window) { return static_cast<ReplaceDialog*>(window); }

struct Range {
  EditLine* startLine;
  int startY, startX;
  EditLine* endLine;
  int endY, endX;

  bool IsEmpty() const { return startY == endY && startX == endX; }
  // Positions alone decide; the line pointers are left out of the comparison.
  bool operator==(const Range& other) const {
    return startY == other.startY && startX == other.startX && endY == other.endY &&
           endX == other.endX;
  }
};

Range SelectionOf(const EditBox* box) {
  Range range{};
  box->GetSelPos(&range.startLine, &range.startY, &range.startX, &range.endLine, &range.endY,
                 &range.endX, true);
  return range;
}

void Restore(EditBox* box, const Range& range) {
  box->Select(range.startLine, range.startY, range.startX, range.endLine, range.endY, range.endX);
}

void EnableSearching(ReplaceDialog* dialog, bool enabled) {
  SetEnabled(dialog->findNext, enabled);
  SetEnabled(dialog->replace, enabled);
  SetEnabled(dialog->replaceAll, enabled);
}

void MakeDefault(Button* button) {
  if (button) button->SetIsDefault(true);
}

// The dialog as a new sequence finds it.
void EndSequence(ReplaceDialog* dialog) {
  // The counts stay as they are, since StartOrContinue zeroes them when the next sequence begins.
  // Clearing this flag is what makes it take a new bound.
  dialog->continued = false;
  SetEnabled(dialog->selection, false);
  SetChecked(dialog->wholeFile, true);
  MakeDefault(dialog->findNext);
}

bool InSelection(const ReplaceDialog* dialog) { return IsChecked(dialog->selection); }

// The bound keeps marking the same place in the text while replacements
// before it on its line change that line's length. A match that starts at
// the bound or after it lies in text the sequence has not passed yet, so the
// bound stays where it is and the sequence stops before its own replacement.
void AdjustBound(ReplaceDialog* dialog, int matchY, int matchStart, int matchEnd, int newLength) {
  // A match on another line cannot shift the bound's column. Only the first line of the match is
  // passed, so its two columns are taken to lie on one line.
  if (matchY != dialog->boundY || matchStart >= dialog->boundX) return;
  // With the bound at column 10, a match at 2 to 5 replaced by 5 characters moves it to 10 + 5 - 3
  // = 12. A match at 8 to 12 covers the bound, so with 2 new characters it lands just behind them,
  // at 10.
  if (matchEnd <= dialog->boundX)
    dialog->boundX += newLength - (matchEnd - matchStart);
  else
    dialog->boundX = matchStart + newLength;
}

// Starts a sequence or goes on with it; the selection as the click found it.
Range StartOrContinue(ReplaceDialog* dialog) {
  EditBox* box = dialog->editBox;
  Range found = SelectionOf(box);
  // Only the first click of a sequence sets the bound; later ones keep it, as moved by
  // AdjustBound, and go on counting.
  if (!dialog->continued) {
    dialog->wraps = dialog->foundCount = dialog->replacedCount = 0;
    // A search in the selection stops at the selection's end. A search of the whole text stops
    // where it started, once it has wrapped round to that place.
    if (InSelection(dialog)) {
      dialog->boundLine = found.endLine;
      dialog->boundY = found.endY;
      dialog->boundX = found.endX;
    } else {
      dialog->boundLine = found.startLine;
      dialog->boundY = found.startY;
      dialog->boundX = found.startX;
    }
  }
  // Selects the same range with its ends swapped, so that the search can meet the selected match
  // again. FindOrReplace relies on this to recognise the match of the previous click, and
  // ReplaceEveryMatch to include it.
  if (!found.IsEmpty())
    box->Select(found.endLine, found.endY, found.endX, found.startLine, found.startY, found.startX);
  return found;
}

// Both kinds of search leave their match selected, which PastTheBound and ReplaceSelected then
// read from the edit box. Only the search in the selection is given the bound; for the other,
// SequenceEnds does the stopping.
EditBoxFindResult SearchOnce(ReplaceDialog* dialog) {
  EditBox* box = dialog->editBox;
  const char* text = dialog->GetSearchString();
  if (InSelection(dialog))
    return box->FindInSelection(text, dialog->GetWholeWord(), dialog->GetMatchCase(),
                                dialog->boundLine, dialog->boundY, dialog->boundX);
  return box->Find(text, dialog->GetWholeWord(), dialog->GetMatchCase(), true);
}

bool PastTheBound(const ReplaceDialog* dialog) {
  const EditBox* box = dialog->editBox;
  return box->selY > dialog->boundY || (box->selY == dialog->boundY && box->selX >= dialog->boundX);
}

bool SequenceEnds(const ReplaceDialog* dialog) {
  return dialog->wraps == 2 || (dialog->wraps != 0 && PastTheBound(dialog));
}

// The selected match gives way to the replacement text.
void ReplaceSelected(ReplaceDialog* dialog) {
  EditBox* box = dialog->editBox;
  const char* with = dialog->GetReplaceString();
  int newLength = with ? static_cast<int>(strlen(with)) : 0;
  Range match = SelectionOf(box);
  // Must come before PutS, because it compares the old columns of the match with a bound not yet
  // shifted by the edit.
  AdjustBound(dialog, match.startY, match.startX, match.endX, newLength);
  box->PutS(with ? with : "");
  dialog->replacedCount++;
}

void ToCaret(EditBox* box, const BufferLocation& at) { box->GoToPosition(at.line, at.y, at.x); }

bool FindClicked(Window* window, Button* button, int, int, uint) {
  ReplaceDialog* dialog = DialogOf(window);
  // Without an edit box FindOrReplace answers false as well, so such a click also ends in the
  // report.
  if (!dialog->FindOrReplace(button && button->id == replaceId)) dialog->Report();
  return true;
}

bool ReplaceAllClicked(Window* window, Button*, int, int, uint) {
  DialogOf(window)->ReplaceEveryMatch();
  DialogOf(window)->Report();
  return true;
}

// A changed option would make the running sequence mix two kinds of search, so the sequence is
// dropped without a report. With no sequence running, the user's choice is left as clicked.
bool OptionClicked(Window* window, Button*, int, int, uint) {
  ReplaceDialog* dialog = DialogOf(window);
  if (dialog->continued) EndSequence(dialog);
  return true;
}

void FindWhatEdited(Window* window, EditBox* findWhat) {
  EnableSearching(DialogOf(window), !IsEmpty(findWhat->GetContents()));
}

bool Replace_OnKeyHit(Window* window, uint key, com::unichar ch) {
  return TypeInto(DialogOf(window)->findWhat, key, ch);
}

}  // namespace

bool ReplaceDialog::FindOrReplace(bool replaceSelected) {
  if (!editBox) return false;
  Range before = StartOrContinue(this);
  // Taken before the search moves the caret, so that a match beyond the bound can be undone by
  // going back here.
  BufferLocation remembered{editBox->line, editBox->y, editBox->x};
  EditBoxFindResult result = SearchOnce(this);
  if (result == notFound) {
    // Brings back the selection that StartOrContinue turned round.
    if (!before.IsEmpty()) Restore(editBox, before);
    return false;
  }
  // The search met the very text that was selected at the click, so this is the match to replace
  // or pass over, and a second search finds the next one. A match is thus counted when it is left,
  // not when it is first shown: with two matches, the click that leaves the second makes
  // foundCount 2.
  if (SelectionOf(editBox) == before) {
    if (replaceSelected) {
      ReplaceSelected(this);
      editBox->Update(nullptr);
    }
    result = SearchOnce(this);
    foundCount++;
  }
  if (result == wrapped) wraps++;
  if (result == notFound) return false;
  if (SequenceEnds(this)) {
    ToCaret(editBox, remembered);
    return false;
  }
  continued = true;
  // Enter now replaces the match just selected; EndSequence gives the default back to Find Next.
  MakeDefault(replace);
  return true;
}

void ReplaceDialog::ReplaceEveryMatch() {
  if (!editBox) return;
  Range before = StartOrContinue(this);
  for (;;) {
    // Taken anew in each round, so the caret ends up behind the last replacement and not at the
    // match that was refused.
    BufferLocation remembered{editBox->line, editBox->y, editBox->x};
    EditBoxFindResult result = SearchOnce(this);
    if (result == notFound) break;
    if (result == wrapped) wraps++;
    if (SequenceEnds(this)) {
      ToCaret(editBox, remembered);
      break;
    }
    ReplaceSelected(this);
    foundCount++;
  }
  // Only a search that replaced nothing may restore the range, because replacements would have
  // made its positions stale.
  if (foundCount == 0 && InSelection(this) && !before.IsEmpty()) Restore(editBox, before);
}

void ReplaceDialog::Report() {
  // Two counts of 11 characters and 28 of fixed text make 50 with the ending zero still to come,
  // so 64 is enough.
  char text[64];
  if (foundCount > 0)
    snprintf(text, sizeof text, "%d occurences found, %d replaced", foundCount, replacedCount);
  else
    snprintf(text, sizeof text, "Search string not found.");
  ShowMessage(this, "Search Finished", text);
  EndSequence(this);
}

void ReplaceDialog::SetEditBox(EditBox* value) {
  Hold(editBox, value);
  Range selected = value ? SelectionOf(value) : Range{};
  if (!value || selected.IsEmpty()) {
    SetEnabled(selection, false);
    SetChecked(wholeFile, true);
  } else if (selected.startY != selected.endY) {
    SetEnabled(selection, true);
    SetChecked(selection, true);
  } else {
    SetChecked(wholeFile, true);
    // One byte more than the selection, for the ending zero.
    char* text = static_cast<char*>(oSystem_New(value->SelSize() + 1));
    if (text) {
      value->GetSel(text, false);
      if (findWhat) findWhat->SetContents(text);
      oSystem_Delete(text);
    }
    // The selected text is itself a match, so Replace can act on it at the first click.
    MakeDefault(replace);
    EnableSearching(this, true);
  }
  FirePropertyWatchers(this, property_ReplaceDialog_editBox);
}

const char* ReplaceDialog::GetSearchString() const {
  return findWhat ? findWhat->GetContents() : nullptr;
}

void ReplaceDialog::SetSearchString(const char* value) {
  if (findWhat) findWhat->SetContents(value);
  // Keeps the buttons in step with the text, as FindWhatEdited does for typing.
  EnableSearching(this, !IsEmpty(value));
  FirePropertyWatchers(this, property_ReplaceDialog_searchString);
}

const char* ReplaceDialog::GetReplaceString() const {
  return replaceWith ? replaceWith->GetContents() : nullptr;
}

void ReplaceDialog::SetReplaceString(const char* value) {
  if (replaceWith) replaceWith->SetContents(value);
  FirePropertyWatchers(this, property_ReplaceDialog_replaceString);
}

bool32 ReplaceDialog::GetWholeWord() const { return IsChecked(wholeWord); }

void ReplaceDialog::SetWholeWord(bool32 value) {
  SetChecked(wholeWord, value);
  FirePropertyWatchers(this, property_ReplaceDialog_wholeWord);
}

bool32 ReplaceDialog::GetMatchCase() const { return IsChecked(matchCase); }

void ReplaceDialog::SetMatchCase(bool32 value) {
  SetChecked(matchCase, value);
  FirePropertyWatchers(this, property_ReplaceDialog_matchCase);
}

namespace {

void BindClick(Button* button, bool (*handler)(Window*, Button*, int, int, uint)) {
  if (!button) return;
  ButtonBodies bodies;
  bodies.NotifyClicked = handler;
  FillInstance(button, bodies);
}

Button* MakeSearchButton(ReplaceDialog* dialog, const char* text, int top, uint hotKey) {
  Button* button = MakeButton(dialog, text, {0, top, 10, 100, 0}, hotKey);
  // The Find what field starts empty; the buttons come on once it has text.
  SetEnabled(button, false);
  return button;
}

}  // namespace

bool ReplaceDialog::Construct(void* instance) {
  auto* dialog = static_cast<ReplaceDialog*>(static_cast<Instance*>(instance));
  SetUpDialog(dialog, "Replace", 432, 144);
  dialog->SetBorderStyle(WindowBits::fixed);
  dialog->replaceWith =
      MakeTextField(dialog, "Replace with:", {124, 35, 120, 0, 20}, KeyValue(PredefinedKey::altP));
  dialog->replaceWithLabel = MakeLabel(dialog, nullptr, 10, 35, dialog->replaceWith);
  dialog->wholeWord =
      MakeOption(dialog, "Whole word only", 10, 65, KeyValue(PredefinedKey::altW), false);
  dialog->matchCase =
      MakeOption(dialog, "Match case", 10, 85, KeyValue(PredefinedKey::altC), false);
  // InSelection asks this option alone, while EndSequence and SetEditBox leave it by checking
  // wholeFile, so the two must exclude each other.
  dialog->selection = MakeOption(dialog, "Selection", 180, 85, KeyValue(PredefinedKey::altS), true);
  dialog->wholeFile =
      MakeOption(dialog, "Whole File", 180, 105, KeyValue(PredefinedKey::altH), true);
  dialog->replaceIn = MakeLabel(dialog, "Replace In", 180, 65, nullptr);
  dialog->findNext = MakeSearchButton(dialog, "Find Next", 10, KeyValue(PredefinedKey::altF));
  dialog->replace = MakeSearchButton(dialog, "Replace", 42, KeyValue(PredefinedKey::altR));
  dialog->replaceAll = MakeSearchButton(dialog, "Replace All", 75, KeyValue(PredefinedKey::altA));
  dialog->cancel = MakeButton(dialog, "Cancel", {0, 106, 10, 100, 0}, KeyValue(KeyCode::escape));
  dialog->findWhat =
      MakeTextField(dialog, "Find what:", {124, 10, 120, 0, 20}, KeyValue(PredefinedKey::altN));
  dialog->findWhatLabel = MakeLabel(dialog, nullptr, 10, 10, dialog->findWhat);
  // A missing control leaves the dialog without handlers, yet construction still counts as
  // successful.
  if (!dialog->findNext || !dialog->wholeFile || !dialog->findWhat) return true;
  dialog->wholeFile->SetChecked(true);
  dialog->findNext->SetIsDefault(true);
  dialog->findNext->options.Set(ButtonBits::keyRepeat, true);
  dialog->replace->options.Set(ButtonBits::keyRepeat, true);
  dialog->replace->id = replaceId;
  BindClick(dialog->findNext, FindClicked);
  BindClick(dialog->replace, FindClicked);
  BindClick(dialog->replaceAll, ReplaceAllClicked);
  CloseOnClick(dialog->cancel);
  for (Button* option :
       {dialog->wholeWord, dialog->matchCase, dialog->selection, dialog->wholeFile})
    BindClick(option, OptionClicked);
  EditBoxBodies findWhat;
  findWhat.NotifyUpdate = FindWhatEdited;
  FillInstance(dialog->findWhat, findWhat);
  return true;
}

void ReplaceDialog::Destruct(void* instance) {
  auto* dialog = static_cast<ReplaceDialog*>(static_cast<Instance*>(instance));
  // Comes first because SetEditBox still works on selection and wholeFile, which are released
  // below.
  dialog->SetEditBox(nullptr);
  Release(dialog->replaceWith);
  Release(dialog->replaceWithLabel);
  Release(dialog->wholeWord);
  Release(dialog->matchCase);
  Release(dialog->selection);
  Release(dialog->wholeFile);
  Release(dialog->replaceIn);
  Release(dialog->findNext);
  Release(dialog->replace);
  Release(dialog->replaceAll);
  Release(dialog->cancel);
  Release(dialog->findWhat);
  Release(dialog->findWhatLabel);
}

namespace {

// Each row gives name, type, setter, getter and the globals its setter passes to the watchers. The
// editBox property has no getter and can only be set.
const PropertyDecl replaceProperties[] = {
    {"editBox", "ovrin::gui::controls::EditBox", MethodThunk<&ReplaceDialog::SetEditBox>::Call,
     nullptr, &property_ReplaceDialog_editBox},
    {"searchString", "char *", MethodThunk<&ReplaceDialog::SetSearchString>::Call,
     MethodThunk<&ReplaceDialog::GetSearchString>::Call, &property_ReplaceDialog_searchString},
    {"replaceString", "char *", MethodThunk<&ReplaceDialog::SetReplaceString>::Call,
     MethodThunk<&ReplaceDialog::GetReplaceString>::Call, &property_ReplaceDialog_replaceString},
    {"wholeWord", "bool", MethodThunk<&ReplaceDialog::SetWholeWord>::Call,
     MethodThunk<&ReplaceDialog::GetWholeWord>::Call, &property_ReplaceDialog_wholeWord},
    {"matchCase", "bool", MethodThunk<&ReplaceDialog::SetMatchCase>::Call,
     MethodThunk<&ReplaceDialog::GetMatchCase>::Call, &property_ReplaceDialog_matchCase},
};

}  // namespace

}  // namespace ovrin::gui::dialogs

using namespace ovrin::gui::dialogs;

void RegisterModule_ReplaceDialog(Module* module) {
  ClassRegistration dialog = DeclareClass<ReplaceDialog, Window>(
      &class_ReplaceDialog, "ovrin::gui::dialogs::ReplaceDialog", "ovrin::gui::Window", module);
  WindowBodies bodies;
  bodies.OnKeyHit = Replace_OnKeyHit;
  dialog.Fill(bodies);
  AddProperties(dialog.cls, replaceProperties);
}

void UnregisterModule_ReplaceDialog(Module* module) {
  // Takes the same table as the registration, so a property added there is forgotten here too.
  ForgetProperties(module, replaceProperties);
  if (BelongsToProgram(module)) class_ReplaceDialog = nullptr;
}
