// The note list's commands on the real frame: filling, new note, and the list's own keys.
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "store/database.h"
#include "store/models.h"
#include "ui/item_data.h"
#include "ui/support/expect_dialogs.h"
#include "ui/support/gtk_probe.h"
#include "ui/support/gui_test.h"

// Declares the process environment so that posix_spawnp can hand xclip the same variables this
// test runs under, the X display among them; without it xclip could not reach the clipboard this
// process owns.
extern char** environ;

namespace marlowen {
namespace {

using namespace std::chrono_literals;
using testing::ExpectMessage;
using testing::ExpectTextEntry;
using testing::FailOnUnexpectedDialog;
using testing::FrameFixture;
using testing::gtk_cursor;
using testing::gtk_selected_rows;
using testing::KeyPress;
using testing::pump;
using testing::view_of;
using testing::yield_until;
namespace keys = testing::keys;

// One note to store while seeding. Content defaults to "stored text", which is the text
// expect_editor_open finds for notes the test seeded without content, as in "stored text typed".
struct SeedNote {
    std::string name;
    std::optional<std::string> content = std::string("stored text");
};
// A directory created under the root, with its notes stored in the order given. That store order
// is what letters_and_others deliberately makes differ from the list's order.
struct SeedDirectory {
    std::string name;
    std::vector<SeedNote> notes;
};

// A note row as another program reading db.dat sees it.
struct StoredNote {
    Id id = 0;
    std::string name;
    // NULL and the empty text are kept apart: a NULL column becomes std::nullopt, so a note
    // created with "" compares unequal to one stored as NULL.
    std::optional<std::string> content;
    Id parent_id = 0;
    // The defaulted comparison checks all four fields, so EXPECT_EQ on whole vectors of rows
    // catches a change to any name, content, parent or id, and any added or lost row.
    bool operator==(const StoredNote&) const = default;
};

// gtest finds this printer by argument-dependent lookup in this namespace and uses it in failure
// messages for rows and vectors of rows, e.g. {7, "apple", "apple text", 2}, or NULL in place of
// quoted content.
void PrintTo(const StoredNote& row, std::ostream* out)
{
    *out << "{" << row.id << ", \"" << row.name << "\", "
         << (row.content ? "\"" + *row.content + "\"" : std::string("NULL")) << ", " << row.parent_id << "}";
}

// Reads db.dat afresh on every call, so it sees only what the program has written to the file.
// Ordered by id, so the tests take the last row as the note just created.
std::vector<StoredNote> stored_notes()
{
    // A separate read-only connection: the test reads the file without writing to it.
    SQLite::Database file("db.dat", SQLite::OPEN_READONLY);
    SQLite::Statement query(file, "SELECT id, name, content, parent_id FROM note ORDER BY id");
    std::vector<StoredNote> rows;
    while (query.executeStep()) {
        // Content starts as nullopt and is filled just below only for a non-NULL column; reading a
        // NULL with getString would give empty text and lose the NULL/empty distinction the
        // NewNote tests check.
        StoredNote row{query.getColumn(0).getInt64(), query.getColumn(1).getString(), std::nullopt,
                       query.getColumn(3).getInt64()};
        if (!query.getColumn(2).isNull())
            row.content = query.getColumn(2).getString();
        rows.push_back(row);
    }
    return rows;
}

// A linear search over all rows. It returns nullopt once the id is gone, which the delete tests
// use with EXPECT_FALSE to prove a row left db.dat.
std::optional<StoredNote> stored_note(Id id)
{
    for (const StoredNote& row : stored_notes())
        if (row.id == id)
            return row;
    return std::nullopt;
}

// Puts a known text on the clipboard, so that a key which must not copy leaves that text visible
// afterwards. A failed ASSERT here ends only this helper; the calling test goes on.
void put_on_clipboard(const wxString& text)
{
    ASSERT_TRUE(wxTheClipboard->Open());
    // wxTheClipboard takes ownership of the data object, so it is handed over with new and never
    // deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
}

// On failure it returns a parenthesised reason in place of text. No expected note name in these
// tests looks like that, so EXPECT_EQ fails with a readable cause.
std::string clipboard_in_process()
{
    if (!wxTheClipboard->Open())
        return "(clipboard would not open)";
    wxTextDataObject data;
    const bool got = wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    return got ? data.GetText().utf8_string() : std::string("(no text on the clipboard)");
}

// What another X client reads: xclip asks for the selection while the loop runs, so that this
// process, which owns the clipboard, can answer.
std::string clipboard_for_other_clients()
{
    // out[0] is the read end the test polls; out[1] becomes xclip's standard output.
    int out[2];
    if (::pipe(out) != 0)
        return "(no pipe)";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the write end is duplicated onto stdout and both original descriptors are
    // closed, so the pipe is reached in xclip only through its stdout.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    // Runs xclip -o -selection clipboard -t UTF8_STRING: print the CLIPBOARD selection as UTF-8
    // text. The const_casts only fit the literals to argv's element type.
    char* argv[] = {const_cast<char*>("xclip"), const_cast<char*>("-o"), const_cast<char*>("-selection"),
                    const_cast<char*>("clipboard"), const_cast<char*>("-t"), const_cast<char*>("UTF8_STRING"),
                    nullptr};
    pid_t pid = 0;
    // posix_spawnp looks xclip up on PATH and returns an error number itself; any nonzero value
    // means the child never started.
    const int spawned = posix_spawnp(&pid, "xclip", &actions, nullptr, argv, environ);
    // Right after spawning, the parent also closes its own write end. Once xclip exits, no write
    // end remains open, so a read returns 0 and end of file can be seen.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // On a failed spawn the read end is closed too, so no descriptor is left behind.
    if (spawned != 0) {
        ::close(out[0]);
        return "(xclip did not start)";
    }
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    // Collects xclip's output across polls, since it may arrive in several pieces.
    std::string text;
    int status = 0;
    bool exited = false;
    bool at_end = false;
    // The wait keeps the event loop running. This process owns the clipboard, so xclip's request
    // is answered only from that loop. A blocking read or waitpid would stall the very answer
    // xclip is waiting for.
    const bool done = yield_until(
        [&] {
            char buffer[256];
            ssize_t n = 0;
            // Drains everything available now. With O_NONBLOCK, read gives -1 while xclip is still
            // running with nothing written, and 0 at end of file.
            while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<std::size_t>(n));
            // End of file is latched once seen, so a later poll that reads nothing cannot undo it.
            at_end = at_end || n == 0;
            // WNOHANG only polls. Latching exited means the child is reaped exactly once and its
            // status is kept; a second waitpid on a reaped pid would fail.
            if (!exited && ::waitpid(pid, &status, WNOHANG) == pid)
                exited = true;
            // Both are needed: an exit alone could leave output still unread in the pipe, and end
            // of file alone gives no exit status.
            return exited && at_end;
        },
        5000ms);
    ::close(out[0]);
    // After five seconds without finishing, a child still running is killed and reaped, so no
    // zombie outlives the helper.
    if (!done) {
        if (!exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        return "(xclip did not finish)";
    }
    // A nonzero exit status is reported as no text; a killed xclip counts the same way through
    // WIFEXITED.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(xclip found no text)";
    return text;
}

// Two readers: the xclip read shows what other X clients get from the selection this process
// offers, which the in-process read alone does not show.
void expect_clipboard(const std::string& text)
{
    EXPECT_EQ(clipboard_in_process(), text) << "read back through wxTheClipboard";
    EXPECT_EQ(clipboard_for_other_clients(), text) << "read by xclip";
}

// Builds wx strings from UTF-8, so names such as "Ärger & Öl" keep their letters on the way into
// dialogs and the editor.
wxString from(const std::string& utf8) { return wxString::FromUTF8(utf8); }

// The real frame on a store seeded with directories under the root (id 1) and their notes.
class NoteWindow {
public:
    // fixture_ is declared last, and members are built in declaration order. The dialog guard and
    // directory_ids_ therefore already exist when the fixture calls seed, and the frame is torn
    // down before either of them.
    explicit NoteWindow(const std::vector<SeedDirectory>& directories)
        : fixture_([&] { seed(directories); })
    {
        // Real clicks and keys from the X server reach only the active window, so the constructor
        // waits until the frame is active.
        frame().Raise();
        EXPECT_TRUE(yield_until([this] { return frame().IsActive(); })) << "the frame never became active";
        // Counts each wxEVT_LISTBOX. Skip lets the frame's own handler still run, and that handler
        // opens the note.
        list()->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
            ++listbox_events;
            event.Skip();
        });
    }

    Application& frame() { return fixture_.frame(); }
    NoteList* list() { return frame().notelist; }
    // at() throws std::out_of_range for a directory name that was never seeded.
    Id directory(const std::string& name) const { return directory_ids_.at(name); }

    // Makes the directory the tree's selected and focused item; the tree's selection change
    // refills the list at once.
    void show_directory(const std::string& name)
    {
        // Only the root's direct children are searched, which is where seed puts every directory.
        // The short pump lets GTK process what the refill queued.
        NoteTree* tree = frame().notetree;
        for (const TreeItem& item : tree->GetChildren(tree->GetRootItem())) {
            if (tree->GetItemText(item).utf8_string() == name) {
                tree->SelectItem(item);
                pump(30ms);
                return;
            }
        }
        // A non-fatal failure: the test goes on with the list as it was.
        ADD_FAILURE() << "no directory \"" << name << "\" in the tree";
    }

    std::vector<std::string> entries()
    {
        std::vector<std::string> texts;
        for (unsigned int i = 0; i < list()->GetCount(); ++i)
            texts.push_back(list()->GetString(i).utf8_string());
        return texts;
    }
    // Returns -1 when no entry has the text, as the delete tests expect once an entry is gone.
    // With duplicate texts, the first index is returned.
    int index_of(const std::string& text)
    {
        const auto all = entries();
        const auto found = std::find(all.begin(), all.end(), text);
        return found == all.end() ? -1 : static_cast<int>(found - all.begin());
    }
    // Reads the id in the entry's client object, that is, which stored note the entry stands for,
    // independent of its text.
    Id entry_id(int index) { return static_cast<ListItemData*>(list()->GetClientObject(index))->id; }
    // Matches on both name and parent, so a note with the same name in another directory, like
    // "plan" in Ascii and in Blanks, is never picked. Returns 0 after a failure when nothing
    // matches.
    Id stored_id(const std::string& name, const std::string& directory_name)
    {
        for (const StoredNote& row : stored_notes())
            if (row.name == name && row.parent_id == directory(directory_name))
                return row.id;
        ADD_FAILURE() << "no stored note \"" << name << "\" in " << directory_name;
        return 0;
    }

    // Every entry names a stored note of the shown directory by its record, with that note's
    // stored name as its text.
    void expect_entries_match_store(const std::string& directory_name)
    {
        // First the entry count must equal the number of the directory's stored rows. Then each
        // entry's id must resolve to a stored row with the entry's text and the directory as its
        // parent.
        const auto rows = stored_notes();
        std::size_t in_directory = 0;
        for (const StoredNote& row : rows)
            in_directory += row.parent_id == directory(directory_name) ? 1 : 0;
        EXPECT_EQ(list()->GetCount(), in_directory) << "entries of " << directory_name;
        for (unsigned int i = 0; i < list()->GetCount(); ++i) {
            const auto row = stored_note(entry_id(static_cast<int>(i)));
            // The ASSERT ends only this helper when an entry's id names no row, so the next lines
            // never dereference an empty optional.
            ASSERT_TRUE(row) << "entry " << i << " names no stored note";
            EXPECT_EQ(row->name, list()->GetString(i).utf8_string()) << "entry " << i;
            EXPECT_EQ(row->parent_id, directory(directory_name)) << "entry " << i;
        }
    }

    // The tests read a true result as the key having been passed on beyond the list, and false as
    // the list consuming it.
    bool press(const KeyPress& key) { return testing::send_key_down(list(), key); }
    // Sends the new-note menu command to the frame, as choosing the menu item does.
    void new_note() { testing::send_menu(&frame(), frame().newnoteitem->GetId()); }

    // A real mouse click on the row, through the X server: the user's own selection.
    void open_by_click(int row)
    {
        // Scrolls the row into view first, because the click goes to where the row is drawn. The
        // pump lets the scroll be applied; the click then lands 10 pixels inside the row's left
        // edge.
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_scroll_to_cell(view_of(list()), path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
        pump(50ms);
        testing::click_for_real(testing::gtk_row_left_edge(list(), row) + wxPoint(10, 0));
        const std::string name = list()->GetString(row).utf8_string();
        // The click counts only once the editor is shown and its label matches the clicked row's
        // text, which proves the right note opened.
        EXPECT_TRUE(yield_until([&] {
            return frame().notefield->IsShown() && frame().notefieldlabel->GetLabelText().utf8_string() == name;
        })) << "a click on row " << row << " did not open \"" << name << "\"";
        pump(100ms);
    }
    // Text typed after opening, never saved.
    void type_in_editor(const std::string& text)
    {
        // Changes only the editor's text. Nothing is saved, so later checks can find the stored
        // content unchanged.
        frame().notefield->AppendText(from(text));
        pump(20ms);
    }

    // The program's cursor and GTK's agree, and nothing is selected.
    void expect_caret_alone(int row)
    {
        // notelistpos is the program's cursor and gtk_cursor is GTK's; both must name the same
        // row.
        EXPECT_EQ(frame().notelistpos, row);
        EXPECT_EQ(gtk_cursor(list()), row) << "GTK's cursor";
        expect_nothing_selected();
    }
    void expect_nothing_selected()
    {
        EXPECT_EQ(gtk_selected_rows(list()), 0) << "rows selected in GTK";
        EXPECT_EQ(list()->GetSelection(), wxNOT_FOUND);
    }
    // Closed means hidden and emptied, both the field and its label, so no text of an earlier note
    // lingers.
    void expect_editor_closed()
    {
        EXPECT_FALSE(frame().notefield->IsShown());
        EXPECT_FALSE(frame().notefieldlabel->IsShown());
        EXPECT_EQ(frame().notefield->GetValue(), wxString());
        EXPECT_EQ(frame().notefieldlabel->GetLabelText(), wxString());
    }
    void expect_editor_open(const std::string& name, Id id, const std::string& text)
    {
        EXPECT_TRUE(frame().notefield->IsShown());
        EXPECT_TRUE(frame().notefieldlabel->IsShown());
        EXPECT_EQ(frame().notefieldlabel->GetLabelText().utf8_string(), name);
        EXPECT_EQ(frame().notefield->GetValue().utf8_string(), text);
        // Asserts that a note is open before dereferencing it; the failure ends only this helper.
        ASSERT_TRUE(frame().note);
        EXPECT_EQ(frame().note->id, id);
        EXPECT_EQ(frame().note->name, name);
    }
    bool list_gets_focus()
    {
        return yield_until([this] { return wxWindow::FindFocus() == list(); });
    }

    // The dialogs are created on the panel; wx hands a dialog the top-level window of the
    // parent it is given, so the panel's frame is what GetParent() reports.
    const wxWindow* dialog_parent() { return wxGetTopLevelParent(frame().panel); }

    // Describes the new-note box the code must show: its texts, its empty initial value, the text
    // the user types, the button pressed and the parent it must have.
    ExpectTextEntry new_note_dialog(const std::string& typed, int answer = wxID_OK)
    {
        return ExpectTextEntry("New note ", "Enter the new note name", "", from(typed), answer, dialog_parent());
    }
    ExpectMessage note_exists()
    {
        // The refusal on creating a duplicate name. Its wording differs from name_taken, the
        // refusal on rename.
        return ExpectMessage("That note already exists", "Error", wxICON_ERROR | wxCENTER, wxID_OK, dialog_parent());
    }
    ExpectMessage delete_question(int answer)
    {
        // The answer, wxID_YES or wxID_NO, decides whether the delete goes ahead.
        return ExpectMessage("Are you sure you want to delete this note?", "Delete", wxYES | wxNO, answer,
                             dialog_parent());
    }
    ExpectTextEntry rename_dialog(const std::string& initial, const std::string& typed, int answer = wxID_OK)
    {
        // initial is the name the box must start with, the current text of the entry at the
        // cursor.
        return ExpectTextEntry("Rename note", "", from(initial), from(typed), answer, dialog_parent());
    }
    ExpectMessage name_taken()
    {
        return ExpectMessage("There's already a note with this name", "Error", wxICON_ERROR | wxCENTER, wxID_OK,
                             dialog_parent());
    }

    // Counts wxEVT_LISTBOX events. Tests compare it with 0, or with 1 when only their own click
    // opened a note.
    int listbox_events = 0; // wxEVT_LISTBOX raised by the list: a note was (to be) opened

private:
    void seed(const std::vector<SeedDirectory>& directories)
    {
        // The root is created first, so it gets id 1, the parent every directory below is created
        // with.
        db.create_tables({&Category::schema, &Note::schema});
        Category::create("root");
        for (const SeedDirectory& directory : directories) {
            const Id id = Category::create(directory.name, 1).id;
            directory_ids_[directory.name] = id;
            for (const SeedNote& note : directory.notes)
                Note::create(note.name, note.content, id);
        }
        db.close();
    }

    // The guard fails a test on any dialog it did not expect. Declared first, it is the last
    // member destroyed, so it still watches while the frame is torn down.
    FailOnUnexpectedDialog unexpected_dialogs_;
    std::map<std::string, Id> directory_ids_;
    FrameFixture fixture_;
};

using Entries = std::vector<std::string>;

// Letters is stored as Banana, apple, cherry, date, but the list shows apple, Banana, cherry,
// date: letter case does not decide the order. Empty holds no notes.
const std::vector<SeedDirectory> letters_and_others = {
    // Stored "B" before "a": the store's order differs from the list's.
    {"Letters", {{"Banana"}, {"apple", std::string("apple text")}, {"cherry"}, {"date"}}},
    {"Other", {{"grape"}}},
    {"Empty", {}},
};

TEST(NoteListFill, ShowsTheListsOrderAndNothingSelectedAndEachEntryCarriesItsNote)
{
    NoteWindow window(letters_and_others);
    // Nothing is shown before a directory is selected.
    EXPECT_EQ(window.entries(), Entries{}) << "the list holds entries before any fill";

    // The tree takes the focus first, so the check below can prove that a fill leaves the focus
    // where it was.
    window.frame().notetree->SetFocus();
    ASSERT_TRUE(yield_until([&] { return wxWindow::FindFocus() == window.frame().notetree; }));
    window.show_directory("Letters");
    EXPECT_EQ(window.entries(), (Entries{"apple", "Banana", "cherry", "date"}));
    window.expect_entries_match_store("Letters");
    EXPECT_EQ(window.entry_id(0), window.stored_id("apple", "Letters"));
    EXPECT_EQ(window.entry_id(1), window.stored_id("Banana", "Letters"));
    window.expect_caret_alone(0);
    EXPECT_EQ(wxWindow::FindFocus(), window.frame().notetree) << "the fill moved the focus";

    // End moves the cursor to 3 without opening a note; the next fill must set it back to 0.
    EXPECT_FALSE(window.press(keys::end()));
    ASSERT_EQ(window.frame().notelistpos, 3);
    window.show_directory("Other");
    EXPECT_EQ(window.entries(), Entries{"grape"});
    window.expect_entries_match_store("Other");
    window.expect_caret_alone(0);

    // -1 is set by hand to show that an empty fill still writes 0, although GTK has no cursor to
    // match.
    window.frame().notelistpos = -1;
    window.show_directory("Empty");
    EXPECT_EQ(window.entries(), Entries{});
    EXPECT_EQ(window.frame().notelistpos, 0) << "an empty fill still sets the cursor to 0";
    EXPECT_EQ(gtk_cursor(window.list()), -1);

    // Three fills raised no wxEVT_LISTBOX and opened nothing.
    EXPECT_EQ(window.listbox_events, 0);
    window.expect_editor_closed();
}

TEST(NoteListFill, ARefillWhileANoteIsOpenKeepsTheEditorAndItsText)
{
    NoteWindow window(letters_and_others);
    window.show_directory("Letters");
    // Opening apple by a real click is the only wxEVT_LISTBOX expected in this test.
    window.open_by_click(0);
    const Id apple = window.stored_id("apple", "Letters");
    window.type_in_editor(" and more");
    ASSERT_EQ(window.listbox_events, 1);

    // Each refill, including the empty one, must leave the open note, its label and its unsaved
    // text untouched.
    for (const char* other : {"Other", "Empty"}) {
        SCOPED_TRACE(other);
        window.show_directory(other);
        window.expect_entries_match_store(other);
        EXPECT_EQ(window.frame().notelistpos, 0);
        window.expect_nothing_selected();
        window.expect_editor_open("apple", apple, "apple text and more");
    }
    EXPECT_EQ(window.listbox_events, 1);
}

// After End puts the cursor on 3, "blueberry" is placed between Banana and cherry, at index 2, and
// the caret follows it there.
TEST(NewNote, CreatesAnEmptyNoteAtItsSortedPlaceWithTheCaretOnItAndOpensNothing)
{
    NoteWindow window(letters_and_others);
    window.show_directory("Letters");
    EXPECT_FALSE(window.press(keys::end()));
    const auto before = stored_notes().size();

    // wxTEST_DIALOG runs new_note and answers the box with "blueberry". Any other dialog, or none,
    // fails the test.
    wxTEST_DIALOG(window.new_note(), window.new_note_dialog("blueberry"));
    EXPECT_EQ(window.entries(), (Entries{"apple", "Banana", "blueberry", "cherry", "date"}));
    window.expect_caret_alone(2);
    EXPECT_TRUE(window.list_gets_focus());
    window.expect_editor_closed();
    const auto rows = stored_notes();
    ASSERT_EQ(rows.size(), before + 1);
    // The last row by id is taken as the note just created.
    const StoredNote created = rows.back();
    // Content must be the empty text, not NULL, so the comparison uses std::string() and not
    // nullopt.
    EXPECT_EQ(created, (StoredNote{created.id, "blueberry", std::string(), window.directory("Letters")}))
        << "the content must be the empty text, not NULL";
    EXPECT_EQ(window.entry_id(2), created.id);
    window.expect_entries_match_store("Letters");

    // With a note open and edited, a creation leaves that note and its text alone.
    window.open_by_click(0);
    window.type_in_editor(", unsaved");
    // Events are taken just after the click, so a creation that opened a note would show up as a
    // difference.
    const int events = window.listbox_events;
    wxTEST_DIALOG(window.new_note(), window.new_note_dialog("elder"));
    EXPECT_EQ(window.entries(), (Entries{"apple", "Banana", "blueberry", "cherry", "date", "elder"}));
    // "elder" sorts after date, at index 5, and the caret moves there while the editor keeps
    // apple.
    window.expect_caret_alone(5);
    EXPECT_TRUE(window.list_gets_focus());
    window.expect_editor_open("apple", window.stored_id("apple", "Letters"), "apple text, unsaved");
    EXPECT_EQ(window.listbox_events, events) << "the creation opened a note";
    window.expect_entries_match_store("Letters");
}

// Down moves the cursor from 0 to 1. Each case must then leave the store, the entries and the
// caret on 1 as they were.
TEST(NewNote, AnEmptyNameOrCancelCreatesNothingAndSaysNothing)
{
    NoteWindow window(letters_and_others);
    window.show_directory("Letters");
    // The cursor starts on 1 so that a creation which moved it would show.
    EXPECT_FALSE(window.press(keys::down()));
    const auto rows = stored_notes();
    const auto shown = window.entries();
    struct Case {
        const char* typed;
        int answer;
    };
    for (const Case& c : {Case{"", wxID_OK}, Case{"fresh", wxID_CANCEL}, Case{"", wxID_CANCEL}}) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\", answer " + std::to_string(c.answer));
        wxTEST_DIALOG(window.new_note(), window.new_note_dialog(c.typed, c.answer));
        EXPECT_EQ(stored_notes(), rows);
        EXPECT_EQ(window.entries(), shown);
        window.expect_caret_alone(1);
    }
}

// A name is a duplicate when the typed name, lowered, equals the stored name as the engine lowers
// it. "Ärger" stored stays "Ärger", which is not "ärger", so it is accepted. "ärger" stored
// matches "ÄRGER" typed, so it is refused. Blanks are not trimmed: " plan" is new.
TEST(NewNote, DuplicateNamesAreThoseOfTheSameDirectoryLoweredAsTheEngineLowersTheStoredName)
{
    NoteWindow window({
        {"Ascii", {{"plan"}}},
        {"Capital", {{"Plan"}}},
        {"Accented", {{"Ärger"}}},
        {"Lowered", {{"ärger"}}},
        {"Blanks", {{"plan"}}},
        {"Elsewhere", {{"other"}}},
    });
    struct Case {
        const char* directory;
        const char* typed;
        bool accepted;
    };
    const Case cases[] = {
        {"Ascii", "Plan", false},
        {"Ascii", "plan", false},
        {"Ascii", "PLAN", false},
        {"Capital", "plan", false},
        {"Capital", "pLAN", false},
        // The engine leaves Ä as it is in the stored name, while the typed one is lowered.
        {"Accented", "Ärger", true},
        {"Lowered", "Ärger", false},
        {"Lowered", "ÄRGER", false},
        {"Lowered", "ärger", false},
        {"Blanks", "   ", true},
        {"Blanks", " plan", true},
        {"Blanks", "plan ", true},
        {"Elsewhere", "plan", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.directory) + ": \"" + c.typed + "\"");
        window.show_directory(c.directory);
        // Only an accepted name may move the cursor; a refusal must leave this -1.
        window.frame().notelistpos = -1; // to see that a refusal leaves it alone
        const auto rows = stored_notes();
        const auto shown = window.entries();
        if (c.accepted) {
            wxTEST_DIALOG(window.new_note(), window.new_note_dialog(c.typed));
            const auto after = stored_notes();
            ASSERT_EQ(after.size(), rows.size() + 1);
            // The stored name is exactly what was typed, neither trimmed nor lowered, with empty
            // content and the shown directory as parent.
            EXPECT_EQ(after.back(), (StoredNote{after.back().id, c.typed, std::string(), window.directory(c.directory)}));
            ASSERT_GE(window.frame().notelistpos, 0);
            EXPECT_EQ(window.list()->GetString(window.frame().notelistpos).utf8_string(), c.typed);
            EXPECT_EQ(window.entry_id(window.frame().notelistpos), after.back().id);
            window.expect_entries_match_store(c.directory);
        } else {
            // A refusal shows two dialogs in order: the name box, then the error.
            wxTEST_DIALOG(window.new_note(), window.new_note_dialog(c.typed), window.note_exists());
            EXPECT_EQ(stored_notes(), rows);
            EXPECT_EQ(window.entries(), shown);
            EXPECT_EQ(window.frame().notelistpos, -1);
        }
    }
    // No creation, accepted or refused, opened a note.
    EXPECT_EQ(window.listbox_events, 0);
}

const std::vector<SeedDirectory> four_and_empty = {
    {"Letters", {{"apple"}, {"Banana"}, {"cherry"}, {"date"}}},
    {"Empty", {}},
};

// Builds a KeyPress from a raw code and a wx key code, for the keypad keys whose codes differ from
// those of the main block.
KeyPress keypad(long raw, int key_code) { return {raw, key_code}; }
// Returns a copy with Shift added; the key passed in stays unchanged.
KeyPress with_shift(KeyPress key)
{
    key.shift = true;
    return key;
}

// Each case sets the program's cursor to start and expects it at expected after the key. Down from
// 3 stays 3, Down from 4 stays 4, Up from 4 goes to 3, Up from -1 stays -1, and End on the empty
// list gives -1, one less than its count of 0.
TEST(NoteListKeys, CursorKeysMoveOnlyTheCaretInsideTheListAndAreAlwaysConsumed)
{
    NoteWindow window(four_and_empty);
    struct Case {
        const char* name;
        KeyPress key;
        bool empty_list;
        int start;
        int expected;
    };
    // Four entries (0 to 3); 4 stands past the end, as after Delete of the last entry.
    const Case cases[] = {
        {"Down", keys::down(), false, -1, 0},
        {"Down", keys::down(), false, 0, 1},
        {"Down", keys::down(), false, 1, 2},
        {"Down", keys::down(), false, 3, 3},
        {"Down", keys::down(), false, 4, 4},
        {"Up", keys::up(), false, -1, -1},
        {"Up", keys::up(), false, 0, 0},
        {"Up", keys::up(), false, 2, 1},
        {"Up", keys::up(), false, 3, 2},
        {"Up", keys::up(), false, 4, 3},
        {"Home", keys::home(), false, -1, 0},
        {"Home", keys::home(), false, 2, 0},
        {"Home", keys::home(), false, 4, 0},
        {"End", keys::end(), false, -1, 3},
        {"End", keys::end(), false, 0, 3},
        {"End", keys::end(), false, 3, 3},
        {"End", keys::end(), false, 4, 3},
        {"keypad Down", keypad(65433, WXK_NUMPAD_DOWN), false, 0, 1},
        {"keypad Up", keypad(65431, WXK_NUMPAD_UP), false, 2, 1},
        {"keypad Home", keypad(65429, WXK_NUMPAD_HOME), false, 3, 0},
        {"keypad End", keypad(65436, WXK_NUMPAD_END), false, 0, 3},
        {"Shift+Down", with_shift(keys::down()), false, 1, 2},
        {"Shift+Up", with_shift(keys::up()), false, 1, 0},
        {"Down", keys::down(), true, 0, 0},
        {"Up", keys::up(), true, 0, 0},
        {"Home", keys::home(), true, 0, 0},
        {"End", keys::end(), true, 0, -1},
        {"Down", keys::down(), true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.empty_list ? " on the empty list" : "") + " from " +
                     std::to_string(c.start));
        window.show_directory(c.empty_list ? "Empty" : "Letters");
        const int count = static_cast<int>(window.list()->GetCount());
        // The caret stands on the cursor when that names an entry, else somewhere else, so a
        // key that must not move it shows if it did.
        window.list()->move_caret(c.start >= 0 && c.start < count ? c.start : 1);
        // The cursor is written directly, so start can take values no entry has, such as -1 or 4.
        window.frame().notelistpos = c.start;
        // GTK's cursor before the key, kept for cases whose expected value names no entry.
        const int caret_before = gtk_cursor(window.list());

        EXPECT_FALSE(window.press(c.key)) << "the key was passed on to the list";
        EXPECT_EQ(window.frame().notelistpos, c.expected);
        const bool on_entry = c.expected >= 0 && c.expected < count;
        // For Down from 4, expected 4 is not below count 4, so GTK's cursor must stay on 1, where
        // move_caret put it.
        EXPECT_EQ(gtk_cursor(window.list()), on_entry ? c.expected : caret_before) << "GTK's cursor";
        window.expect_nothing_selected();
    }
    EXPECT_EQ(window.listbox_events, 0);
    window.expect_editor_closed();
}

// Plain C and Shift+C are consumed without copying, so the clipboard keeps "before". Other letters
// are passed on without moving the cursor from 1.
TEST(NoteListKeys, CWithoutCtrlIsConsumedAndDoesNothingWhileOtherLettersArePassedOn)
{
    NoteWindow window(four_and_empty);
    window.show_directory("Letters");
    EXPECT_FALSE(window.press(keys::down()));
    put_on_clipboard("before");
    // The second key is letter('c', false, true), the same letter with Shift and without Ctrl.
    for (const KeyPress& key : {keys::letter('c'), keys::letter('c', false, true)}) {
        SCOPED_TRACE("raw " + std::to_string(key.raw_code));
        EXPECT_FALSE(window.press(key)) << "C reached the list's own search";
        window.expect_caret_alone(1);
    }
    expect_clipboard("before");
    // Each of these letters, with and without Shift, must be passed on, and must leave the cursor
    // on 1.
    for (char letter : {'a', 'b', 'd', 'x'}) {
        SCOPED_TRACE(std::string(1, letter));
        EXPECT_TRUE(window.press(keys::letter(letter)));
        EXPECT_TRUE(window.press(keys::letter(letter, false, true)));
        EXPECT_EQ(window.frame().notelistpos, 1);
    }
}

// Ctrl+C and Ctrl+Shift+C copy the name at the cursor: Banana on 1, then cherry on 2. Non-ASCII
// names reach both readers intact.
TEST(NoteListKeys, CtrlCCopiesTheNameAtTheCursorAndNothingOutsideTheList)
{
    NoteWindow window({
        {"Letters", {{"apple"}, {"Banana"}, {"cherry"}, {"date"}}},
        {"Accented", {{"Ärger & Öl"}}},
        {"Empty", {}},
    });
    window.show_directory("Letters");
    put_on_clipboard("before");
    EXPECT_FALSE(window.press(keys::down()));
    // Consumed: the copy is the list's own action, and the key goes no further.
    EXPECT_FALSE(window.press(keys::letter('c', true)));
    expect_clipboard("Banana");
    EXPECT_FALSE(window.press(keys::down()));
    EXPECT_FALSE(window.press(keys::letter('c', true, true))) << "Ctrl+Shift+C";
    expect_clipboard("cherry");
    window.expect_caret_alone(2);

    // The directory's only entry, at cursor 0 after the fill.
    window.show_directory("Accented");
    EXPECT_FALSE(window.press(keys::letter('c', true)));
    expect_clipboard("Ärger & Öl");

    struct Case {
        const char* directory;
        int cursor;
    };
    // Cursors that name no entry: -1, 4 past the end of four entries, and 0 in an empty list. Both
    // copy keys must be consumed, leave the clipboard unchanged and leave the cursor where it was.
    for (const Case& c : {Case{"Letters", -1}, Case{"Letters", 4}, Case{"Empty", 0}}) {
        SCOPED_TRACE(std::string(c.directory) + " at " + std::to_string(c.cursor));
        window.show_directory(c.directory);
        window.frame().notelistpos = c.cursor;
        put_on_clipboard("unchanged");
        EXPECT_FALSE(window.press(keys::letter('c', true)));
        EXPECT_FALSE(window.press(keys::letter('c', true, true)));
        expect_clipboard("unchanged");
        EXPECT_EQ(window.frame().notelistpos, c.cursor);
    }
}

// A key press as GTK gets it from the X server under another keyboard layout: the keyval
// the layout gives and the key's hardware code, dispatched by GTK to the focused widget.
void press_through_gtk(wxWindow* focused, guint keyval, guint16 hardware_keycode, GdkModifierType state)
{
    // The event goes to the top-level GdkWindow, from which GTK hands it to the focused widget, so
    // callers give the list the focus first.
    GdkWindow* window = gtk_widget_get_window(wxGetTopLevelParent(focused)->GetHandle());
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free releases the window reference the event holds, so the event takes its own
    // reference here.
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = state;
    event->key.keyval = keyval;
    event->key.hardware_keycode = hardware_keycode;
    // Gives the event the default seat's keyboard as its device, as a key press from the X server
    // carries one.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
    gtk_main_do_event(event);
    gdk_event_free(event);
    // gtk_main_do_event handles the event at once; the pump lets what it queued run before the
    // clipboard is read.
    pump(50ms);
}

// Under a Cyrillic layout the C key gives the letter es; Windows still calls it C, and so does
// the list: Ctrl on that key copies. Other keys keep their letters.
TEST(NoteListKeys, CtrlCCopiesFromTheCKeyUnderACyrillicLayout)
{
    NoteWindow window(four_and_empty);
    window.show_directory("Letters");
    window.list()->SetFocus();
    ASSERT_TRUE(window.list_gets_focus());
    EXPECT_FALSE(window.press(keys::down()));
    // xkb's evdev key codes, as this X server numbers them: C is 54, A is 38.
    constexpr guint16 key_c = 54;
    constexpr guint16 key_a = 38;

    put_on_clipboard("before");
    // Ctrl on the A key, which gives ef under this layout, must not copy: the clipboard stays
    // "before".
    press_through_gtk(window.list(), GDK_KEY_Cyrillic_ef, key_a, GDK_CONTROL_MASK);
    expect_clipboard("before");
    // The C key giving es copies Banana, the entry at cursor 1 after the Down.
    press_through_gtk(window.list(), GDK_KEY_Cyrillic_es, key_c, GDK_CONTROL_MASK);
    expect_clipboard("Banana");
    EXPECT_FALSE(window.press(keys::down()));
    press_through_gtk(window.list(), GDK_KEY_Cyrillic_ES, key_c, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    expect_clipboard("cherry");
    // A layout that puts another Latin letter on that key means that letter.
    EXPECT_FALSE(window.press(keys::down()));
    // The C key here gives a Latin j, so Ctrl means Ctrl+J: nothing is copied, and "cherry" stays
    // although the cursor is now on 3.
    press_through_gtk(window.list(), GDK_KEY_j, key_c, GDK_CONTROL_MASK);
    expect_clipboard("cherry");
    EXPECT_EQ(window.listbox_events, 0);
    window.expect_caret_alone(3);
}

TEST(NoteListKeys, EntryCommandsWithoutAnEntryAtTheCursorAskNothingAndChangeNothing)
{
    NoteWindow window(four_and_empty);
    struct Case {
        const char* directory;
        int cursor;
    };
    // The guard fails the test on any dialog, the delete question and the rename box included.
    for (const Case& c : {Case{"Letters", -1}, Case{"Letters", 4}, Case{"Letters", 9}, Case{"Empty", 0}}) {
        // Cursors -1, 4 and 9 name no entry of four, and 0 names none of an empty list.
        SCOPED_TRACE(std::string(c.directory) + " at " + std::to_string(c.cursor));
        window.show_directory(c.directory);
        window.frame().notelistpos = c.cursor;
        const auto rows = stored_notes();
        const auto shown = window.entries();
        // Delete and F2, with and without Shift, must all be consumed and must leave the cursor
        // unchanged.
        for (const KeyPress& key : {keys::del(), with_shift(keys::del()), keys::f2(), with_shift(keys::f2())}) {
            SCOPED_TRACE("raw " + std::to_string(key.raw_code) + (key.shift ? " with Shift" : ""));
            EXPECT_FALSE(window.press(key));
            EXPECT_EQ(window.frame().notelistpos, c.cursor);
        }
        EXPECT_EQ(stored_notes(), rows);
        EXPECT_EQ(window.entries(), shown);
    }
    EXPECT_EQ(window.listbox_events, 0);
}

// Six entries, so deletes in the middle and at the end both have neighbours; Single tests deleting
// a directory's only note.
const std::vector<SeedDirectory> six_letters = {
    {"Letters", {{"apple"}, {"Banana"}, {"cherry"}, {"date"}, {"elder"}, {"fig"}}},
    {"Single", {{"only"}}},
};

// apple is open with typed text while the cursor is on 1. Answering No changes neither the store,
// nor the entries, nor the caret, nor the open note.
TEST(NoteListDelete, AnsweredNoChangesNothingAndTheOpenNoteKeepsItsText)
{
    NoteWindow window(six_letters);
    window.show_directory("Letters");
    window.open_by_click(0);
    window.type_in_editor(" typed");
    EXPECT_FALSE(window.press(keys::down()));
    const auto rows = stored_notes();
    const auto shown = window.entries();

    bool passed_on = true;
    // The result is assigned inside wxTEST_DIALOG's expression, so whether Delete was passed on
    // can be checked afterwards.
    wxTEST_DIALOG(passed_on = window.press(keys::del()), window.delete_question(wxID_NO));
    EXPECT_FALSE(passed_on);
    EXPECT_EQ(stored_notes(), rows);
    EXPECT_EQ(window.entries(), shown);
    window.expect_caret_alone(1);
    window.expect_editor_open("apple", window.stored_id("apple", "Letters"), "stored text typed");
}

// The cursor stays on 1 throughout, so each delete removes whatever has moved up into index 1:
// Banana, then cherry, then date.
TEST(NoteListDelete, YesInTheMiddleRemovesRowAndEntryAndLeavesTheCursorOnTheNextEntry)
{
    NoteWindow window(six_letters);
    window.show_directory("Letters");
    EXPECT_FALSE(window.press(keys::down()));
    struct Case {
        const char* name;
        KeyPress key;
        const char* deleted;
        const char* next;
    };
    // Each deletes the entry at index 1; the one after it moves up into that index.
    const Case cases[] = {
        {"Delete", keys::del(), "Banana", "cherry"},
        {"Shift+Delete", with_shift(keys::del()), "cherry", "date"},
        {"keypad Delete", keypad(65439, WXK_NUMPAD_DELETE), "date", "elder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The id is taken before the delete, because the row cannot be found by name afterwards.
        const Id gone = window.stored_id(c.deleted, "Letters");
        ASSERT_EQ(window.list()->GetString(1).utf8_string(), c.deleted);
        bool passed_on = true;
        // Yes to the question; the key must still be consumed.
        wxTEST_DIALOG(passed_on = window.press(c.key), window.delete_question(wxID_YES));
        EXPECT_FALSE(passed_on);
        EXPECT_FALSE(stored_note(gone)) << "the row is still in db.dat";
        EXPECT_EQ(window.index_of(c.deleted), -1);
        window.expect_entries_match_store("Letters");
        window.expect_caret_alone(1);
        EXPECT_EQ(window.list()->GetString(1).utf8_string(), c.next);
        EXPECT_TRUE(window.list_gets_focus());
    }
    EXPECT_EQ(window.entries(), (Entries{"apple", "elder", "fig"}));
    EXPECT_EQ(window.listbox_events, 0);
    window.expect_editor_closed();
}

// End puts the cursor on 5 (fig). After the delete the cursor is 4, the new last entry, and
// Ctrl+C, F2 and Delete all act on elder there.
TEST(NoteListDelete, OfTheLastEntryPutsTheCursorOnTheNewLastEntryWhereTheCaretIs)
{
    NoteWindow window(six_letters);
    window.show_directory("Letters");
    EXPECT_FALSE(window.press(keys::end()));
    wxTEST_DIALOG(window.press(keys::del()), window.delete_question(wxID_YES));
    EXPECT_EQ(window.entries(), (Entries{"apple", "Banana", "cherry", "date", "elder"}));
    window.expect_caret_alone(4);
    EXPECT_TRUE(window.list_gets_focus());

    // What the caret shows is what the commands act on: the new last entry.
    EXPECT_FALSE(window.press(keys::letter('c', true)));
    // Copying "elder" shows the cursor names the entry the caret shows.
    expect_clipboard("elder");
    const Id elder = window.stored_id("elder", "Letters");
    // The rename box starts with "elder", the entry at cursor 4.
    wxTEST_DIALOG(window.press(keys::f2()), window.rename_dialog("elder", "elderberry"));
    EXPECT_EQ(stored_note(elder)->name, "elderberry");
    // Deleting the renamed last entry moves the cursor to 3.
    wxTEST_DIALOG(window.press(keys::del()), window.delete_question(wxID_YES));
    EXPECT_FALSE(stored_note(elder));
    window.expect_caret_alone(3);
    EXPECT_EQ(window.entries(), (Entries{"apple", "Banana", "cherry", "date"}));

    // The only entry of a directory: the list ends empty, the cursor stays 0, where nothing
    // is deleted or asked.
    window.show_directory("Single");
    // After this delete, the cursor stays 0 in a now empty list.
    const Id only = window.stored_id("only", "Single");
    wxTEST_DIALOG(window.press(keys::del()), window.delete_question(wxID_YES));
    EXPECT_EQ(window.entries(), Entries{});
    EXPECT_FALSE(stored_note(only));
    EXPECT_EQ(window.frame().notelistpos, 0);
    const auto rows = stored_notes();
    put_on_clipboard("unchanged");
    // With no entry left, Delete, F2 and Ctrl+C are consumed and do nothing; the guard fails the
    // test on any dialog.
    for (const KeyPress& key : {keys::del(), keys::f2(), keys::letter('c', true)}) {
        SCOPED_TRACE("raw " + std::to_string(key.raw_code));
        EXPECT_FALSE(window.press(key)); // the guard fails the test on any question here
        EXPECT_EQ(window.frame().notelistpos, 0);
    }
    EXPECT_EQ(stored_notes(), rows);
    expect_clipboard("unchanged");
    EXPECT_EQ(window.listbox_events, 0);
}

// Keys the list handles itself can move GTK's caret (what a screen reader names) without
// selecting; the program's cursor must follow, or Delete removes a note the user never heard.
TEST(NoteListCaret, KeysThatMoveOnlyGtksCaretMoveTheCursorWithIt)
{
    // The list holds the focus with its caret on 0 and nothing selected before any key is pressed.
    NoteWindow window(six_letters);
    window.show_directory("Letters");
    window.list()->SetFocus();
    ASSERT_TRUE(window.list_gets_focus());
    pump(100ms);
    window.expect_caret_alone(0);

    struct Case {
        const char* name;
        int key;
        int modifiers;
    };
    // Real keys through the X server that GTK handles itself, each expected to move its caret
    // without selecting anything.
    const Case moves[] = {
        {"Ctrl+Page Down", WXK_PAGEDOWN, wxMOD_CONTROL},
        {"Ctrl+Page Up", WXK_PAGEUP, wxMOD_CONTROL},
        {"Ctrl+Page Down again", WXK_PAGEDOWN, wxMOD_CONTROL},
        {"Ctrl+P", 'P', wxMOD_CONTROL},
    };
    for (const Case& move : moves) {
        SCOPED_TRACE(move.name);
        const int before = gtk_cursor(window.list());
        testing::press_for_real(move.key, move.modifiers);
        // The caret must have moved, and expect_caret_alone then checks that notelistpos followed
        // it with nothing selected.
        EXPECT_NE(gtk_cursor(window.list()), before) << "the key did not move GTK's caret";
        window.expect_caret_alone(gtk_cursor(window.list()));
        EXPECT_FALSE(window.frame().notefield->IsShown()) << "a caret move opened a note";
    }

    // The caret must end past row 0, so a Delete acting on row 0 instead would be caught by the
    // apple check below.
    const int heard = gtk_cursor(window.list());
    ASSERT_GT(heard, 0);
    const std::string name = window.list()->GetString(heard).utf8_string();
    const Id id = window.stored_id(name, "Letters");
    testing::press_for_real('C', wxMOD_CONTROL);
    expect_clipboard(name);
    // The delete must remove the note the caret named, and leave the caret on the same index.
    wxTEST_DIALOG(testing::press_for_real(WXK_DELETE), window.delete_question(wxID_YES));
    EXPECT_FALSE(stored_note(id)) << "Delete did not remove the note at the caret, \"" << name << "\"";
    EXPECT_TRUE(stored_note(window.stored_id("apple", "Letters"))) << "Delete removed the first note";
    EXPECT_EQ(window.index_of(name), -1);
    window.expect_caret_alone(heard);
    EXPECT_EQ(window.listbox_events, 0);
}

// Banana is open with unsaved text. Deleting it closes the editor, and no question about
// discarding the text may appear, as the dialog guard would fail the test on one.
TEST(NoteListDelete, OfTheOpenNoteClosesTheEditorWithoutTheDiscardQuestion)
{
    NoteWindow window(six_letters);
    window.show_directory("Letters");
    window.open_by_click(1);
    const Id banana = window.stored_id("Banana", "Letters");
    window.type_in_editor(" unsaved");
    ASSERT_EQ(window.frame().notelistpos, 1);

    // Only the delete question is expected; answering Yes removes the row and closes the editor.
    wxTEST_DIALOG(window.press(keys::del()), window.delete_question(wxID_YES));
    window.expect_editor_closed();
    EXPECT_FALSE(stored_note(banana));
    EXPECT_EQ(window.entries(), (Entries{"apple", "cherry", "date", "elder", "fig"}));
    window.expect_caret_alone(1);
    EXPECT_TRUE(window.list_gets_focus());
    EXPECT_EQ(window.listbox_events, 1) << "only the click opened a note";
}

// apple stays open while cherry, two Downs away at index 2, is deleted.
TEST(NoteListDelete, OfAnotherNoteLeavesTheOpenNoteItsLabelAndItsUnsavedText)
{
    NoteWindow window(six_letters);
    window.show_directory("Letters");
    window.open_by_click(0);
    const Id apple = window.stored_id("apple", "Letters");
    window.type_in_editor(" unsaved");
    EXPECT_FALSE(window.press(keys::down()));
    EXPECT_FALSE(window.press(keys::down()));

    // The delete touches only cherry; the editor is not reloaded from the store.
    wxTEST_DIALOG(window.press(keys::del()), window.delete_question(wxID_YES));
    EXPECT_EQ(window.entries(), (Entries{"apple", "Banana", "date", "elder", "fig"}));
    window.expect_caret_alone(2);
    window.expect_editor_open("apple", apple, "stored text unsaved");
    // The typed text was never written: apple's stored content is still the default.
    EXPECT_EQ(stored_note(apple)->content, std::string("stored text")) << "nothing was saved";
    EXPECT_EQ(window.listbox_events, 1);
}

// "ärger" is stored in lower case, so a rename to "ÄRGER" matches it once the typed name is
// lowered.
const std::vector<SeedDirectory> rename_store = {
    {"Letters", {{"apple", std::string("apple text")}, {"Banana"}, {"cherry"}, {"ärger"}}},
    {"Other", {{"grape"}}},
};

// Cancel, an empty name and every name already in the directory, Banana itself included, must
// leave the store, the entries and the caret on Banana unchanged.
TEST(NoteListRename, CancelEmptyAndTakenNamesChangeNothing)
{
    NoteWindow window(rename_store);
    window.show_directory("Letters");
    const int banana = window.index_of("Banana");
    ASSERT_GE(banana, 0);
    // Steps the cursor down one entry at a time until it reaches Banana, each Down being consumed.
    while (window.frame().notelistpos < banana)
        ASSERT_FALSE(window.press(keys::down()));
    const auto rows = stored_notes();
    const auto shown = window.entries();
    struct Case {
        const char* typed;
        int answer;
        bool refused; // "There's already a note with this name"
    };
    const Case cases[] = {
        {"zebra", wxID_CANCEL, false},
        {"", wxID_OK, false},
        {"Banana", wxID_OK, true}, // the note itself counts
        {"banana", wxID_OK, true},
        {"BANANA", wxID_OK, true},
        {"apple", wxID_OK, true},
        {"APPLE", wxID_OK, true},
        {"ÄRGER", wxID_OK, true}, // the stored name is lower case already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        bool passed_on = true;
        // A taken name shows two dialogs in order: the rename box, then the error.
        if (c.refused) {
            wxTEST_DIALOG(passed_on = window.press(keys::f2()), window.rename_dialog("Banana", c.typed, c.answer),
                          window.name_taken());
        } else {
            wxTEST_DIALOG(passed_on = window.press(keys::f2()), window.rename_dialog("Banana", c.typed, c.answer));
        }
        EXPECT_FALSE(passed_on);
        EXPECT_EQ(stored_notes(), rows);
        EXPECT_EQ(window.entries(), shown);
        window.expect_caret_alone(banana);
    }
    bool passed_on = true;
    // Shift+F2 opens the same rename box; here it is cancelled.
    wxTEST_DIALOG(passed_on = window.press(with_shift(keys::f2())), window.rename_dialog("Banana", "x", wxID_CANCEL));
    EXPECT_FALSE(passed_on) << "Shift+F2";
}

// Renaming keeps each entry at its index even where the new name breaks the order, and leaves the
// open note's label alone.
TEST(NoteListRename, RenamesOnlyTheNameKeepsTheEntrysIndexAndLeavesTheOpenNotesLabel)
{
    NoteWindow window(rename_store);
    window.show_directory("Letters");
    ASSERT_EQ(window.entries(), (Entries{"apple", "Banana", "cherry", "ärger"}));
    window.open_by_click(0);
    const Id apple = window.stored_id("apple", "Letters");
    const Id banana = window.stored_id("Banana", "Letters");
    const Id cherry = window.stored_id("cherry", "Letters");
    const auto rows = stored_notes();
    ASSERT_EQ(window.frame().notelistpos, 0);

    struct Case {
        int index;
        const char* old_name;
        const char* typed; // each breaks the alphabetical order where it stands
        Id id;
    };
    // Each row is an index, the old name, the new name and the note's id.
    const Case cases[] = {
        {0, "apple", "zebra", apple},    // the open note
        {1, "Banana", "   ", banana},    // blanks alone
        {2, "cherry", "grape", cherry},  // held by a note of another directory only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.old_name + "\" to \"" + c.typed + "\"");
        // The cursor is set directly, so each case renames the entry at its own index.
        window.frame().notelistpos = c.index;
        wxTEST_DIALOG(window.press(keys::f2()), window.rename_dialog(c.old_name, c.typed));
        pump(50ms);
        const auto renamed = stored_note(c.id);
        ASSERT_TRUE(renamed);
        // The row as it was before any rename, with only the name replaced: any other changed
        // field would fail the comparison below.
        StoredNote expected = *std::find_if(rows.begin(), rows.end(), [&](const StoredNote& r) { return r.id == c.id; });
        expected.name = c.typed;
        EXPECT_EQ(*renamed, expected) << "more than the name changed in the store";
        EXPECT_EQ(window.frame().notelistpos, c.index);
        EXPECT_EQ(window.list()->GetString(c.index).utf8_string(), c.typed) << "the entry left its index";
        EXPECT_EQ(window.entry_id(c.index), c.id) << "the cursor's index names another note now";
        window.expect_entries_match_store("Letters");
    }
    // No resort happens after the renames: the entries keep the order in which they were shown.
    EXPECT_EQ(window.entries(), (Entries{"zebra", "   ", "grape", "ärger"}));

    // The cursor still designates the renamed note: the next command acts on it.
    window.frame().notelistpos = 0;
    // With the cursor back on 0, Ctrl+C copies "zebra", the new name, while the editor still shows
    // apple with its text.
    put_on_clipboard("before");
    EXPECT_FALSE(window.press(keys::letter('c', true)));
    expect_clipboard("zebra");
    window.expect_editor_open("apple", apple, "apple text");
    EXPECT_EQ(window.listbox_events, 1);
}

} // namespace
} // namespace marlowen
