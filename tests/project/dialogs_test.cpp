// The progress dialog and the two question dialogs: design, texts from the
// language text file, buttons and answers; showing a form inside a host.
#include <gtest/gtest.h>

#include <string>

#include "copyjobs/copy_jobs.h"
#include "platform/files.h"
#include "project/copy_dlg.h"
#include "project/question_dlg.h"
#include "project/question_dlg_small.h"
#include "startup/conventions.h"
#include "startup/embed.h"
#include "startup/globals.h"
#include "tests/project/project_fixture.h"

namespace zel {
namespace {

// Texts writes its entries under [GLOBAL] in this file and makes it the language file.
const char kLang[] = "e:\\lang\\texts.txt";

class DialogsTest : public test::ProjectTest {
 protected:
  void Texts(const std::string& entries) {
    machine.WriteFile(kLang, "[GLOBAL]\r\n" + entries);
    State().LanguageFile = kLang;
  }
};

TEST_F(DialogsTest, ProgressDialogLoadsItsDesignAndTexts) {
  struct Case {
    const char* name;
    const char* languageFile;  // nullptr: none; else its entries
    const char* cancel;
    const char* end;
  };
  // nullptr leaves no language file set. An empty string points to a file in a folder that does
  // not exist. Both cases keep the English design captions. Text456 gives the cmdCancel caption
  // and Text1063 the CmdEnd caption.
  const Case cases[] = {
      {"no text file", nullptr, "Cancel", "Cancel"},
      {"missing file", "", "Cancel", "Cancel"},
      {"without Text1063", "Text456=Abbrechen\r\n", "Abbrechen", "Cancel"},
      {"complete", "Text456=Abbrechen\r\nText1063=Beenden\r\n", "Abbrechen", "Beenden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A freshly built dialog each round, not yet loaded. Interactive is cleared so the check can
    // show that Load sets it.
    ResetProgressDialog();
    State().Interactive = false;
    State().LanguageFile.clear();
    if (c.languageFile && *c.languageFile) Texts(c.languageFile);
    if (c.languageFile && !*c.languageFile) State().LanguageFile = "e:\\nowhere\\texts.txt";
    CopyDlg& dialog = ProgressDialog();
    EXPECT_FALSE(dialog.Loaded());
    dialog.Load();
    EXPECT_TRUE(State().Interactive);
    EXPECT_EQ(dialog.Get("cmdCancel", "Caption"), c.cancel);
    EXPECT_EQ(dialog.Get("CmdEnd", "Caption"), c.end);
  }
  CopyDlg& dialog = ProgressDialog();
  EXPECT_EQ(dialog.Get("", "Caption"), " ");
  EXPECT_EQ(dialog.Get("", "Width"), "5115");
  EXPECT_EQ(dialog.Get("", "Height"), "3210");
  EXPECT_EQ(dialog.Get("", "ControlBox"), "False");
  EXPECT_EQ(dialog.Get("lblError", "Caption"), "Check e:\\temp");
  EXPECT_FALSE(dialog.GetBool("lblError", "Visible"));
  EXPECT_EQ(dialog.Get("Label3", "Caption"), "--");
  EXPECT_FALSE(dialog.GetBool("Label3", "Visible"));
  EXPECT_FALSE(dialog.GetBool("lblFile", "Visible"));
  EXPECT_EQ(dialog.Get("lblFrom", "Caption"), "");
  EXPECT_FALSE(dialog.GetBool("List1", "Visible"));
  EXPECT_FALSE(dialog.GetBool("CmdEnd", "Visible"));
  EXPECT_TRUE(dialog.GetBool("cmdCancel", "Visible"));
  // CmdEnd sits in the same place as cmdCancel.
  EXPECT_EQ(dialog.Get("CmdEnd", "Left"), dialog.Get("cmdCancel", "Left"));
  EXPECT_TRUE(dialog.GetBool("File1", "Hidden"));
  // The engine's contract: no Frame1, no lblProgress; the bar takes the progress.
  EXPECT_FALSE(dialog.Has("Frame1"));
  EXPECT_FALSE(dialog.Has("lblProgress"));
  EXPECT_TRUE(dialog.HasProp("ProgressBar1", "Value"));
}

TEST_F(DialogsTest, CancelAsksAndOnlyYesStopsTheRun) {
  Texts("Text981=Wirklich abbrechen?\r\nText594=Ja\r\nText595=Nein\r\n");
  CopyDlg& dialog = ProgressDialog();
  dialog.Show();
  dialog.Set("", "Caption", "Project transfer");

  // The click is queued until the question form is shown. "Nein" is matched by caption.
  view.ClickWhenShown("QuestionDlgSmall", "Nein");
  ui::ClickButton(dialog, "cmdCancel");
  EXPECT_TRUE(view.AllClicked());
  EXPECT_FALSE(Jobs().CancelRequested);
  // The question's title is the progress dialog's caption at the time of the click.
  EXPECT_EQ(view.captions.back(), "QuestionDlgSmall|Project transfer|Wirklich abbrechen?");

  view.ClickWhenShown("QuestionDlgSmall", "Ja");
  ui::ClickButton(dialog, "cmdCancel");
  EXPECT_TRUE(Jobs().CancelRequested);
  // A yes sets the cancel request but leaves the progress dialog showing.
  EXPECT_TRUE(dialog.Visible());
  // The question is gone by then.
  for (ui::Form* f : ui::LoadedForms()) EXPECT_NE(f->Name(), "QuestionDlgSmall");
}

TEST_F(DialogsTest, UnloadStopsARunAndEndEndsTheProgram) {
  CopyDlg& dialog = ProgressDialog();
  dialog.Show();
  dialog.Unload();
  EXPECT_TRUE(Jobs().CancelRequested);

  // Cancel state and dialog are reset, so the second half starts with no cancel request.
  Jobs() = CopyJobState();
  ResetProgressDialog();
  CopyDlg& again = ProgressDialog();
  again.Show();
  again.SetBool("CmdEnd", "Visible", true);
  EXPECT_THROW(ui::ClickButton(again, "CmdEnd"), ProgramEnd);
  // At once, without the unload.
  EXPECT_FALSE(Jobs().CancelRequested);
  EXPECT_TRUE(again.Loaded());
}

TEST_F(DialogsTest, SmallQuestionTakesCaptionsFromTheTextFile) {
  struct Case {
    const char* entries;
    const char* yes;
    const char* no;
  };
  // Without the texts, the captions are the English "&Yes" and "&No". With Text594 and Text595, an
  // "&" is put in front of each text.
  const Case cases[] = {{"", "&Yes", "&No"}, {"Text594=Ja\r\nText595=Nein\r\n", "&Ja", "&Nein"}};
  for (const Case& c : cases) {
    Texts(c.entries);
    for (bool answerYes : {true, false}) {
      QuestionDlgSmall question;
      EXPECT_EQ(question.Get("Command1", "Caption"), "&Ja");  // the design, before loading
      view.ClickWhenShown("QuestionDlgSmall", answerYes ? "Command1" : "Command2");
      EXPECT_EQ(question.Question("Title", "Sure?"), answerYes);
      // Question unloads the form after the answer, yet its captions, title and label stay
      // readable.
      EXPECT_FALSE(question.Loaded());
      EXPECT_EQ(question.Get("Command1", "Caption"), c.yes);
      EXPECT_EQ(question.Get("Command2", "Caption"), c.no);
      EXPECT_EQ(question.Get("", "Caption"), "Title");
      EXPECT_EQ(question.Get("Label1", "Caption"), "Sure?");
    }
  }
  // Clicked by caption, the access key mark left out.
  QuestionDlgSmall question;
  view.ClickWhenShown("QuestionDlgSmall", "Nein");
  EXPECT_FALSE(question.Question("", ""));
}

TEST_F(DialogsTest, KeepOemQuestionShowsDesignOrTranslatedTexts) {
  const std::string german =
      "\xDC" "ber eine neue Projekteinstellung (siehe Konfiguration -> Voreinstellungen) "
      "k\xF6nnen sie bei zuk\xFCnftigen Installationen ihre eigenen Eintr\xE4ge in zel.ini, "
      "regie.ini und melvox.ini (OEM-Verzeichnis auf dem OP) erhalten.";
  struct Case {
    const char* name;
    const char* entries;
    std::string label1, label2, yes, no, cancel;
  };
  // Empty ids count as missing and keep the German design text.
  const Case cases[] = {
      {"ids missing", "", german, "Soll diese Projekteinstellung jetzt aktiviert werden? ", "Yes",
       "No", "Cancel"},
      {"ids empty", "Text1041=\r\nText1042=\r\n", german,
       "Soll diese Projekteinstellung jetzt aktiviert werden? ", "Yes", "No", "Cancel"},
      {"complete",
       "Text1041=Keep your own entries?\r\nText1042=Activate now?\r\nText594=Y\r\nText595=N\r\n"
       "Text456=C\r\n",
       "Keep your own entries?", "Activate now?", "Y", "N", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texts(c.entries);
    QuestionDlg question;
    question.Load();
    EXPECT_EQ(question.Get("Label1", "Caption"), c.label1);
    EXPECT_EQ(question.Get("Label2", "Caption"), c.label2);
    EXPECT_EQ(question.Get("Command1", "Caption"), c.yes);
    EXPECT_EQ(question.Get("Command2", "Caption"), c.no);
    EXPECT_EQ(question.Get("Command3", "Caption"), c.cancel);
    // No panmain.exe beside the program.
    EXPECT_EQ(question.Get("", "Caption"), "VELMORA RT Version --");
    EXPECT_EQ(question.Get("", "ControlBox"), "False");
  }
}

TEST_F(DialogsTest, KeepOemQuestionAnswersWithMessageBoxCodes) {
  struct Case {
    const char* button;
    int32_t answer;
  };
  // The answers are the Windows message box codes for Yes, No and Cancel.
  for (const Case& c : {Case{"Command1", 6}, Case{"Command2", 7}, Case{"Command3", 2}}) {
    QuestionDlg question;
    question.Load();
    question.Show();
    view.ClickWhenShown("QuestionDlg", c.button);
    EXPECT_EQ(question.Question(""), c.answer) << c.button;
    // Hidden but loaded until the caller unloads it.
    EXPECT_FALSE(question.Visible());
    EXPECT_TRUE(question.Loaded());
    question.Unload();
  }
}

TEST_F(DialogsTest, EmbeddingResizesTheHostAndParentsTheForm) {
  CopyDlg& dialog = ProgressDialog();
  dialog.Set("", "Top", "300");
  EmbedForm(dialog, 77);
  // The host is resized before the form is parented to it, and the form's Top and Left are reset
  // to 0.
  EXPECT_EQ(view.calls, (std::vector<std::string>{"resize 77 341x214", "parent CopyDlg 77"}));
  EXPECT_EQ(dialog.Get("", "Top"), "0");
  EXPECT_EQ(dialog.Get("", "Left"), "0");
  QuestionDlg question;
  EmbedForm(question, 78);
  EXPECT_EQ(view.calls.at(2), "resize 78 428x163");
}

}  // namespace
}  // namespace zel
