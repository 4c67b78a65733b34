// The note list against GTK itself: its cursor and selection, real keys and clicks, AT-SPI focus.
#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sstream>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include "ui/item_data.h"
#include "ui/note_list.h"
#include "ui/support/atspi.h"
#include "ui/support/gtk_probe.h"
#include "ui/support/gui_test.h"

namespace marlowen {
namespace {

using namespace std::chrono_literals;
using testing::atspi_dump;
using testing::click_for_real;
using testing::gtk_cursor;
using testing::gtk_row_left_edge;
using testing::gtk_selected_rows;
using testing::press_for_real;
using testing::pump;
using testing::view_of;
using testing::yield_until;

// Already in the list's sorted order, so an entry's index is its place here.
const std::vector<std::string> words = {
    "alpha",   "amber",  "bravo",  "bronze", "charlie", "delta",    "echo",   "foxtrot",
    "golf",    "hotel",  "india",  "juliet", "kilo",    "lima",     "mike",   "november",
    "oscar",   "papa",   "quebec", "romeo",  "sierra",  "tango",    "uniform", "victor",
    "whiskey", "xray",   "yankee", "zulu"};

bool gtk_row_visible(NoteList* list, int row)
{
    GtkTreePath* start = nullptr;
    GtkTreePath* end = nullptr;
    if (!gtk_tree_view_get_visible_range(view_of(list), &start, &end))
        return false;
    const bool visible = gtk_tree_path_get_indices(start)[0] <= row && row <= gtk_tree_path_get_indices(end)[0];
    gtk_tree_path_free(start);
    gtk_tree_path_free(end);
    return visible;
}

std::string caret_text(NoteList* list)
{
    const int row = gtk_cursor(list);
    return row < 0 ? std::string("(none)") : list->GetString(row).utf8_string();
}

// A bare frame: a button to Tab from, the list, a button to Shift+Tab from.
class ListWindow {
public:
    ListWindow()
    {
        // GTK animates scrolling by default: a row would still glide into view while a test
        // reads the visible range or clicks where the row is drawn.
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
        frame = new wxFrame(nullptr, wxID_ANY, "note list", wxPoint(40, 40), wxSize(420, 360));
        auto* panel = new wxPanel(frame);
        before = new wxButton(panel, wxID_ANY, "before");
        list = new NoteList(panel);
        after = new wxButton(panel, wxID_ANY, "after");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(before, 0, wxALL, 4);
        sizer->Add(list, 1, wxEXPAND | wxALL, 4);
        sizer->Add(after, 0, wxALL, 4);
        panel->SetSizer(sizer);
        list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) { chosen.push_back(event.GetSelection()); });
        list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { ++activated; });
        // What AT-SPI turns into "selected" and "selection-changed" noise, even where wx
        // blocks its own event.
        g_signal_connect(gtk_tree_view_get_selection(view_of(list)), "changed",
                         G_CALLBACK(+[](GtkTreeSelection*, gpointer count) { ++*static_cast<int*>(count); }),
                         &selection_changes);
        fill(words.size());
        frame->Show();
        frame->Raise();
        EXPECT_TRUE(yield_until([this] { return frame->IsActive(); })) << "the frame never became active";
        focus(before);
    }
    ~ListWindow()
    {
        if (list != nullptr)
            g_signal_handlers_disconnect_by_data(gtk_tree_view_get_selection(view_of(list)), &selection_changes);
        frame->Destroy();
        pump(50ms);
    }

    void fill(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            list->Append(wxString::FromUTF8(words[i]), new ListItemData(static_cast<Id>(i)));
    }
    void focus(wxWindow* window)
    {
        window->SetFocus();
        EXPECT_TRUE(yield_until([window] { return wxWindow::FindFocus() == window; }));
    }
    // A real keystroke through the X server, as GTK gets it from a keyboard.
    void press(int key, int modifiers = wxMOD_NONE) { press_for_real(key, modifiers, 250ms); }
    void tab_into_list(int modifiers = wxMOD_NONE)
    {
        wxUIActionSimulator().Char(WXK_TAB, modifiers);
        EXPECT_TRUE(yield_until([this] { return wxWindow::FindFocus() == list; })) << "Tab did not reach the list";
        pump(200ms);
    }
    // A real mouse click on the middle of a visible row.
    void click_row(int row)
    {
        // Rows just appended are laid out, and scrolled to, only on GTK's next pass.
        EXPECT_TRUE(yield_until([&] { return gtk_row_visible(list, row); }, 1000ms))
            << "clicking row " << row << ", which is not in view";
        const std::size_t before_click = chosen.size();
        click_for_real(gtk_row_left_edge(list, row) + wxPoint(30, 0));
        yield_until([&] { return chosen.size() > before_click; }, 1000ms);
        pump(200ms);
    }

    wxFrame* frame = nullptr;
    wxButton* before = nullptr;
    NoteList* list = nullptr; // null once a test has destroyed it
    wxButton* after = nullptr;
    std::vector<int> chosen; // rows of every wxEVT_LISTBOX, in order
    int activated = 0;       // wxEVT_LISTBOX_DCLICK
    int selection_changes = 0; // GTK's "changed" on the list's selection
};

void expect_caret_alone(NoteList* list, int row)
{
    EXPECT_EQ(gtk_cursor(list), row);
    EXPECT_EQ(list->caret(), row);
    EXPECT_EQ(gtk_selected_rows(list), 0);
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
}

TEST(NoteList, MoveCaretMovesTheCursorClampedSelectsNothingAndScrollsAtOnce)
{
    ListWindow window;
    NoteList* list = window.list;
    struct Step {
        int index;
        int caret;
    };
    const Step steps[] = {{5, 5}, {27, 27}, {0, 0}, {40, 27}, {-1, 27}, {12, 12}, {-7, 12}};
    for (bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "list focused" : "list unfocused");
        if (focused)
            window.tab_into_list();
        for (const Step& step : steps) {
            SCOPED_TRACE("move_caret(" + std::to_string(step.index) + ")");
            list->move_caret(step.index);
            expect_caret_alone(list, step.caret);
            EXPECT_TRUE(gtk_row_visible(list, step.caret)) << "not scrolled into view at once";
            pump(30ms);
        }
    }
    EXPECT_TRUE(window.chosen.empty());
    EXPECT_EQ(window.activated, 0);
    EXPECT_EQ(window.selection_changes, 0) << "the moves flickered a selection";
}

TEST(NoteList, MoveCaretDropsTheUsersSelectionAndAClickOnTheCaretRowStillChooses)
{
    ListWindow window;
    NoteList* list = window.list;
    window.click_row(2);
    ASSERT_EQ(window.chosen, std::vector<int>({2}));
    ASSERT_EQ(gtk_selected_rows(list), 1);

    list->move_caret(6);
    expect_caret_alone(list, 6);
    window.click_row(6);
    EXPECT_EQ(window.chosen, std::vector<int>({2, 6}));

    // The very row wx last reported: its memory of it must not swallow the next click.
    list->move_caret(6);
    expect_caret_alone(list, 6);
    window.click_row(6);
    EXPECT_EQ(window.chosen, std::vector<int>({2, 6, 6}));
    EXPECT_EQ(list->GetSelection(), 6);
}

TEST(NoteList, AnEmptyListIgnoresMoveCaretAndFocus)
{
    ListWindow window;
    NoteList* list = window.list;
    list->Clear();
    list->move_caret(0);
    list->move_caret(3);
    EXPECT_EQ(gtk_cursor(list), -1);
    EXPECT_EQ(list->caret(), -1);
    window.tab_into_list();
    EXPECT_EQ(gtk_cursor(list), -1);
    EXPECT_TRUE(window.chosen.empty());
}

// Focus arriving by every road GTK knows: none may choose a note.
TEST(NoteList, FocusInSelectsNothingAndPutsTheCaretOnTheProgramsRow)
{
    struct Case {
        const char* name;
        std::function<void(ListWindow&)> arrive;
        int caret;
    };
    const Case cases[] = {
        {"Tab into a list never moved", [](ListWindow& w) { w.tab_into_list(); }, 0},
        {"Shift+Tab into a list never moved",
         [](ListWindow& w) {
             w.focus(w.after);
             w.tab_into_list(wxMOD_SHIFT);
         },
         0},
        {"SetFocus on a list never moved",
         [](ListWindow& w) {
             w.list->SetFocus();
             yield_until([&w] { return wxWindow::FindFocus() == w.list; });
             pump(200ms);
         },
         0},
        {"Tab after move_caret, Clear and a shorter refill",
         [](ListWindow& w) {
             w.list->move_caret(9);
             w.list->Clear();
             w.fill(5);
             w.tab_into_list();
         },
         4},
        {"Tab after move_caret, Clear and a full refill",
         [](ListWindow& w) {
             w.list->move_caret(9);
             w.list->Clear();
             w.fill(words.size());
             w.tab_into_list();
         },
         9},
        {"Shift+Tab out and Tab back",
         [](ListWindow& w) {
             w.list->move_caret(3);
             w.tab_into_list();
             w.press(WXK_TAB, wxMOD_SHIFT);
             w.tab_into_list();
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListWindow window;
        c.arrive(window);
        EXPECT_EQ(wxWindow::FindFocus(), window.list);
        expect_caret_alone(window.list, c.caret);
        EXPECT_TRUE(window.chosen.empty());
    }
}

// GTK grabs focus itself on a Page Down into a focused list that has no cursor (after a
// Clear and refill): only the key may choose, not the grab.
TEST(NoteList, PageDownIntoAListWithNoCursorChoosesOnceFromTheProgramsRow)
{
    ListWindow window;
    NoteList* list = window.list;
    list->move_caret(2);
    window.tab_into_list();
    list->Clear();
    window.fill(words.size());
    ASSERT_EQ(gtk_cursor(list), -1);
    window.press(WXK_PAGEDOWN);
    ASSERT_EQ(window.chosen.size(), 1u);
    EXPECT_GT(window.chosen[0], 2);
    EXPECT_EQ(gtk_cursor(list), window.chosen[0]);
    EXPECT_EQ(gtk_selected_rows(list), 1);
}

// Keys GTK handles itself keep choosing as the user's choice once the caret has moved; a
// letter the frame passes on reaches its handler and GTK does nothing with it.
TEST(NoteList, KeysGtkHandlesStillChooseFromTheCaret)
{
    struct Case {
        const char* name;
        int key;
        int caret;
        int chosen;     // -1: no wxEVT_LISTBOX
        bool activates; // wxEVT_LISTBOX_DCLICK too
    };
    const Case cases[] = {
        {"Page Down", WXK_PAGEDOWN, 5, -2, false},
        {"Page Up", WXK_PAGEUP, 20, -2, false},
        {"End", WXK_END, 5, 27, false},
        {"Home", WXK_HOME, 5, 0, false},
        {"Space", WXK_SPACE, 5, 5, true},
        {"Return", WXK_RETURN, 5, 5, true},
        {"letter d", 'd', 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListWindow window;
        NoteList* list = window.list;
        std::vector<int> keys_seen;
        list->Bind(wxEVT_KEY_DOWN, [&keys_seen](wxKeyEvent& event) {
            keys_seen.push_back(event.GetKeyCode());
            event.Skip();
        });
        window.tab_into_list();
        list->move_caret(c.caret);
        window.press(c.key);
        EXPECT_FALSE(keys_seen.empty()) << "the key never reached the list";
        if (c.chosen == -1) {
            EXPECT_TRUE(window.chosen.empty());
            expect_caret_alone(list, c.caret);
            continue;
        }
        ASSERT_EQ(window.chosen.size(), 1u);
        const int row = window.chosen[0];
        if (c.chosen == -2)
            EXPECT_NE(row, c.caret) << "the page key did not move";
        else
            EXPECT_EQ(row, c.chosen);
        EXPECT_EQ(gtk_cursor(list), row);
        EXPECT_EQ(gtk_selected_rows(list), 1);
        EXPECT_EQ(list->GetSelection(), row);
        EXPECT_EQ(window.activated > 0, c.activates);
    }
}

TEST(NoteList, DeleteLeavesTheCaretOnAnEntryAndNothingSelected)
{
    struct Case {
        const char* name;
        bool clicked; // the user chose the caret row first
        int caret;
        int deleted;
        const char* caret_after;
    };
    const Case cases[] = {
        {"caret row in the middle", false, 10, 10, "juliet"},
        {"caret row at the end", false, 27, 27, "yankee"},
        {"a row above the caret", false, 10, 3, "india"},
        {"a row below the caret", false, 10, 20, "india"},
        {"chosen caret row in the middle", true, 10, 10, "juliet"},
        {"chosen caret row at the end", true, 27, 27, "yankee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListWindow window;
        NoteList* list = window.list;
        window.tab_into_list();
        list->move_caret(c.caret);
        if (c.clicked) {
            window.click_row(c.caret);
            ASSERT_EQ(window.chosen, std::vector<int>({c.caret}));
        }
        const std::size_t events = window.chosen.size();
        window.selection_changes = 0;
        list->Delete(static_cast<unsigned>(c.deleted));
        pump(200ms);
        EXPECT_EQ(window.chosen.size(), events) << "Delete raised wxEVT_LISTBOX";
        // Only the user's own selection may go, once; nothing else may flicker on the way.
        EXPECT_EQ(window.selection_changes, c.clicked ? 1 : 0);
        EXPECT_EQ(caret_text(list), c.caret_after);
        EXPECT_EQ(gtk_selected_rows(list), 0);
        EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(list->GetCount(), words.size() - 1);

        // wx's memory of the chosen row was by index: the entry now there must still answer.
        const int row = gtk_cursor(list);
        window.click_row(row);
        EXPECT_EQ(window.chosen.size(), events + 1) << "a click on the new caret row was swallowed";
    }
}

TEST(NoteList, ClearLeavesNothingSelectedAndRaisesNothing)
{
    for (bool clicked : {false, true}) {
        SCOPED_TRACE(clicked ? "after a click" : "after move_caret");
        ListWindow window;
        NoteList* list = window.list;
        window.tab_into_list();
        list->move_caret(5);
        if (clicked)
            window.click_row(5);
        const std::size_t events = window.chosen.size();
        window.selection_changes = 0;
        list->Clear();
        pump(200ms);
        // Row by row, GTK would re-select every new cursor row on the way.
        EXPECT_EQ(window.selection_changes, clicked ? 1 : 0);
        EXPECT_EQ(list->GetCount(), 0u);
        EXPECT_EQ(gtk_cursor(list), -1);
        EXPECT_EQ(gtk_selected_rows(list), 0);
        EXPECT_EQ(window.chosen.size(), events);

        window.fill(words.size());
        window.click_row(5);
        EXPECT_EQ(window.chosen.size(), events + 1) << "a click after the refill was swallowed";
    }
}

// Counts its own destructions, so a test sees which entries released their record.
struct CountedData : ListItemData {
    explicit CountedData(Id id, int& released) : ListItemData(id), released(released) {}
    ~CountedData() override { ++released; }
    int& released;
};

TEST(NoteList, EntriesKeepAndReleaseTheirRecords)
{
    ListWindow window;
    NoteList* list = window.list;
    list->Clear();
    int released = 0;
    for (Id id : {30, 10, 20})
        list->Append(wxString::Format("note %d", static_cast<int>(id)), new CountedData(id, released));
    const int pos = list->Append("note 15");
    list->SetClientObject(static_cast<unsigned>(pos), new CountedData(15, released));

    const Id expected[] = {10, 15, 20, 30};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<ListItemData*>(list->GetClientObject(i))->id, expected[i]) << "row " << i;

    list->move_caret(1);
    list->Delete(1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(static_cast<ListItemData*>(list->GetClientObject(1))->id, 20);
    list->Clear();
    EXPECT_EQ(released, 4);

    list->Append("again", new CountedData(40, released));
    list->Append("more", new CountedData(50, released));
    list->Destroy();
    window.list = nullptr;
    EXPECT_EQ(released, 6);
}

// The names of the table cells the dump shows as focused (its lines: role "name" [states]).
std::vector<std::string> focused_cells(const std::string& dump)
{
    std::vector<std::string> names;
    std::istringstream lines(dump);
    const std::string cell = "table cell \"";
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find(cell);
        if (at == std::string::npos || line.find_first_not_of(' ') != at)
            continue;
        const auto name_start = at + cell.size();
        const auto name_end = line.find('"', name_start);
        const auto states = line.substr(line.find('[', name_end));
        if (states.find("[focused") != std::string::npos || states.find(" focused") != std::string::npos)
            names.push_back(line.substr(name_start, name_end - name_start));
    }
    return names;
}

TEST(NoteList, TheAccessibleFocusedCellFollowsTheCaret)
{
    ListWindow window;
    NoteList* list = window.list;
    list->move_caret(4);
    window.tab_into_list();
    struct Step {
        const char* name;
        std::function<void()> act;
        std::string cell;
    };
    const Step steps[] = {
        {"Tab in after move_caret(4)", [] {}, words[4]},
        {"move_caret(9) while focused", [list] { list->move_caret(9); }, words[9]},
        {"move_caret past the end", [list] { list->move_caret(99); }, words[27]},
        {"Delete of the caret row at the end", [list] { list->Delete(27); }, words[26]},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        pump(200ms);
        std::string failure;
        const std::string dump = atspi_dump(failure);
        ASSERT_TRUE(failure.empty())
            << failure << "\n(the test needs a session D-Bus with the AT-SPI bus: run it under dbus-run-session)";
        EXPECT_EQ(focused_cells(dump), std::vector<std::string>({step.cell})) << dump;
    }
    EXPECT_TRUE(window.chosen.empty());
}

} // namespace
} // namespace marlowen
