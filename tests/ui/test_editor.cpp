// The note editor on the real frame: opening, Ctrl+S, Escape, the discard question, its cues and quitting.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <iostream>
#include <optional>
#include <string>
#include <vector>
#include <wx/app.h>

#include "support/processes.h"
#include "ui/item_data.h"
#include "ui/support/expect_dialogs.h"
#include "ui/support/gtk_probe.h"
#include "ui/support/gui_test.h"
#include "ui/support/sound_capture.h"

namespace marlowen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ExpectMessage;
using testing::ExpectTextEntry;
using testing::FailOnUnexpectedDialog;
using testing::FrameFixture;
using testing::gtk_cursor;
using testing::gtk_selected_rows;
using testing::pump;
using testing::send_key_down;
using testing::SoundCapture;
using testing::yield_until;
namespace keys = testing::keys;

const char* const discard_message = "Are you sure you want to discarde this note?";
const char* const discard_caption = "Discarde";

// Root's notes in the list's order; "b&w" checks that the label shows an ampersand.
enum Row { alpha, bw, charlie, delta };
// Directories below the root.
constexpr Id empty_directory = 2;
constexpr Id work_directory = 3;

// root (1) holds alpha "first text", b&w "second text", charlie (null) and delta (empty);
// "empty" (2) holds nothing; "work" (3) holds plan "work text".
void seed_store()
{
    db.create_tables({&Category::schema, &Note::schema});
    Category::create("root");
    Category::create("empty", 1);
    Category::create("work", 1);
    Note::create("alpha", std::string("first text"), 1);
    Note::create("b&w", std::string("second text"), 1);
    Note::create("charlie", std::nullopt, 1);
    Note::create("delta", std::string(), 1);
    Note::create("plan", std::string("work text"), work_directory);
    db.close();
}

std::optional<std::string> stored_content(const std::string& name)
{
    return Note::get(field::name == name).content;
}

// The real frame over the seeded store, active, with the root's notes listed.
class Window {
public:
    explicit Window(const std::function<void()>& prepare = seed_store)
        : fixture_([prepare] {
              fs::create_directory_symlink(fs::path(MARLOWEN_SOURCE_DIR) / "sounds", "sounds");
              prepare();
          })
    {
        app().Raise();
        EXPECT_TRUE(yield_until([this] { return app().IsActive(); })) << "the frame never became active";
        show_directory(1);
    }

    Application& app() { return fixture_.frame(); }
    wxTextCtrl* editor() { return app().notefield; }
    wxStaticText* label() { return app().notefieldlabel; }
    NoteList* list() { return app().notelist; }
    // The parent that a message box given the panel ends up with: wx hands a modal dialog the
    // top-level window of the parent it is given.
    wxWindow* dialog_parent() { return wxGetTopLevelParent(app().panel); }

    // Selects the directory in the tree, which refills the list from it.
    void show_directory(Id id)
    {
        NoteTree* tree = app().notetree;
        std::vector<TreeItem> pending{tree->GetRootItem()};
        while (!pending.empty()) {
            const TreeItem item = pending.back();
            pending.pop_back();
            if (tree->GetItemData(item)->id == id) {
                // The root starts selected with the list empty; selecting it again raises nothing.
                if (tree->GetSelection() == item)
                    app().load_notes();
                else
                    tree->SelectItem(item);
                pump(30ms);
                return;
            }
            for (const TreeItem& child : tree->GetChildren(item))
                pending.push_back(child);
        }
        ADD_FAILURE() << "no directory " << id << " in the tree";
    }

    // The user's choice of a row as the toolkit reports it: the row selected, then wxEVT_LISTBOX.
    void choose(int row)
    {
        list()->SetSelection(row);
        wxCommandEvent event(wxEVT_LISTBOX, list()->GetId());
        event.SetEventObject(list());
        event.SetInt(row);
        list()->GetEventHandler()->SafelyProcessEvent(event);
        pump(20ms);
    }

    // A real mouse click through the X server on the middle of a visible row.
    void click_row(int row)
    {
        testing::click_for_real(testing::gtk_row_left_edge(list(), row) + wxPoint(20, 0));
        pump(300ms);
    }

    // Real keystrokes through the X server into whatever has the focus.
    void type_for_real(int key, int modifiers = wxMOD_NONE) { testing::press_for_real(key, modifiers, 150ms); }

    // A key-down in the editor; true when the editor's own handling still gets it.
    bool press(const testing::KeyPress& key) { return send_key_down(editor(), key); }
    void type(const char* text) { editor()->AppendText(text); }

    bool editor_open() { return editor()->IsShown() && label()->IsShown(); }
    bool focused(wxWindow* window)
    {
        return yield_until([window] { return wxWindow::FindFocus() == window; }, 1000ms);
    }

    void expect_open(const std::string& name, const std::string& text)
    {
        SCOPED_TRACE("open on " + name);
        EXPECT_TRUE(editor()->IsShown());
        EXPECT_TRUE(label()->IsShown());
        EXPECT_EQ(label()->GetLabelText().utf8_string(), name);
        EXPECT_EQ(editor()->GetValue().utf8_string(), text);
        ASSERT_TRUE(app().note.has_value());
        EXPECT_EQ(app().note->name, name);
    }

    // The closed state: editor and label hidden and empty, the list focused with its caret
    // on the program's cursor and nothing selected.
    void expect_closed()
    {
        EXPECT_FALSE(editor()->IsShown());
        EXPECT_FALSE(label()->IsShown());
        EXPECT_EQ(editor()->GetValue(), "");
        EXPECT_EQ(label()->GetLabel(), "");
        EXPECT_FALSE(app().note.has_value());
        EXPECT_TRUE(focused(list())) << "the list did not get the focus";
        EXPECT_EQ(list()->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(gtk_selected_rows(list()), 0);
    }

private:
    FrameFixture fixture_;
};

class Editor : public ::testing::Test {
protected:
    FailOnUnexpectedDialog no_stray_dialogs_;
};

// Lets a cue play long enough to be told apart from the next one.
void let_cue_play() { pump(250ms); }

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

TEST_F(Editor, AClickOpensANoteFromClosedWithoutAQuestion)
{
    Window window;
    ASSERT_FALSE(window.editor_open());
    window.click_row(alpha);
    ASSERT_TRUE(yield_until([&] { return window.editor_open(); }, 2000ms)) << "the click opened nothing";
    window.expect_open("alpha", "first text");
    EXPECT_EQ(window.app().notelistpos, alpha);
    EXPECT_TRUE(window.focused(window.editor())) << "the editor did not get the focus";

    // What the user types goes to the start of the note, which is what the view shows.
    window.type_for_real('z');
    window.type_for_real('s', wxMOD_CONTROL);
    EXPECT_EQ(stored_content("alpha"), "zfirst text");
}

TEST_F(Editor, ANoteReplacesTheOpenOneAskingOnlyWhenItsTextChanged)
{
    struct Case {
        const char* name;
        const char* typed;    // nullptr: nothing typed
        int answer;           // to the question; 0: no question
        bool replaced;
    };
    const Case cases[] = {
        {"unchanged text", nullptr, 0, true},
        {"typed text, Yes", " and more", wxID_YES, true},
        {"typed text, No", " and more", wxID_NO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        window.choose(alpha);
        if (c.typed)
            window.type(c.typed);
        if (c.answer) {
            wxTEST_DIALOG(window.choose(bw), ExpectMessage(discard_message, discard_caption, wxYES | wxNO, c.answer,
                                                           window.dialog_parent()));
        } else {
            window.choose(bw);
        }

        if (c.replaced) {
            window.expect_open("b&w", "second text");
        } else {
            window.expect_open("alpha", std::string("first text") + c.typed);
            EXPECT_EQ(window.list()->GetSelection(), bw) << "the list keeps the user's choice";
        }
        EXPECT_EQ(window.app().notelistpos, bw);
        EXPECT_EQ(stored_content("alpha"), "first text") << "nothing is saved on the way";
    }
}

// Ctrl+S writes the text alone into the row the note was opened from, under the name this
// program gave it since; a row that another program renamed or moved is not taken for it.
TEST_F(Editor, CtrlSStoresTheTextAloneKeepingARenameInTheListAndRefusesARowChangedElsewhere)
{
    {
        Window window;
        window.choose(alpha);
        window.type(" saved");
        wxTEST_DIALOG(send_key_down(window.list(), keys::f2()),
                      ExpectTextEntry("Rename note", "", "alpha", "renamed", wxID_OK, window.dialog_parent()));
        ASSERT_EQ(Note::select().where(field::name == "renamed").count(), 1);

        EXPECT_TRUE(window.press(keys::letter('s', true)));
        EXPECT_EQ(stored_content("renamed"), "first text saved");
        EXPECT_EQ(window.label()->GetLabelText(), "alpha") << "the label keeps the name it opened with";
        window.expect_open("alpha", "first text saved");
        // Saved text counts as unchanged: Escape closes without a question.
        EXPECT_TRUE(window.press(keys::escape()));
        window.expect_closed();
    }
    for (const char* change : {R"(UPDATE "note" SET "name" = 'renamed' WHERE "name" = 'alpha')",
                               R"(UPDATE "note" SET "parent_id" = 3 WHERE "name" = 'alpha')"}) {
        SCOPED_TRACE(change);
        Window window;
        window.choose(alpha);
        window.type(" saved");
        db.execute_sql(change); // another program, as far as the window knows
        wxTEST_DIALOG(window.press(keys::letter('s', true)),
                      ExpectMessage("This note could not be saved because it no longer exists.", "Error",
                                    wxICON_ERROR | wxCENTER, wxID_OK, window.dialog_parent()));
        EXPECT_EQ(Note::get_by_id(1).content, "first text") << "nothing written";
        window.expect_open("alpha", "first text saved");
    }
}

// The engine gives a new row the largest id plus one, so the open note's id comes back once
// its row is gone; Ctrl+S must not write the open note's text into the note that took it.
TEST_F(Editor, CtrlSNeverWritesIntoANewNoteThatTookTheOpenNotesId)
{
    struct Case {
        const char* name;
        const char* new_directory; // made under the root after the deletion; nullptr: none
        const char* new_note;      // made in the tree's focused directory
    };
    const Case cases[] = {
        {"a new note in another directory", nullptr, "fresh"},
        // Directory and note take the deleted ones' ids, and have their names: only knowing
        // that this program deleted the row tells them apart.
        {"a new directory and note with the old names", "work", "plan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        window.show_directory(work_directory);
        window.choose(0);
        window.expect_open("plan", "work text");
        const Id opened = window.app().note->id;
        window.type(" edited");
        wxTEST_DIALOG(send_key_down(window.app().notetree, keys::del()),
                      ExpectMessage("Are you sure you want to delete this directory?", "Delete", wxYES | wxNO, wxID_YES));
        pump(100ms); // the tree picks its next item at idle time
        if (c.new_directory) {
            wxTEST_DIALOG(testing::send_menu(&window.app(), window.app().newdirectoryitem->GetId()),
                          ExpectTextEntry("New note directory", "Enter the new note directory name", "",
                                          c.new_directory));
            pump(30ms);
        }
        wxTEST_DIALOG(testing::send_menu(&window.app(), window.app().newnoteitem->GetId()),
                      ExpectTextEntry("New note ", "Enter the new note name", "", c.new_note));
        const Note fresh = Note::get(field::name == c.new_note);
        ASSERT_EQ(fresh.id, opened) << "the new note must have taken the deleted note's id";
        if (c.new_directory) {
            ASSERT_EQ(fresh.parent_id, work_directory) << "and its directory the deleted directory's id";
        }

        wxTEST_DIALOG(window.press(keys::letter('s', true)),
                      ExpectMessage("This note could not be saved because it no longer exists.", "Error",
                                    wxICON_ERROR | wxCENTER, wxID_OK, window.dialog_parent()));
        EXPECT_EQ(Note::get_by_id(fresh.id).content, "") << "the new note is untouched";
        window.expect_open("plan", "work text edited");
    }
}

TEST_F(Editor, CtrlSWritesEvenUnchangedText)
{
    Window window;
    window.choose(alpha);
    db.execute_sql(R"(UPDATE "note" SET "content" = 'changed elsewhere' WHERE "name" = 'alpha')");
    window.press(keys::letter('s', true));
    EXPECT_EQ(stored_content("alpha"), "first text");
}

// Which keys save, with the frame's own key events and with real keystrokes.
TEST_F(Editor, OnlySWithCtrlSavesAndEveryKeyStillReachesTheEditor)
{
    Window window;
    window.choose(alpha);
    ASSERT_TRUE(window.focused(window.editor()));

    struct Case {
        const char* name;
        std::function<bool(Window&)> press; // returns whether the key was passed on
        bool saves;
    };
    const auto real = [](int modifiers) {
        return [modifiers](Window& w) {
            w.type_for_real('s', modifiers);
            return true;
        };
    };
    const Case cases[] = {
        {"S", [](Window& w) { return w.press(keys::letter('s')); }, false},
        {"Shift+S", [](Window& w) { return w.press(keys::letter('s', false, true)); }, false},
        {"Ctrl+S", [](Window& w) { return w.press(keys::letter('s', true)); }, true},
        {"Ctrl+Shift+S", [](Window& w) { return w.press(keys::letter('s', true, true)); }, true},
        {"Ctrl+Alt+S", [](Window& w) { return w.press({'s', 'S', true, false, true}); }, true},
        {"real S keystroke", real(wxMOD_NONE), false},
        {"real Ctrl+S keystroke", real(wxMOD_CONTROL), true},
        {"real Ctrl+Shift+S keystroke", real(wxMOD_CONTROL | wxMOD_SHIFT), true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = stored_content("alpha").value_or("(null)");
        const std::string text = "round " + std::to_string(++round);
        window.editor()->ChangeValue(text);
        window.editor()->SetInsertionPointEnd();
        EXPECT_TRUE(c.press(window)) << "the key was not passed on";
        EXPECT_EQ(stored_content("alpha"), c.saves ? text : before);
        window.expect_open("alpha", window.editor()->GetValue().utf8_string());
    }
    // The real plain S was typed into the text as usual; the real Ctrl+S typed nothing.
    window.editor()->ChangeValue("x");
    window.editor()->SetInsertionPointEnd();
    window.type_for_real('s');
    EXPECT_EQ(window.editor()->GetValue(), "xs");
    window.type_for_real('s', wxMOD_CONTROL);
    EXPECT_EQ(window.editor()->GetValue(), "xs");
    EXPECT_EQ(stored_content("alpha"), "xs");
}

TEST_F(Editor, EscapeClosesAskingOnlyWhenTheTextChanged)
{
    struct Case {
        const char* name;
        const char* typed;
        int answer; // 0: no question
        bool closes;
    };
    const Case cases[] = {
        {"unchanged text", nullptr, 0, true},
        {"typed text, Yes", " typed", wxID_YES, true},
        {"typed text, No", " typed", wxID_NO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        window.choose(bw);
        if (c.typed)
            window.type(c.typed);
        bool passed_on = false;
        if (c.answer) {
            wxTEST_DIALOG(passed_on = window.press(keys::escape()),
                          ExpectMessage(discard_message, discard_caption, wxYES | wxNO, c.answer, window.dialog_parent()));
        } else {
            passed_on = window.press(keys::escape());
        }
        EXPECT_TRUE(passed_on) << "Escape was not passed on to the editor";

        if (c.closes) {
            window.expect_closed();
            EXPECT_EQ(gtk_cursor(window.list()), window.app().notelistpos);
            EXPECT_EQ(window.app().notelistpos, bw);
        } else {
            window.expect_open("b&w", std::string("second text") + c.typed);
            EXPECT_EQ(window.app().notelistpos, bw);
        }
        EXPECT_EQ(stored_content("b&w"), "second text") << "Escape saves nothing";
    }
}

// A null content differs from every text when another note is chosen, yet Escape never asks.
TEST_F(Editor, NullAndEmptyContentAtBothMoments)
{
    enum class Moment { choose_other, escape };
    struct Case {
        const char* name;
        Row row;
        const char* typed;
        Moment moment;
        bool asks;
    };
    const Case cases[] = {
        {"null, nothing typed, another note", charlie, nullptr, Moment::choose_other, true},
        {"null, nothing typed, Escape", charlie, nullptr, Moment::escape, false},
        {"null, typed, Escape", charlie, "typed", Moment::escape, false},
        {"empty, nothing typed, another note", delta, nullptr, Moment::choose_other, false},
        {"empty, nothing typed, Escape", delta, nullptr, Moment::escape, false},
        {"empty, typed, another note", delta, "typed", Moment::choose_other, true},
        {"empty, typed, Escape", delta, "typed", Moment::escape, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        window.choose(c.row);
        window.expect_open(c.row == charlie ? "charlie" : "delta", "");
        if (c.typed)
            window.type(c.typed);
        const auto act = [&] {
            if (c.moment == Moment::escape)
                window.press(keys::escape());
            else
                window.choose(alpha);
        };
        if (c.asks) {
            wxTEST_DIALOG(act(), ExpectMessage(discard_message, discard_caption, wxYES | wxNO, wxID_YES));
        } else {
            act();
        }
        if (c.moment == Moment::escape)
            window.expect_closed();
        else
            window.expect_open("alpha", "first text");
    }
}

TEST_F(Editor, AnEditUndoneByHandCountsAsNoChange)
{
    Window window;
    window.choose(alpha);
    ASSERT_TRUE(window.focused(window.editor()));
    window.editor()->SetInsertionPointEnd();
    window.type_for_real('x');
    ASSERT_EQ(window.editor()->GetValue(), "first textx") << "the real keystroke did not type";
    window.type_for_real(WXK_BACK);
    ASSERT_EQ(window.editor()->GetValue(), "first text");
    window.choose(bw); // no question
    window.expect_open("b&w", "second text");

    ASSERT_TRUE(window.focused(window.editor()));
    window.editor()->SetInsertionPoint(0);
    window.type_for_real('y');
    ASSERT_EQ(window.editor()->GetValue(), "ysecond text");
    window.type_for_real(WXK_BACK);
    ASSERT_EQ(window.editor()->GetValue(), "second text");
    window.press(keys::escape()); // no question
    window.expect_closed();
}

TEST_F(Editor, AfterEscapeTheListHasTheCaretAndAClickOnTheSameEntryOpensItAgain)
{
    Window window;
    window.click_row(charlie);
    ASSERT_TRUE(yield_until([&] { return window.editor_open(); }, 2000ms)) << "the first click opened nothing";
    EXPECT_EQ(window.app().notelistpos, charlie);
    window.press(keys::escape());
    window.expect_closed();
    EXPECT_EQ(gtk_cursor(window.list()), charlie);

    pump(600ms); // two clicks on one spot within GTK's double-click time are a double click
    window.click_row(charlie);
    ASSERT_TRUE(yield_until([&] { return window.editor_open(); }, 2000ms))
        << "the click on the entry just closed was swallowed";
    window.expect_open("charlie", "");
    EXPECT_TRUE(window.focused(window.editor()));
}

TEST_F(Editor, ANoteStaysOpenWhileTheTreeShowsAnEmptyDirectoryAndStillCloses)
{
    Window window;
    window.choose(delta);
    window.type("draft");
    window.show_directory(empty_directory);
    EXPECT_EQ(window.list()->GetCount(), 0u);
    window.expect_open("delta", "draft");
    EXPECT_EQ(window.app().notelistpos, 0);
    wxTEST_DIALOG(window.press(keys::escape()), ExpectMessage(discard_message, discard_caption, wxYES | wxNO, wxID_YES));
    EXPECT_FALSE(window.editor()->IsShown());
    EXPECT_FALSE(window.label()->IsShown());
    EXPECT_EQ(window.editor()->GetValue(), "");
    EXPECT_EQ(window.label()->GetLabel(), "");
    EXPECT_TRUE(window.focused(window.list()));
}

// The list's Delete closes the editor, without the discard question, only for the open note.
TEST_F(Editor, DeleteInTheListClosesTheEditorOnlyForTheOpenNote)
{
    struct Case {
        const char* name;
        int steps_down; // from the open note's row to the one deleted
        bool closes;
    };
    const Case cases[] = {{"the open note", 0, true}, {"another note", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window;
        window.choose(alpha);
        window.type(" unsaved");
        for (int i = 0; i < c.steps_down; ++i)
            send_key_down(window.list(), keys::down());
        wxTEST_DIALOG(send_key_down(window.list(), keys::del()),
                      ExpectMessage("Are you sure you want to delete this note?", "Delete", wxYES | wxNO, wxID_YES));
        if (c.closes) {
            EXPECT_FALSE(window.editor()->IsShown());
            EXPECT_FALSE(window.label()->IsShown());
            EXPECT_EQ(window.editor()->GetValue(), "");
            EXPECT_EQ(window.label()->GetLabel(), "");
            EXPECT_EQ(Note::select().where(field::name == "alpha").count(), 0);
        } else {
            window.expect_open("alpha", "first text unsaved");
            EXPECT_EQ(Note::select().where(field::name == "b&w").count(), 0);
        }
    }
}

// Which cue plays at each moment, from what the sound device really received.
TEST_F(Editor, CuesOpenSaveAndCloseAndNoCloseCueWhenANoteReplacesAnother)
{
    SoundCapture capture;
    {
        Window window;
        window.choose(alpha); // from closed
        let_cue_play();
        window.press(keys::letter('s', true)); // unchanged text
        let_cue_play();
        window.type(" more");
        wxTEST_DIALOG(window.choose(bw), ExpectMessage(discard_message, discard_caption, wxYES | wxNO, wxID_YES));
        let_cue_play();
        window.choose(charlie); // unchanged: no question
        let_cue_play();
        window.press(keys::escape()); // null content: no question
        let_cue_play();
        window.choose(delta);
        let_cue_play();
        window.type("x");
        wxTEST_DIALOG(window.press(keys::escape()),
                      ExpectMessage(discard_message, discard_caption, wxYES | wxNO, wxID_NO));
        let_cue_play();
        window.press(keys::letter('s')); // types, saves nothing
        let_cue_play();
        wxTEST_DIALOG(window.press(keys::escape()),
                      ExpectMessage(discard_message, discard_caption, wxYES | wxNO, wxID_YES));
        let_cue_play();
    }
    EXPECT_EQ(joined(capture.names()), "opennote, savenote, opennote, opennote, closenote, opennote, closenote");
}

// Ctrl+S on a note whose row went with its directory: an error, no cue, the text kept.
TEST_F(Editor, CtrlSOnANoteWhoseRowIsGoneReportsItAndKeepsTheText)
{
    struct Case {
        const char* name;
        std::function<void(Window&)> remove_directory;
    };
    const Case cases[] = {
        {"deleted in the tree",
         [](Window& w) {
             wxTEST_DIALOG(send_key_down(w.app().notetree, keys::del()),
                           ExpectMessage("Are you sure you want to delete this directory?", "Delete", wxYES | wxNO,
                                         wxID_YES));
             pump(100ms); // the tree picks its next item at idle time
         }},
        {"deleted in the store", [](Window&) { Category::delete_by_id(work_directory); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundCapture capture;
        {
            Window window;
            window.show_directory(work_directory);
            window.choose(0);
            window.expect_open("plan", "work text");
            let_cue_play();
            window.type(" edited");
            c.remove_directory(window);
            window.expect_open("plan", "work text edited"); // a directory's deletion leaves the note open
            ASSERT_EQ(Note::select().where(field::name == "plan").count(), 0);

            wxTEST_DIALOG(window.press(keys::letter('s', true)),
                          ExpectMessage("This note could not be saved because it no longer exists.", "Error",
                                        wxICON_ERROR | wxCENTER, wxID_OK, window.dialog_parent()));
            let_cue_play();
            window.expect_open("plan", "work text edited");
            EXPECT_EQ(Note::select().where(field::name == "plan").count(), 0) << "the save brought the row back";
            // Nothing was stored, so the text still counts as unsaved.
            wxTEST_DIALOG(window.press(keys::escape()),
                          ExpectMessage(discard_message, discard_caption, wxYES | wxNO, wxID_YES));
            let_cue_play();
        }
        EXPECT_EQ(joined(capture.names()), "opennote, closenote");
    }
}

// A write the engine refuses: the engine's message, no cue, and the record keeps its old content
// so that neither Escape nor quitting drops the text unasked.
TEST_F(Editor, AFailedWriteReportsTheEnginesMessageAndKeepsTheTextUnsaved)
{
    struct Case {
        const char* name;
        std::function<std::function<void()>()> block; // blocks writes; returns what unblocks them
        const char* message;
    };
    const Case cases[] = {
        {"locked by another process",
         [] {
             auto lock = std::make_shared<testing::ExclusiveLock>("db.dat");
             return [lock]() mutable { lock.reset(); };
         },
         "This note could not be saved: database is locked"},
        {"read-only connection",
         [] {
             db.execute_sql("PRAGMA query_only = 1");
             return [] { db.execute_sql("PRAGMA query_only = 0"); };
         },
         "This note could not be saved: attempt to write a readonly database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundCapture capture;
        {
            Window window;
            window.choose(alpha);
            let_cue_play();
            window.type(" unsaved");
            auto unblock = c.block();
            wxTEST_DIALOG(window.press(keys::letter('s', true)),
                          ExpectMessage(c.message, "Error", wxICON_ERROR | wxCENTER, wxID_OK, window.dialog_parent()));
            let_cue_play();
            window.expect_open("alpha", "first text unsaved");
            ASSERT_TRUE(window.app().note.has_value());
            EXPECT_EQ(window.app().note->content, "first text");

            wxTEST_DIALOG(window.press(keys::escape()),
                          ExpectMessage(discard_message, discard_caption, wxYES | wxNO, wxID_NO));
            wxTEST_DIALOG(EXPECT_FALSE(window.app().Close()),
                          ExpectMessage(discard_message, discard_caption, wxYES | wxNO, wxID_NO));
            window.expect_open("alpha", "first text unsaved");

            unblock();
            EXPECT_EQ(stored_content("alpha"), "first text");
            window.press(keys::letter('s', true));
            EXPECT_EQ(stored_content("alpha"), "first text unsaved");
            let_cue_play();
        }
        EXPECT_EQ(joined(capture.names()), "opennote, savenote");
    }
}

// The window manager's close box: GTK's delete event, as GTK makes it from WM_DELETE_WINDOW.
void press_close_box(wxFrame& frame)
{
    GtkWidget* widget = frame.GetHandle();
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

bool closing(wxFrame& frame) { return frame.IsBeingDeleted() || wxTheApp->IsScheduledForDestruction(&frame); }

// Quitting asks before typed text is lost, by every road that closes the frame unforced.
TEST_F(Editor, QuittingAsksOnlyWhenTypedTextWouldBeLost)
{
    struct Road {
        const char* name;
        std::function<void(Application&)> close;
    };
    const Road roads[] = {
        {"Close()", [](Application& app) { app.Close(); }},
        {"&quit (Ctrl+Q)", [](Application& app) { testing::send_menu(&app, app.quititem->GetId()); }},
        {"close box", [](Application& app) { press_close_box(app); }},
    };
    struct Case {
        const char* name;
        std::function<void(Window&)> before;
        int answer; // 0: no question
        bool closes;
    };
    const Case cases[] = {
        {"typed text, No", [](Window& w) {
             w.choose(alpha);
             w.type(" typed");
         }, wxID_NO, false},
        {"typed text, Yes", [](Window& w) {
             w.choose(alpha);
             w.type(" typed");
         }, wxID_YES, true},
        {"nothing typed", [](Window& w) { w.choose(alpha); }, 0, true},
        {"null content, nothing typed", [](Window& w) { w.choose(charlie); }, 0, true},
        {"null content, typed", [](Window& w) {
             w.choose(charlie);
             w.type("typed");
         }, wxID_NO, false},
        {"typed text saved", [](Window& w) {
             w.choose(alpha);
             w.type(" typed");
             w.press(keys::letter('s', true));
         },
         0, true},
        {"no note open", [](Window&) {}, 0, true},
        {"typed text, then the list's Delete hid the editor",
         [](Window& w) {
             w.choose(bw);
             w.type(" typed");
             wxTEST_DIALOG(send_key_down(w.list(), keys::del()),
                           ExpectMessage("Are you sure you want to delete this note?", "Delete", wxYES | wxNO, wxID_YES));
         },
         0, true},
    };
    for (const Road& road : roads) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road.name) + ", " + c.name);
            Window window;
            c.before(window);
            const wxString text = window.editor()->GetValue();
            if (c.answer) {
                wxTEST_DIALOG(road.close(window.app()), ExpectMessage(discard_message, discard_caption, wxYES | wxNO,
                                                                      c.answer, window.dialog_parent()));
            } else {
                road.close(window.app());
            }
            // No pumping here: a closing frame is deleted at the next idle time.
            EXPECT_EQ(closing(window.app()), c.closes);
            if (!c.closes) {
                EXPECT_TRUE(window.app().IsShown());
                EXPECT_EQ(window.editor()->GetValue(), text);
                EXPECT_TRUE(window.editor_open());
            }
        }
    }
}

TEST_F(Editor, AForcedCloseNeverAsks)
{
    Window window;
    window.choose(alpha);
    window.type(" typed");
    EXPECT_TRUE(window.app().Close(true));
    EXPECT_TRUE(closing(window.app()));
}

std::string large_text(std::size_t size)
{
    const std::string line = "A line of a long note, long enough to fill ten megabytes in time. 0123456789\n";
    std::string text;
    text.reserve(size + line.size());
    while (text.size() < size)
        text += line;
    text.resize(size);
    return text;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Times of a 10 MB note: the handlers themselves, and the wait until the window answers again
// (GTK lays the new text out on its first allocation).
TEST_F(Editor, ATenMegabyteNoteOpensAndSavesAndTypingInItDoesNotCopyIt)
{
    constexpr std::size_t size = 10u << 20;
    const std::string text = large_text(size);
    Window window([&] {
        seed_store();
        Note::create("aaa large", text, 1);
        db.close();
    });
    NoteList* list = window.list();
    list->SetSelection(0);
    wxCommandEvent chosen(wxEVT_LISTBOX, list->GetId());
    chosen.SetEventObject(list);
    const auto opening = Clock::now();
    list->GetEventHandler()->SafelyProcessEvent(chosen);
    const double open_handler_s = seconds_since(opening);
    ASSERT_TRUE(window.editor_open());
    ASSERT_EQ(window.editor()->GetLastPosition(), static_cast<long>(size));
    // Opened means the user can type: a real keystroke sent at once must land in the text.
    // GTK goes on measuring the lines in the background between input events, so the whole
    // layout is not waited for.
    // From another process, as a person types: wxUIActionSimulator would itself wait for
    // every pending event, the background layout included.
    ASSERT_EQ(std::system("xdotool key y &"), 0);
    while (window.editor()->GetLastPosition() == static_cast<long>(size) && seconds_since(opening) < 30)
        gtk_main_iteration_do(FALSE);
    const double open_s = seconds_since(opening);
    ASSERT_EQ(window.editor()->GetLastPosition(), static_cast<long>(size) + 1);
    EXPECT_EQ(window.editor()->GetRange(0, 1), "y") << "the key did not land at the start";
    window.editor()->Remove(0, 1);
    window.editor()->SetInsertionPointEnd();

    // Any key but Ctrl+S and Escape, as every typed character is.
    const auto keying = Clock::now();
    window.press(keys::letter('x'));
    const double key_s = seconds_since(keying);

    window.type("!");
    const auto saving = Clock::now();
    window.press(keys::letter('s', true));
    const double save_s = seconds_since(saving);
    const auto stored = stored_content("aaa large");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size(), size + 1);
    EXPECT_TRUE(stored->compare(0, size, text) == 0 && stored->back() == '!');

    std::cout << "10 MB note: open " << open_s << " s (handler " << open_handler_s << " s), save " << save_s
              << " s, a typed key " << key_s << " s\n";
    RecordProperty("open_seconds", std::to_string(open_s));
    RecordProperty("open_handler_seconds", std::to_string(open_handler_s));
    RecordProperty("save_seconds", std::to_string(save_s));
    RecordProperty("key_seconds", std::to_string(key_s));
    EXPECT_LT(key_s, 0.05);
    EXPECT_LT(open_s, 0.5);
    EXPECT_LT(save_s, 0.5);
}

} // namespace
} // namespace marlowen
