// Times start-up, the note list, opening and saving notes, typing into a long note, the tree's
// commands on deep chains and compaction on seeded stores, each beside its floor: the same rows
// read by one plain SELECT and the same rows put into the bare toolkit (GTK's own tree view and
// stores, a plain frame) with none of our code, measured in the same run, and each checked
// against its target.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <optional>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/nativewin.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "store/check.h"
#include "store/models.h"
#include "ui/app.h"
#include "ui/application.h"
#include "ui/note_tree.h"

// `environ` is this process's environment, handed to posix_spawnp so the spawned key typer runs
// with the same variables as the benchmark, the display among them.
extern char** environ;

namespace fs = std::filesystem;

namespace marlowen::bench {
namespace {

using Clock = std::chrono::steady_clock;

// How many timed runs follow the warm-up in median_time. main sets it from --runs and never lets
// it drop below 1, so the median index there always names a real element.
int timed_runs = 5;
// Empty means every group runs. wanted() tests it as a plain substring, so one value can select
// several groups: "s" matches "startup", "splits" and "depth".
std::string only; // runs only the groups whose name contains this

// Uses the steady clock, which system time changes never move, and returns fractional seconds as a
// double.
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Times one call of `work` as wall-clock time. An exception thrown by `work` passes straight
// through, and no figure is returned.
double time_of(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return seconds_since(start);
}

// A run this slow is far past every target: repeating it would only make the benchmark
// take minutes, so its one run stands as the figure.
constexpr double slow_run_seconds = 10;

// One warm-up run, then the median of the timed runs.
double median_time(const std::function<double()>& once)
{
    // The warm-up run is timed but kept only when it is over the slow limit. Otherwise it just
    // takes the costs that only a first run pays.
    const double warm_up = once();
    if (warm_up > slow_run_seconds) {
        std::printf("    (one run of %.1f s, not repeated)\n", warm_up);
        return warm_up;
    }
    // With timed_runs at 5, the sorted figures give index 2, the true middle. With an even count
    // such as 4 it also gives index 2, the upper of the two middle figures.
    std::vector<double> times;
    for (int i = 0; i < timed_runs; ++i)
        times.push_back(once());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A failed check throws. BenchApp::OnInit catches it, prints it and exits with status 1, so one
// failed check ends the whole run and prints no table.
void require(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error("benchmark check failed: " + what);
}

// ---------------------------------------------------------------------------------------------
// The toolkit

// Runs the toolkit until nothing is left to do: no GTK source ready (GTK's own idle work
// included), no wx idle work wanted, and the X server has answered everything sent so far.
// Returns the longest single step, which is how long a key press arriving meanwhile could wait.
double run_until_idle()
{
    // The default display is the one wxEntryStart opened in main. gdk_display_sync on it below
    // waits for the X server's round trip.
    GdkDisplay* display = gdk_display_get_default();
    // A guard against a loop that never settles, such as an idle handler that keeps asking for
    // more. After five minutes the check below throws instead of hanging.
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    double longest = 0;
    for (;;) {
        // Each GTK iteration is timed alone and never blocks (FALSE). So `longest` is the longest
        // time that any single dispatched event or source held the main loop.
        while (gtk_events_pending())
            longest = std::max(longest, time_of([] { gtk_main_iteration_do(FALSE); }));
        // wx's queued events, for example those posted with CallAfter, run before the idle
        // handlers, so the idle work sees their effects.
        wxTheApp->ProcessPendingEvents();
        // ProcessIdle returns true when some idle handler asked for more idle time. The loop then
        // goes round again even if GTK has nothing pending.
        const bool more_idle = wxTheApp->ProcessIdle();
        // The sync makes the server answer everything sent so far. Replies and expose events it
        // causes arrive now, so the pending check on the next line sees them instead of missing
        // them.
        gdk_display_sync(display);
        // The loop ends only when GTK, wx's event queue and wx's idle handlers are all quiet in
        // the same pass.
        if (!more_idle && !gtk_events_pending() && !wxTheApp->HasPendingEvents())
            return longest;
        require(Clock::now() < deadline, "the event loop never became idle");
    }
}

// A "draw" signal handler. `drawn` points at a bool on the caller's stack. Returning FALSE lets
// any later handlers still run.
gboolean mark_drawn(GtkWidget*, cairo_t*, gpointer drawn)
{
    *static_cast<bool*>(drawn) = true;
    return FALSE;
}

// Shows the frame, then runs the toolkit until the frame has been drawn and all is idle.
void show_and_settle(wxFrame* frame)
{
    // Connected after the widget's own handler, so the flag turns true only once the widget has
    // drawn itself. The handler is disconnected before `drawn` leaves scope, because the signal
    // keeps its address.
    bool drawn = false;
    GtkWidget* widget = frame->GetHandle();
    const gulong handler = g_signal_connect_after(widget, "draw", G_CALLBACK(mark_drawn), &drawn);
    frame->Show();
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        // The first draw can come from the server after the loop has already gone idle. So the
        // loop settles, checks the flag, and sleeps 200 microseconds before trying again, for up
        // to a minute.
        run_until_idle();
        if (drawn)
            break;
        require(Clock::now() < deadline, "the frame was never drawn");
        g_usleep(200);
    }
    g_signal_handler_disconnect(widget, handler);
}

// Runs the toolkit, one event at a time, until `widget` has drawn itself.
void run_until_drawn(GtkWidget* widget)
{
    // Unlike show_and_settle, this runs no wx idle work and stops at the first draw. Work still
    // queued after that draw stays outside the figure of whoever times it.
    bool drawn = false;
    const gulong handler = g_signal_connect_after(widget, "draw", G_CALLBACK(mark_drawn), &drawn);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!drawn) {
        if (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        else
            g_usleep(100);
        require(Clock::now() < deadline, "the widget was never drawn");
    }
    g_signal_handler_disconnect(widget, handler);
}

// The GtkTextView inside a multi-line wxTextCtrl (its handle is the scrolled window).
GtkTextBuffer* text_buffer_of(wxTextCtrl* field)
{
    // A multi-line wxTextCtrl's handle is a GtkScrolledWindow, a GtkBin whose one child is the
    // GtkTextView. A single-line control has no such child, so this is only for multi-line fields.
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(field->GetHandle()))));
}

void close_frame(wxFrame* frame)
{
    // In wx, Destroy only schedules the deletion. run_until_idle lets the deletion and GTK's
    // unmapping finish before the next case starts timing.
    frame->Destroy();
    run_until_idle();
}

// Gives the frame the X server's keyboard focus, as a click on it would (a window manager is
// not needed), and waits until GTK knows it has it: keys from the server go to the focus.
void focus_for_real(wxFrame* frame)
{
    // gtk_window_present raises and maps the window. gdk_window_focus then asks the X server
    // directly for input focus, which does not need a window manager to grant it.
    GtkWindow* window = GTK_WINDOW(frame->GetHandle());
    gtk_window_present(window);
    gdk_window_focus(gtk_widget_get_window(GTK_WIDGET(window)), GDK_CURRENT_TIME);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The server's focus-in event must be dispatched before GTK counts the window as focused. So
    // events are pumped, sleeping a millisecond when none are pending, for up to ten seconds.
    while (!gtk_window_has_toplevel_focus(window)) {
        require(Clock::now() < deadline, "the frame never got the keyboard focus");
        if (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        else
            g_usleep(1000);
    }
    run_until_idle();
}

// Types a key from another process, through the X server's test extension, as a keyboard
// does: nothing in this process makes or shortcuts the event.
class KeyFromAnotherProcess {
public:
    // posix_spawnp looks up xdotool on PATH and returns at once. The key therefore reaches the X
    // server at some point while this process goes on working, the way a real keystroke would. A
    // failed start throws.
    explicit KeyFromAnotherProcess(const char* key)
    {
        char* argv[] = {const_cast<char*>("xdotool"), const_cast<char*>("key"), const_cast<char*>(key), nullptr};
        require(::posix_spawnp(&pid_, "xdotool", nullptr, nullptr, argv, environ) == 0, "xdotool started");
    }
    // Waits for the child, so no zombie is left behind. In the timed lambdas the figure is
    // computed before this destructor runs, so the wait is never part of a measurement.
    ~KeyFromAnotherProcess()
    {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    KeyFromAnotherProcess(const KeyFromAnotherProcess&) = delete;
    KeyFromAnotherProcess& operator=(const KeyFromAnotherProcess&) = delete;

private:
    // The spawned child's process id. posix_spawnp fills it in inside the constructor.
    pid_t pid_ = 0;
};

// Runs the toolkit until `letter` has arrived in the buffer, one character more than
// `chars`, just before its insertion point.
void run_until_typed(GtkTextBuffer* buffer, gint chars, gunichar letter)
{
    // The loop runs only while the count is unchanged. Any change ends it, and the check below
    // then requires exactly one more character. For a buffer of 1,048,600 characters, that means
    // 1,048,601, with `letter` just before the cursor.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (gtk_text_buffer_get_char_count(buffer) == chars) {
        require(Clock::now() < deadline, "the typed key never reached the editor");
        if (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        else
            g_usleep(100);
    }
    GtkTextIter at;
    // The insert mark is where typed text goes. Stepping one character back from it must land on
    // the typed letter, which proves the key went in at the cursor and not elsewhere.
    gtk_text_buffer_get_iter_at_mark(buffer, &at, gtk_text_buffer_get_insert(buffer));
    require(gtk_text_buffer_get_char_count(buffer) == chars + 1 && gtk_text_iter_backward_char(&at)
                && gtk_text_iter_get_char(&at) == letter,
            "the typed key landed in the editor as typed");
}

// A key press as the toolkit delivers it to a window's handlers (GDK's raw code, wx's key code).
void send_key(wxWindow* window, int key_code, long raw_code, bool control)
{
    // The event is handed straight to the window's handler chain, so GTK's key dispatch and input
    // method are skipped. It measures what the program's own handlers do with the key.
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    event.m_keyCode = key_code;
    event.m_rawCode = static_cast<wxUint32>(raw_code);
    // Ctrl+S is sent as wx key code 'S' with GDK's lower-case keyval as the raw code, and with the
    // control flag set. m_uniChar is given the same value as the key code.
    event.m_controlDown = control;
    event.m_uniChar = key_code;
    window->GetEventHandler()->SafelyProcessEvent(event);
}

// The frame the program builds at start-up, in a working directory, shown and settled.
class RunningApplication {
public:
    // The working directory changes first: db.init opens the relative name "db.dat", and the store
    // directory also holds the "sounds" link that write_store made.
    explicit RunningApplication(const fs::path& dir) : previous_(fs::current_path())
    {
        fs::current_path(dir);
        db.init("db.dat", {{"foreign_keys", "1"}});
        frame_ = new Application(nullptr, "Marlowen");
        // A frame closed by the start-up check would make every later measurement meaningless, so
        // the run stops here.
        require(!frame_->closed_by_check(), "the database check closed the frame");
        show_and_settle(frame_);
    }
    // Undoes the constructor in reverse order: the frame closes while the database is still open,
    // then the connection closes, then the previous directory is restored.
    ~RunningApplication()
    {
        close_frame(frame_);
        db.close();
        fs::current_path(previous_);
    }
    RunningApplication(const RunningApplication&) = delete;
    RunningApplication& operator=(const RunningApplication&) = delete;

    // The program's frame, owned by this object until its destructor closes it.
    Application& frame() { return *frame_; }

    // In the note-list and editor stores there is only one directory under the root, so the first
    // child is the one that holds the notes.
    void select_first_directory()
    {
        // If GetChildren returns an empty list, the require below throws before front() could be
        // called on it.
        const auto children = frame_->notetree->GetChildren(frame_->notetree->GetRootItem());
        require(!children.empty(), "a directory under the root");
        frame_->notetree->SelectItem(children.front());
        run_until_idle();
    }

private:
    fs::path previous_;
    Application* frame_ = nullptr;
};

class InDirectory {
public:
    // Changes the working directory for the life of the object and restores the previous one on
    // destruction. A path that does not exist throws from the constructor, and then nothing is
    // changed.
    explicit InDirectory(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(previous_); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    fs::path previous_;
};

// ---------------------------------------------------------------------------------------------
// Seeded stores

struct Directory {
    // Ids follow the store's "category" rows: 1 is the root and is never in a Directory list.
    // Generated directories start at 2.
    Id id;
    // The id of the containing directory; 1 means directly under the root.
    Id parent_id;
    std::string name;
};

// A note row as write_store inserts it. The id is left to the store.
struct NoteRow {
    Id parent_id;
    std::string name;
    std::string content;
};

// run_all seeds it with a fixed number, so the stores come out the same from run to run. They do
// so only if the same calls happen in the same order: a group skipped by --only changes what later
// groups are given.
class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    // Both ends are included: uniform(0, 3) gives one of four values.
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // 5 to 40 characters; a quarter of the names hold accented, Cyrillic, Greek, CJK, Hebrew,
    // Arabic letters or an emoji.
    std::string name()
    {
        static const std::string ascii = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.";
        static const std::vector<std::string> wide{"é", "è", "ü", "ß", "ø", "ñ", "ç", "Ж", "ж", "Ω",
                                                   "λ", "中", "文", "ש", "ب", "🙂"};
        // The length counts characters picked, not bytes. A wide one takes 2 to 4 bytes in UTF-8,
        // so a name of 40 picks can be longer than 40 bytes.
        const int length = uniform(5, 40);
        // One name in four may hold wide characters. Within such a name, each character has a one
        // in five chance of being wide.
        const bool international = uniform(0, 3) == 0;
        std::string text;
        for (int i = 0; i < length; ++i) {
            if (international && uniform(0, 4) == 0)
                text += wide[static_cast<std::size_t>(uniform(0, static_cast<int>(wide.size()) - 1))];
            else
                text += ascii[static_cast<std::size_t>(uniform(0, static_cast<int>(ascii.size()) - 1))];
        }
        return text;
    }

    // Prose-like lines of 40 to 100 bytes, a few words non-ASCII, about `bytes` long.
    std::string text(std::size_t bytes)
    {
        // Leaves room for the last word's overshoot. The loop stops only once the size reaches
        // `bytes`, so it can go past by up to ten two-byte letters and a separator.
        std::string out;
        out.reserve(bytes + 128);
        std::size_t line_start = 0;
        std::size_t line_length = static_cast<std::size_t>(uniform(40, 100));
        while (out.size() < bytes) {
            const int word = uniform(2, 10);
            // One word in twenty is made of "ä" only, which takes two bytes a letter, so the text
            // stays valid UTF-8 with some multi-byte characters.
            const bool foreign = uniform(0, 19) == 0;
            for (int i = 0; i < word; ++i)
                out += foreign ? std::string("ä") : std::string(1, static_cast<char>('a' + uniform(0, 25)));
            // The line length is checked only after a whole word, so a line can run past its drawn
            // length by one word. A new length from 40 to 100 bytes is then drawn for the next
            // line.
            if (out.size() - line_start >= line_length) {
                out += '\n';
                line_start = out.size();
                line_length = static_cast<std::size_t>(uniform(40, 100));
            } else {
                out += ' ';
            }
        }
        return out;
    }

    // `count` directories below the root (id 1), each one's parent drawn among the earlier ones.
    std::vector<Directory> random_tree(int count)
    {
        // Ids run 2 to count + 1, and each parent is drawn from 1 to id - 1. The parent is always
        // an earlier directory or the root, so there are no cycles, and id 2 always sits under the
        // root. For example, id 5's parent is one of 1 to 4.
        std::vector<Directory> dirs;
        dirs.reserve(static_cast<std::size_t>(count));
        for (Id id = 2; id < count + 2; ++id)
            dirs.push_back({id, static_cast<Id>(uniform(1, static_cast<int>(id) - 1)), name()});
        return dirs;
    }

    // Every directory sits directly under the root. This builds the wide store of thousands of
    // siblings.
    std::vector<Directory> flat(int count)
    {
        std::vector<Directory> dirs;
        for (Id id = 2; id < count + 2; ++id)
            dirs.push_back({id, 1, name()});
        return dirs;
    }

    // Each directory gets `per_directory` notes, each with a name and about `min_bytes` to
    // `max_bytes` of text. The bounds pass through int, so they must fit an int.
    std::vector<NoteRow> notes_in(const std::vector<Directory>& dirs, int per_directory, std::size_t min_bytes,
                                  std::size_t max_bytes)
    {
        std::vector<NoteRow> notes;
        for (const Directory& dir : dirs)
            for (int i = 0; i < per_directory; ++i)
                notes.push_back({dir.id, name(),
                                 text(static_cast<std::size_t>(uniform(static_cast<int>(min_bytes),
                                                                       static_cast<int>(max_bytes))))});
        return notes;
    }

private:
    std::mt19937 random_;
};

// Writes a db.dat with the program's schema, the root and the given rows, in one transaction.
void write_store(const fs::path& dir, const std::vector<Directory>& dirs, const std::vector<NoteRow>& notes)
{
    fs::create_directories(dir);
    const fs::path file = dir / "db.dat";
    // Any old store is removed so that create_tables below starts from an empty file.
    fs::remove(file);
    // create_directory_symlink fails if the name already exists, so an older link is removed
    // first.
    fs::remove(dir / "sounds");
    fs::create_directory_symlink(fs::path(MARLOWEN_SOURCE_DIR) / "sounds", dir / "sounds");
    {
        // The connection that creates the tables is closed at the end of this block, so the schema
        // is written and the file released before the raw connection opens.
        SqliteDatabase maker(file.string(), {});
        maker.create_tables({&Category::schema, &Note::schema});
    }
    SQLite::Database raw(file.string(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(raw);
    // The root is written with id 1 and no parent_id, so its parent column stays NULL. Generated
    // rows rely on this id being 1.
    raw.exec(R"(INSERT INTO "category" ("id", "name") VALUES (1, 'root'))");
    // One prepared statement serves every row. reset() after each exec readies it for the next set
    // of bindings.
    SQLite::Statement add_dir(raw, R"(INSERT INTO "category" ("id", "name", "parent_id") VALUES (?, ?, ?))");
    for (const Directory& d : dirs) {
        add_dir.bind(1, d.id);
        add_dir.bind(2, d.name);
        add_dir.bind(3, d.parent_id);
        add_dir.exec();
        add_dir.reset();
    }
    // The note ids are left to SQLite. In an empty table they come out in insertion order starting
    // at 1, and bench_editor relies on that.
    SQLite::Statement add_note(raw, R"(INSERT INTO "note" ("name", "content", "parent_id") VALUES (?, ?, ?))");
    for (const NoteRow& n : notes) {
        add_note.bind(1, n.name);
        add_note.bind(2, n.content);
        add_note.bind(3, n.parent_id);
        add_note.exec();
        add_note.reset();
    }
    // A single commit for every row, so a store of 50,000 directories costs one transaction, not
    // one per insert.
    transaction.commit();
}

// ---------------------------------------------------------------------------------------------
// The results table

// What a figure must reach: at most `limit` times its floor, or at most `limit` seconds.
struct Target {
    // `ratio` compares ours with the floor; `seconds` compares ours with a fixed time.
    enum class Kind { ratio, seconds } kind;
    double limit;
};

// within_floor(3) means at most three times the floor; within_seconds(0.5) means at most half a
// second.
Target within_floor(double times) { return {Target::Kind::ratio, times}; }
Target within_seconds(double seconds) { return {Target::Kind::seconds, seconds}; }

struct Result {
    std::string label;
    double ours = 0;
    std::optional<double> store_floor;   // the same rows by one plain statement
    std::optional<double> control_floor; // the same rows in the bare toolkit
    std::string floor_is; // what the floor columns measured, said once per kind of case
    std::optional<Target> target;
    std::string not_run; // why the case was not run; its verdict is then "not met"

    // The two floors add up, and a missing one counts as zero. For example, 12 ms of SQL plus 30
    // ms of toolkit gives a floor of 42 ms.
    double floor() const { return store_floor.value_or(0) + control_floor.value_or(0); }
    // Empty when there is no floor to divide by, or when the case was not run, since `ours` then
    // holds no measurement.
    std::optional<double> ratio() const
    {
        if (floor() <= 0 || !not_run.empty())
            return std::nullopt;
        return ours / floor();
    }
    std::string verdict() const;
    std::string target_text() const;
};

std::string Result::verdict() const
{
    // The checks run in this order: no target, not run, a time target, then a ratio target.
    if (!target)
        return "-";
    if (!not_run.empty())
        return "NOT met (" + not_run + ")";
    if (target->kind == Target::Kind::seconds)
        return ours <= target->limit ? "met" : "NOT met";
    // A floor too small to time says nothing about the ratio either way.
    if (!ratio() || floor() < 1e-4)
        return "not measurable";
    return *ratio() <= target->limit ? "met" : "NOT met";
}

// Every case in the order it was added. print_table and print_targets read it once all groups have
// run, and find_result searches it by label.
std::vector<Result> results;
// load_notes of a directory whose one note is 10 MB over that of 100 small notes, once measured.
std::optional<double> content_size_ratio;

// Nonnegative counts only. For 50000 the digits have size 5, and a comma goes before index 2,
// since (5 - 2) % 3 == 0, giving "50,000". Labels built with it are looked up verbatim by
// find_result.
std::string with_commas(int count)
{
    const std::string digits = std::to_string(count);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

std::string milliseconds(std::optional<double> seconds)
{
    if (!seconds)
        return "-";
    char text[32];
    const double ms = *seconds * 1000;
    // Precision shrinks as the figure grows: 0.4567 ms gives "0.457 ms", 4.567 gives "4.57 ms",
    // 45.67 gives "45.7 ms" and 456.7 gives "457 ms".
    std::snprintf(text, sizeof text, ms < 1 ? "%.3f ms" : ms < 10 ? "%.2f ms" : (ms < 100 ? "%.1f ms" : "%.0f ms"), ms);
    // The buffer is copied into the returned std::string, so the caller never holds a pointer into
    // this frame.
    return text;
}

std::string Result::target_text() const
{
    if (!target)
        return "-";
    char text[48];
    // %g drops trailing zeros, so 3 reads "<= 3x floor" and 0.5 reads "<= 0.5 s".
    if (target->kind == Target::Kind::ratio)
        std::snprintf(text, sizeof text, "<= %gx floor", target->limit);
    else
        std::snprintf(text, sizeof text, "<= %g s", target->limit);
    return text;
}

void add_result(Result result)
{
    // The temporaries behind each c_str() live until the end of this statement, so printf reads
    // valid text.
    std::printf("  %-58s %11s  (floor %s)%s%s\n", result.label.c_str(),
                result.not_run.empty() ? milliseconds(result.ours).c_str() : "not run",
                result.floor() > 0 ? milliseconds(result.floor()).c_str() : "-", result.target ? " -> " : "",
                result.target ? result.verdict().c_str() : "");
    // Each line is flushed as soon as it is made, so progress shows during a long run, and figures
    // already printed survive a later failed check.
    std::fflush(stdout);
    results.push_back(std::move(result));
}

// Returns the first result whose label matches exactly, or null when that case was not run.
const Result* find_result(const std::string& label)
{
    for (const Result& r : results)
        if (r.label == label)
            return &r;
    return nullptr;
}

void print_table()
{
    // The table is in Markdown, with right-aligned number columns.
    std::printf("\n| case | ours | plain SQL | bare toolkit | floor | ours / floor | target | verdict |\n"
                "|---|---:|---:|---:|---:|---:|---|---|\n");
    for (const Result& r : results) {
        char ratio[32] = "-";
        if (r.ratio())
            std::snprintf(ratio, sizeof ratio, "%.2f", *r.ratio());
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", r.label.c_str(),
                    r.not_run.empty() ? milliseconds(r.ours).c_str() : "not run", milliseconds(r.store_floor).c_str(),
                    milliseconds(r.control_floor).c_str(), r.floor() > 0 ? milliseconds(r.floor()).c_str() : "-",
                    ratio, r.target_text().c_str(), r.verdict().c_str());
    }
    std::printf("\nFloors:\n");
    // Each floor description is printed once, in the order first met. Many cases share the same
    // text, such as startup_floor_is.
    std::vector<std::string> seen;
    for (const Result& r : results)
        if (!r.floor_is.empty() && std::find(seen.begin(), seen.end(), r.floor_is) == seen.end()) {
            seen.push_back(r.floor_is);
            std::printf("- %s\n", r.floor_is.c_str());
        }
}

// ---------------------------------------------------------------------------------------------
// Start-up

// Children lists by parent id, in store order, as the fill groups them.
using ChildLists = std::vector<std::vector<const Directory*>>;

ChildLists children_of(const std::vector<Directory>& dirs)
{
    // Indexed by id, so the root's children are at 1 and index 0 holds only rows whose parent id
    // is 0. The lists point into `dirs`, which must outlive them and must not be resized.
    ChildLists children(dirs.size() + 2); // by id; ids are 1 to size + 1
    for (const Directory& d : dirs)
        children[static_cast<std::size_t>(d.parent_id)].push_back(&d);
    return children;
}

// The whole start-up; `constructed` gets the part spent in the frame's constructor.
double start_application(const fs::path& dir, std::size_t directories, double* constructed = nullptr)
{
    // Restores the caller's directory on every return, including a failed require.
    InDirectory here(dir);
    db.init("db.dat", {{"foreign_keys", "1"}});
    // Opening the store with db.init is outside the figure. Construction, showing, the first draw
    // and settling are inside it.
    const auto start = Clock::now();
    auto* frame = new Application(nullptr, "Marlowen");
    if (constructed)
        *constructed = seconds_since(start);
    require(!frame->closed_by_check(), "the database check closed the frame");
    show_and_settle(frame);
    const double elapsed = seconds_since(start);
    // GetChildrenCount with recursion counts every item below the root but not the root itself, so
    // it must equal the number of directories.
    require(frame->notetree->GetChildrenCount(frame->notetree->GetRootItem(), true) == directories,
            "every directory is in the tree");
    // Closing the frame and the store is left out of the figure but done before returning, so the
    // next run starts from nothing open.
    close_frame(frame);
    db.close();
    return elapsed;
}

double select_directories(const fs::path& dir, std::size_t directories)
{
    std::vector<Directory> rows;
    // Opening the file and preparing the statement are timed along with the steps, which matches
    // the open that start-up also pays.
    const double elapsed = time_of([&] {
        SQLite::Database plain((dir / "db.dat").string(), SQLite::OPEN_READONLY);
        SQLite::Statement query(plain, R"(SELECT "id", "name", "parent_id" FROM "category")");
        while (query.executeStep())
            rows.push_back({query.getColumn(0).getInt64(), query.isColumnNull(2) ? 0 : query.getColumn(2).getInt64(),
                            query.getColumn(1).getString()});
    });
    // One more than `directories`, since the root row is also read.
    require(rows.size() == directories + 1, "the plain SELECT read every directory");
    return elapsed;
}

// What the fill does with each row besides appending it, as load_cats does.
struct FillSteps {
    // Attach a TreeItemData holding the row's id and parent id to each appended item.
    bool item_data = false;
    // Sort the parent's children after each append. The cost then grows with the number of
    // siblings already present.
    bool sort_children = false;
};

// Puts the rows into the tree depth first, with a stack of its own, as load_cats does.
void fill_tree(NoteTree& tree, const TreeItem& root, const ChildLists& children, FillSteps steps = {})
{
    // One entry per open level: the tree item, its children's rows, and the index of the next
    // child to add.
    struct Level {
        TreeItem item;
        const std::vector<const Directory*>* rows;
        std::size_t next;
    };
    // Starts from the root's children, at index 1 in ChildLists.
    std::vector<Level> stack{{root, &children[1], 0}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.rows->size()) {
            stack.pop_back();
            continue;
        }
        const Directory* row = (*level.rows)[level.next++];
        const TreeItem parent = level.item; // `level` may move when the stack grows
        const TreeItem item = tree.AppendItem(parent, wxString::FromUTF8(row->name));
        if (steps.item_data)
            tree.SetItemData(item, new TreeItemData(row->id, row->parent_id));
        if (steps.sort_children)
            tree.SortChildren(parent);
        // Pushing the new item's own children before its next sibling makes the fill depth first:
        // a whole subtree goes in before the next sibling.
        stack.push_back({item, &children[static_cast<std::size_t>(row->id)], 0});
    }
}

// A plain frame of the program's size holding only GTK's own tree view, as wx wraps a view
// (in a scrolled window), with one text column and no header; no model yet.
struct BareGtkView {
    // The wx frame that owns the view. close_frame on it frees the view and any model the view
    // holds.
    wxFrame* frame;
    GtkTreeView* view;
};

BareGtkView bare_gtk_view_frame(const char* title)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(720, 480));
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* view = gtk_tree_view_new();
    // No header and one column showing the model's column 0 as text. This matches the program's
    // tree, which shows one label per row.
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "", gtk_cell_renderer_text_new(), "text", 0,
                                                nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    // wxNativeWindow lets a raw GTK widget live as a wx child, so the frame sizes it as it would
    // one of its own controls.
    new wxNativeWindow(frame, wxID_ANY, scrolled); // the frame's only child fills it
    return {frame, GTK_TREE_VIEW(view)};
}

// gtk_tree_model_foreach visits every row at every depth. The callback returns FALSE to keep
// going. A tree of a root and 1,000 directories counts 1,001.
int rows_in(GtkTreeModel* model)
{
    int rows = 0;
    gtk_tree_model_foreach(
        model, [](GtkTreeModel*, GtkTreePath*, GtkTreeIter*, gpointer count) {
            ++*static_cast<int*>(count);
            return FALSE;
        },
        &rows);
    return rows;
}

// The same rows as the program's tree, each parent's children in label order (code point by
// code point, equal labels in store order, as the tree sorts), put into a GtkTreeStore the
// fastest way GTK offers: depth first, each row with its value in one call, no view attached,
// and each parent's children put in last to first at the front, since the store walks the
// sibling list to append (a directory of thousands cost quadratic time that way).
GtkTreeStore* filled_tree_store(const ChildLists& children)
{
    // One string column, as the view built by bare_gtk_view_frame reads.
    GtkTreeStore* store = gtk_tree_store_new(1, G_TYPE_STRING);
    struct Level {
        GtkTreeIter iter;
        std::vector<const Directory*> rows;
        std::size_t next = 0;
    };
    auto sorted = [&](Id id) {
        std::vector<const Directory*> rows = children[static_cast<std::size_t>(id)];
        // The stable sort keeps equal labels in store order before the reverse. With a(1) and
        // a(2), the reverse gives a(2), a(1). Inserting each at position 0 then leaves a(1) ahead
        // of a(2), in store order.
        std::stable_sort(rows.begin(), rows.end(), [](const Directory* a, const Directory* b) { return a->name < b->name; });
        std::reverse(rows.begin(), rows.end());
        return rows;
    };
    std::vector<Level> stack(1);
    // Position -1 appends. The root gets the same title the program's tree shows.
    gtk_tree_store_insert_with_values(store, &stack[0].iter, nullptr, -1, 0, "Marlowen", -1);
    stack[0].rows = sorted(1);
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.rows.size()) {
            stack.pop_back();
            continue;
        }
        const Directory* row = level.rows[level.next++];
        // A GtkTreeIter is a plain struct, so copying it keeps a valid iter as long as the store
        // is not changed in a way that invalidates it. A GtkTreeStore's iters survive inserts.
        GtkTreeIter parent = level.iter; // `level` may move when the stack grows
        Level below;
        // Position 0 puts the row first among its siblings. Taking the reversed list in order
        // therefore builds them front to back without walking the sibling list.
        gtk_tree_store_insert_with_values(store, &below.iter, &parent, 0, 0, row->name.c_str(), -1);
        below.rows = sorted(row->id);
        stack.push_back(std::move(below));
    }
    return store;
}

// The toolkit's floor of start-up: a plain frame with GTK's tree view over the same rows,
// shown until drawn and idle; no store, none of our controls.
double bare_gtk_tree_frame(const std::vector<Directory>& dirs, const ChildLists& children)
{
    // Building the frame and filling the store are both timed. The fill happens before the view
    // takes the model, so the view is told of no rows one at a time.
    const auto start = Clock::now();
    const BareGtkView bare = bare_gtk_view_frame("Marlowen");
    GtkTreeStore* store = filled_tree_store(children);
    gtk_tree_view_set_model(bare.view, GTK_TREE_MODEL(store));
    // After set_model the view holds its own reference. Dropping this one leaves the view as the
    // only owner, so closing the frame frees the store.
    g_object_unref(store);
    show_and_settle(bare.frame);
    const double elapsed = seconds_since(start);
    require(rows_in(gtk_tree_view_get_model(bare.view)) == static_cast<int>(dirs.size()) + 1,
            "the bare tree view holds every label");
    close_frame(bare.frame);
    return elapsed;
}

// A bare wx frame with no controls. It is printed as a reference line and used as the floor of the
// "against a bare frame" case.
double bare_empty_frame()
{
    const auto start = Clock::now();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Marlowen", wxDefaultPosition, wxSize(720, 480));
    show_and_settle(frame);
    const double elapsed = seconds_since(start);
    close_frame(frame);
    return elapsed;
}

struct StartupStore {
    std::string label;
    std::vector<Directory> dirs;
    fs::path dir;
};

// Shared by the start-up cases and the chain fill in bench_depth, since both time the same
// start-up.
const char* const startup_floor_is =
    "start-up: plain SQL = open + one SELECT of every directory; bare toolkit = a plain wxFrame holding only "
    "GTK's own GtkTreeView, its GtkTreeStore filled with the same labels in the same order before the view "
    "takes it, shown until drawn and idle";

void bench_startup(const StartupStore& store, double bare_frame)
{
    const auto children = children_of(store.dirs);
    const std::size_t count = store.dirs.size();
    Result r;
    r.label = store.label;
    // The program's start-up, the plain SELECT and GTK's own view are each a median of their own
    // runs in the same process, so all three see the same machine state.
    r.ours = median_time([&] { return start_application(store.dir, count); });
    r.store_floor = median_time([&] { return select_directories(store.dir, count); });
    r.control_floor = median_time([&] { return bare_gtk_tree_frame(store.dirs, children); });
    r.floor_is = startup_floor_is;
    // Only the flat store has a ratio target: five thousand siblings under one parent.
    if (store.label.find("flat") != std::string::npos)
        r.target = within_floor(3);
    // A copy is kept because `r` is moved into the results list on the next line, and its figure
    // is still needed below.
    const Result kept = r;
    add_result(std::move(r));
    // The label must match exactly. Only the 10,000-directory start-up is also checked against an
    // empty frame, with a target of twice the frame's time.
    if (store.label == "start-up, 10,000 directories") {
        Result against;
        against.label = store.label + ", against a bare frame";
        against.ours = kept.ours;
        against.control_floor = bare_frame;
        against.floor_is = "start-up against a bare frame: a plain wxFrame of the same size and title, no "
                           "controls, shown until drawn and idle, in the same run";
        against.target = within_floor(2);
        add_result(against);
    }
}

// Where start-up spends its time: the program's own steps, each timed alone.
void split_startup(const StartupStore& store)
{
    std::printf("  splits for %s:\n", store.label.c_str());
    std::vector<double> constructors;
    // Each run records its constructor time in `constructors`, so both figures below come from the
    // same runs.
    const double whole = median_time([&] {
        double constructed = 0;
        const double t = start_application(store.dir, store.dirs.size(), &constructed);
        constructors.push_back(constructed);
        return t;
    });
    // The first entry is the warm-up, which median_time does not count. Removing it leaves the
    // timed runs.
    constructors.erase(constructors.begin()); // the warm-up
    std::sort(constructors.begin(), constructors.end());
    // The median of the constructor times from the same runs whose whole start-up median gives
    // `whole`.
    const double constructor = constructors[constructors.size() / 2];
    // Answers each question of the start-up check without any dialog, declining the recreation. A
    // store the check would need to recreate fails the require below.
    struct Quiet : CheckQuestions {
        void warn_not_writable() override {}
        bool ask_recreate() override { return false; }
        void report_recreate_failure(const std::string&) override {}
        void close_forced() override {}
    };
    const double check = median_time([&] {
        InDirectory here(store.dir);
        // Opens the store anew each run, so the check always starts from a fresh connection, as at
        // start-up.
        db.init("db.dat", {{"foreign_keys", "1"}});
        Quiet quiet;
        const double t = time_of([&] { require(check_database(db, quiet) == CheckOutcome::ready, "check"); });
        db.close();
        return t;
    });

    // The program stays running while the remaining splits are measured. Its frame's panel is the
    // parent of the fresh trees below.
    RunningApplication running(store.dir);
    Application& frame = running.frame();
    const double select = median_time([&] {
        std::size_t rows = 0;
        // The program's model query for every directory, the root included.
        const double t = time_of([&] { rows = Category::select().execute().size(); });
        require(rows == store.dirs.size() + 1, "select read every row");
        return t;
    });
    // load_cats into a fresh hidden tree, then the same loop with one step left out at a time.
    auto with_fresh_tree = [&](const std::function<void(NoteTree&, const TreeItem&)>& fill) {
        // A NoteTree made inside the program's own panel, and hidden, so it has the same parent
        // but draws nothing.
        auto* fresh = new NoteTree(frame.panel);
        fresh->Hide();
        const TreeItem root = fresh->AddRoot("Marlowen");
        // The root gets the item data (1, 1) before the fill, so the fill finds the same root
        // setup as in the frame built at start-up.
        fresh->SetItemData(root, new TreeItemData(1, 1));
        const double t = time_of([&] { fill(*fresh, root); });
        require(fresh->GetChildrenCount(root, true) == store.dirs.size(), "the fresh tree holds every directory");
        fresh->Destroy();
        run_until_idle();
        return t;
    };
    const double load_cats = median_time([&] {
        return with_fresh_tree([&](NoteTree& fresh, const TreeItem& root) {
            // load_cats reaches the tree only through frame.notetree. Swapping the pointer sends
            // the fill into the fresh tree, and swapping it back leaves the shown tree in place.
            NoteTree* kept = frame.notetree;
            frame.notetree = &fresh;
            frame.load_cats(root, 1);
            frame.notetree = kept;
        });
    });
    const ChildLists children = children_of(store.dirs);
    auto fill_with = [&](FillSteps steps) {
        // `steps` is copied into the returned lambda, while `children` is referenced. `children`
        // outlives every use, since both medians run within this function.
        return [&, steps](NoteTree& tree, const TreeItem& root) { fill_tree(tree, root, children, steps); };
    };
    // The first of these medians appends only. The second also attaches item data and sorts after
    // each append. The difference between them is the cost of those two steps.
    const double append_only = median_time([&] { return with_fresh_tree(fill_with({})); });
    const double append_all = median_time([&] { return with_fresh_tree(fill_with({true, true})); });

    auto line = [](const char* what, double seconds) { std::printf("    %-58s %s\n", what, milliseconds(seconds).c_str()); };
    line("whole start-up (constructor, Show, until idle)", whole);
    line("constructor: init_db + main_window", constructor);
    line("  init_db alone (check_database: open, tables, root)", check);
    line("  Category::select() through the models", select);
    line("  load_cats into a fresh hidden tree", load_cats);
    line("    the same fill from memory: AppendItem alone", append_only);
    line("    the same fill from memory: AppendItem, SetItemData, SortChildren", append_all);
    // A difference of two medians taken separately, not one run's figure, so it is only
    // approximate.
    line("Show until drawn and idle (the rest of the whole)", whole - constructor);
    std::fflush(stdout);
}

// A one-level model as small as the toolkit allows, to tell the toolkit's cost of telling it
// about one row at a time from the tree's own work.
class FlatModel : public wxDataViewModel {
public:
    explicit FlatModel(bool default_compare) : default_compare_(default_compare) {}

    bool has_root = false; // the view is told of the root after the model is associated
    std::vector<wxString> labels;

    // Item ids are small integers stored as pointers. An id of 0 would be the null, invalid item,
    // so the root is 1 and children start at 2.
    static wxDataViewItem root() { return wxDataViewItem(reinterpret_cast<void*>(1)); }
    static wxDataViewItem child(std::size_t i) { return wxDataViewItem(reinterpret_cast<void*>(i + 2)); }
    // Turns an item back into its integer id: 1 is the root, and 2 + i is labels[i].
    static std::uintptr_t key(const wxDataViewItem& item) { return reinterpret_cast<std::uintptr_t>(item.GetID()); }

    unsigned int GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int) const override
    {
        // Child ids are offset by two, so key 2 reads labels[0].
        value = key(item) == 1 ? wxString("Marlowen") : labels[key(item) - 2];
    }
    bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned int) override { return false; }
    wxDataViewItem GetParent(const wxDataViewItem& item) const override
    {
        return key(item) == 1 ? wxDataViewItem() : root();
    }
    // Every directory may hold others, as in the program's tree.
    bool IsContainer(const wxDataViewItem&) const override { return true; }
    // The invalid item stands for the top level. Before `has_root` is set the view sees an empty
    // model. The root's children are every label, in order.
    unsigned int GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override
    {
        if (!item.IsOk()) {
            if (has_root)
                children.push_back(root());
        }
        else if (key(item) == 1)
            for (std::size_t i = 0; i < labels.size(); ++i)
                children.push_back(child(i));
        return static_cast<unsigned int>(children.size());
    }
    // With a default order the view appends and re-sorts instead of searching for the place.
    bool HasDefaultCompare() const override { return default_compare_; }
    // Ordered by id, which is the order of insertion. fill_flat_model's callers pass labels
    // already sorted, so this order is also label order.
    int Compare(const wxDataViewItem& a, const wxDataViewItem& b, unsigned int, bool) const override
    {
        return key(a) < key(b) ? -1 : (key(a) > key(b) ? 1 : 0);
    }

private:
    bool default_compare_;
};

// each_row notifies with ItemAdded per row; each_row_with_default_order does the same with
// HasDefaultCompare true; once fills the model first and then re-associates it.
enum class Notify { each_row, each_row_with_default_order, once };

// Fills a bare data view with one root and `labels` below it, the root expanded, until idle;
// the view is told of each row as it comes, or rebuilt once from the filled model.
double fill_flat_model(const std::vector<wxString>& labels, Notify notify)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare view");
    auto* view = new wxDataViewCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_NO_HEADER | wxDV_SINGLE);
    // Only each_row_with_default_order turns on the model's default compare.
    auto* model = new FlatModel(notify == Notify::each_row_with_default_order);
    view->AssociateModel(model);
    // AssociateModel took its own reference, so this drop leaves the view as the model's only
    // owner.
    model->DecRef();
    view->AppendTextColumn(wxString(), 0);
    model->has_root = true;
    // The root is announced before the frame is shown, so the settled view already holds the root
    // row before timing starts.
    model->ItemAdded(wxDataViewItem(), FlatModel::root());
    show_and_settle(frame);
    const double elapsed = time_of([&] {
        if (notify == Notify::once) {
            // This toolkit's Cleared() leaves the GTK view out of step with the model (GTK
            // warns, then reads freed rows): associating the model again rebuilds the view.
            model->labels = labels;
            // Re-associating releases the previously associated model, which is this same object.
            // The extra reference keeps it alive across the swap, and it is dropped once the view
            // holds the model again.
            model->IncRef();
            view->AssociateModel(model);
            model->DecRef();
        } else {
            for (std::size_t i = 0; i < labels.size(); ++i) {
                // The label goes into the model before ItemAdded, because the view may ask
                // GetValue for the new row during the call.
                model->labels.push_back(labels[i]);
                model->ItemAdded(FlatModel::root(), FlatModel::child(i));
            }
        }
        // Expanding the root and settling are timed, so the figure includes GTK laying out every
        // child row.
        view->Expand(FlatModel::root());
        run_until_idle();
    });
    GtkTreeModel* shown = gtk_tree_view_get_model(GTK_TREE_VIEW(view->GtkGetTreeView()));
    GtkTreeIter top;
    // Checked in the GTK model under the view, not in the wx model: the first top-level row is the
    // root, and it must hold exactly one row per label.
    require(gtk_tree_model_get_iter_first(shown, &top)
                && gtk_tree_model_iter_n_children(shown, &top) == static_cast<gint>(labels.size()),
            "the view holds every row");
    close_frame(frame);
    return elapsed;
}

double fill_gtk_tree_store(const std::vector<std::string>& labels)
{
    GtkTreeStore* store = gtk_tree_store_new(1, G_TYPE_STRING);
    // gtk_tree_view_new_with_model returns a floating reference. ref_sink claims it, so the view
    // can be unreffed later without ever being put in a window. It is never realized, so nothing
    // is drawn.
    GtkWidget* view = g_object_ref_sink(gtk_tree_view_new_with_model(GTK_TREE_MODEL(store)));
    const double elapsed = time_of([&] {
        // Only the inserts are timed, each with its value in one call and position -1, which
        // appends.
        GtkTreeIter root, child;
        gtk_tree_store_insert_with_values(store, &root, nullptr, -1, 0, "Marlowen", -1);
        for (const std::string& label : labels)
            gtk_tree_store_insert_with_values(store, &child, &root, -1, 0, label.c_str(), -1);
    });
    // The view goes first and drops its reference to the store. The store's last reference then
    // frees it.
    g_object_unref(view);
    g_object_unref(store);
    return elapsed;
}

// Why a wide directory is slow: the tree's fill at growing widths, against the bare toolkit.
void split_flat_tree(const StartupStore& store)
{
    std::printf("  splits for the flat store:\n");
    auto line = [](const std::string& what, double seconds) {
        std::printf("    %-72s %s\n", what.c_str(), milliseconds(seconds).c_str());
    };
    // Prefixes of the flat store's 5,000 siblings. Doubling the width shows how the fill cost
    // grows: twice the time for twice the rows is linear.
    for (std::size_t width : {1250u, 2500u, 5000u}) {
        const std::vector<Directory> dirs(store.dirs.begin(), store.dirs.begin() + static_cast<std::ptrdiff_t>(width));
        const double fill = median_time([&] {
            auto* frame = new wxFrame(nullptr, wxID_ANY, "bare tree");
            // The tree lives in a frame that is never shown, so only the appends are measured and
            // nothing is drawn.
            auto* tree = new NoteTree(frame);
            const TreeItem root = tree->AddRoot("Marlowen");
            const double t = time_of([&] {
                for (const Directory& d : dirs)
                    tree->AppendItem(root, wxString::FromUTF8(d.name));
            });
            close_frame(frame);
            return t;
        });
        line("NoteTree::AppendItem of " + std::to_string(width) + " siblings (fill only, frame not shown)", fill);
    }
    std::vector<wxString> sorted;
    std::vector<std::string> utf8;
    for (const Directory& d : store.dirs) {
        sorted.push_back(wxString::FromUTF8(d.name));
        utf8.push_back(d.name);
    }
    // Sorted once, so every bare model below gets its rows already in order.
    std::sort(sorted.begin(), sorted.end());
    // Only 2,500 and 5,000 rows are measured here: three medians of a shown view per width.
    for (std::size_t width : {2500u, 5000u}) {
        const std::vector<wxString> some(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(width));
        const std::string rows = std::to_string(width) + " container rows, expanded, until idle: ";
        line("bare wxDataViewModel, " + rows + "ItemAdded for each",
             median_time([&] { return fill_flat_model(some, Notify::each_row); }));
        line("  the same with HasDefaultCompare() true",
             median_time([&] { return fill_flat_model(some, Notify::each_row_with_default_order); }));
        line("  the same filled first, then the model associated again",
             median_time([&] { return fill_flat_model(some, Notify::once); }));
    }
    // `utf8` holds all 5,000 names in store order.
    line("plain GtkTreeStore under an unrealized GtkTreeView, 5000 rows (fill only)", median_time([&] { return fill_gtk_tree_store(utf8); }));
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// The note list

void bench_load_notes(const fs::path& base, Generator& generate, int count)
{
    // A store of its own per count, with one directory (id 2) holding every note.
    const fs::path dir = base / ("notes-" + std::to_string(count));
    const std::vector<Directory> dirs{{2, 1, "notes"}};
    const std::vector<NoteRow> notes = generate.notes_in(dirs, count, 100, 2000);
    write_store(dir, dirs, notes);

    Result r;
    r.label = "load_notes, " + with_commas(count) + " notes";
    {
        // This block closes the program before the plain SQL floor runs, so only one connection is
        // open while the floor is timed.
        RunningApplication running(dir);
        running.select_first_directory();
        Application& frame = running.frame();
        r.ours = median_time([&] {
            const double t = time_of([&] {
                frame.load_notes();
                run_until_idle();
            });
            // The list must hold exactly `count` entries after each run. The same directory is
            // reloaded each time, so the list is filled again, not added to.
            require(frame.notelist->GetCount() == static_cast<unsigned>(count), "the list holds every note");
            return t;
        });
    }
    {
        SQLite::Database plain((dir / "db.dat").string(), SQLite::OPEN_READONLY);
        r.store_floor = median_time([&] {
            std::vector<std::pair<Id, std::string>> rows;
            const double t = time_of([&] {
                SQLite::Statement query(plain, R"(SELECT "id", "name" FROM "note" WHERE "parent_id" = ? ORDER BY "name")");
                // The directory holding the notes is always id 2 in these stores.
                query.bind(1, Id{2});
                while (query.executeStep())
                    rows.emplace_back(query.getColumn(0).getInt64(), query.getColumn(1).getString());
            });
            require(rows.size() == static_cast<std::size_t>(count), "the plain SELECT read every note");
            return t;
        });
    }
    {
        // GTK's own list view and store, filled the fastest way: the names sorted first (without
        // regard to case, as the list sorts), a new store filled row by row with no view on it,
        // then given to the view.
        const BareGtkView bare = bare_gtk_view_frame("bare list");
        // Shown and settled once. Each run then gives the view a new model, so the first draw of
        // the frame is not part of any figure.
        show_and_settle(bare.frame);
        r.control_floor = median_time([&] {
            const double t = time_of([&] {
                std::vector<std::string> names;
                names.reserve(notes.size());
                for (const NoteRow& n : notes)
                    names.push_back(n.name);
                std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
                    // g_ascii_strcasecmp folds ASCII letters only. Stable sorting keeps names that
                    // compare equal in store order.
                    return g_ascii_strcasecmp(a.c_str(), b.c_str()) < 0;
                });
                GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
                GtkTreeIter row;
                for (const std::string& name : names)
                    gtk_list_store_insert_with_values(store, &row, -1, 0, name.c_str(), -1);
                gtk_tree_view_set_model(bare.view, GTK_TREE_MODEL(store));
                g_object_unref(store);
                run_until_idle();
            });
            require(rows_in(gtk_tree_view_get_model(bare.view)) == count, "the bare list view holds every name");
            // Detaching the model outside the timed part leaves the view empty, so every run
            // starts from the same state.
            gtk_tree_view_set_model(bare.view, nullptr);
            run_until_idle();
            return t;
        });
        close_frame(bare.frame);
    }
    r.floor_is = "load_notes: plain SQL = SELECT id, name of the directory's notes ORDER BY name; bare toolkit = "
                 "the same names sorted, put into a new GtkListStore with no view attached, then given to GTK's "
                 "own GtkTreeView in a plain frame, until idle";
    // Only the 10,000-note list has a target: three times the floor.
    if (count == 10000)
        r.target = within_floor(3);
    add_result(r);

    // Beside it, the models' query of whole records, which the list once used: the list now
    // reads ids and names only.
    RunningApplication running(dir);
    const double models = median_time([&] {
        return time_of([&] { require(Note::select().where(field::parent_id == 2).order_by(field::name).execute().size()
                                         == static_cast<std::size_t>(count),
                                     "models read every note"); });
    });
    std::printf("    split: the models' query (id, name, content, parent_id) %s\n", milliseconds(models).c_str());
    wxArrayString names;
    for (const NoteRow& n : notes)
        names.Add(wxString::FromUTF8(n.name));
    // The same names go in once with wxLB_SORT, which sorts them, and once without it.
    for (const long style : {long{wxLB_SORT}, 0L}) {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare list", wxDefaultPosition, wxSize(720, 480));
        auto* list = new wxListBox(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, style);
        show_and_settle(frame);
        const double bulk = median_time([&] {
            return time_of([&] {
                list->Clear();
                list->Append(names);
                run_until_idle();
            });
        });
        // GTK measures and places every row it is told of while the view shows the model;
        // a view without its model while the rows go in is told nothing until the end.
        const double detached = median_time([&] {
            return time_of([&] {
                // m_treeview is the GtkTreeView that wx's GTK list box is built on.
                GtkTreeModel* rows = gtk_tree_view_get_model(list->m_treeview);
                // The extra reference keeps the model alive while the view has none. It is dropped
                // once the view holds the model again.
                g_object_ref(rows);
                gtk_tree_view_set_model(list->m_treeview, nullptr);
                list->Clear();
                for (const wxString& name : names)
                    list->Append(name);
                gtk_tree_view_set_model(list->m_treeview, rows);
                g_object_unref(rows);
                run_until_idle();
            });
        });
        require(list->GetCount() == names.size(), "the detached fill kept every name");
        close_frame(frame);
        std::printf("    split: bare %s wxListBox, until idle: one Append of all names %s; one by one with the GTK "
                    "model detached from the view %s\n",
                    style ? "sorted" : "unsorted", milliseconds(bulk).c_str(), milliseconds(detached).c_str());
    }
}

// The list shows names only, so filling it must not grow with the size of the notes' texts:
// one note of 10 MB against 100 notes of 100 to 2,000 bytes.
void bench_load_notes_by_content_size(const fs::path& base, Generator& generate)
{
    struct Store {
        const char* label;
        std::vector<NoteRow> notes;
        double fill = 0;
        double full_records = 0;
    };
    const std::vector<Directory> dirs{{2, 1, "notes"}};
    std::vector<Store> stores;
    stores.push_back({"100 notes of 100 to 2,000 bytes", generate.notes_in(dirs, 100, 100, 2000)});
    // 10u << 20 is 10,485,760 bytes of 'x', in a single note named "large".
    stores.push_back({"one note of 10 MB", {{2, "large", std::string(10u << 20, 'x')}}});
    for (std::size_t i = 0; i < stores.size(); ++i) {
        Store& store = stores[i];
        // Each store gets its own directory, content-size-0 and content-size-1, so the two files
        // never mix.
        const fs::path dir = base / ("content-size-" + std::to_string(i));
        write_store(dir, dirs, store.notes);
        RunningApplication running(dir);
        running.select_first_directory();
        Application& frame = running.frame();
        store.fill = median_time([&] {
            const double t = time_of([&] {
                frame.load_notes();
                run_until_idle();
            });
            require(frame.notelist->GetCount() == store.notes.size(), "the list holds every note");
            return t;
        });
        // What the list's fill cost while it read whole records.
        store.full_records = median_time([&] {
            return time_of([&] {
                require(Note::select().where(field::parent_id == 2).order_by(field::name).execute().size() ==
                            store.notes.size(),
                        "the full query read every note");
            });
        });
        std::printf("  load_notes, %s: %s until idle (whole records by the models' query: %s)\n", store.label,
                    milliseconds(store.fill).c_str(), milliseconds(store.full_records).c_str());
    }
    // For example, 3 ms for the 10 MB note against 2 ms for 100 small notes gives 1.5, within the
    // target of 2 that print_targets checks.
    content_size_ratio = stores[1].fill / stores[0].fill;
}

// ---------------------------------------------------------------------------------------------
// Opening and saving a large note

void bench_editor(const fs::path& base, Generator& generate)
{
    const fs::path dir = base / "editor";
    const std::vector<Directory> dirs{{2, 1, "large notes"}};
    struct Size {
        const char* label;
        std::size_t bytes;
    };
    // 1u << 20 is 1,048,576 bytes. The generated text goes a few bytes past each size.
    const std::vector<Size> sizes{{"1 MB", 1u << 20}, {"10 MB", 10u << 20}};
    std::vector<NoteRow> notes;
    for (const Size& s : sizes)
        notes.push_back({2, std::string("note of ") + s.label, generate.text(s.bytes)});
    write_store(dir, dirs, notes);

    // Three places to stop the clock: when open_note returns, when the text view first draws, or
    // when everything is idle.
    enum class Until { handler_returns, editor_drawn, idle };
    const std::vector<std::pair<Until, const char*>> untils{
        {Until::handler_returns, "handler returns"}, {Until::editor_drawn, "editor drawn"}, {Until::idle, "until idle"}};
    auto wait = [](Until until, wxTextCtrl* field) {
        if (until == Until::editor_drawn)
            run_until_drawn(gtk_bin_get_child(GTK_BIN(field->GetHandle())));
        else if (until == Until::idle)
            run_until_idle();
    };
    std::vector<std::vector<Result>> opens(sizes.size());
    std::vector<Result> saves, keys;
    {
        RunningApplication running(dir);
        running.select_first_directory();
        Application& frame = running.frame();
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // The notes were inserted in order into an empty table, so this code takes their ids
            // to be 1 and 2, in the order of `sizes`.
            const Id id = static_cast<Id>(i + 1);
            const std::string& text = notes[i].content;
            for (const auto& [until, until_label] : untils) {
                Result open;
                open.label = std::string("open_note, ") + sizes[i].label + " (" + until_label + ")";
                // `until` is copied into the lambda because C++17 does not let a lambda capture a
                // structured binding directly.
                open.ours = median_time([&, until = until] {
                    // Each run starts with no note open, so open_note always loads the whole text
                    // anew.
                    frame.discarde_note();
                    run_until_idle();
                    const double t = time_of([&] {
                        frame.open_note(id);
                        wait(until, frame.notefield);
                    });
                    // The opened note's content must be as long as the stored text, which shows
                    // the whole note was read.
                    require(frame.note && frame.note->content->size() == text.size(), "the note opened whole");
                    return t;
                });
                opens[i].push_back(open);
            }

            // Measures the time after the first draw. run_until_idle returns its longest single
            // step, which is how long a key would have waited while the rest of the text was laid
            // out.
            const double longest = median_time([&] {
                frame.discarde_note();
                run_until_idle();
                frame.open_note(id);
                run_until_drawn(gtk_bin_get_child(GTK_BIN(frame.notefield->GetHandle())));
                return run_until_idle();
            });
            std::printf("    split: after the editor is drawn, %s is laid out in the background; longest step %s\n",
                        sizes[i].label, milliseconds(longest).c_str());
            Result save;
            save.label = std::string("Ctrl+S, ") + sizes[i].label;
            save.ours = median_time([&] {
                const double t = time_of([&] {
                    // The Ctrl+S goes to the editor field, which holds the note just opened, so
                    // the stored text is written over with the same text. The check below then
                    // compares it byte for byte.
                    send_key(frame.notefield, 'S', GDK_KEY_s, true);
                    run_until_idle();
                });
                require(Note::get_by_id(id).content == text, "the note saved whole");
                return t;
            });
            // Only the 10 MB note has time targets, here half a second.
            if (sizes[i].bytes >= (10u << 20))
                save.target = within_seconds(0.5);
            saves.push_back(save);
            // The user types right after the opening key: the key is on its way from another
            // process as the note opens, and counts once it is in the editor's buffer.
            Result key;
            key.label = std::string("a key typed after opening, ") + sizes[i].label + " (real keystroke)";
            // The program's frame gets the server's keyboard focus once, before the runs, so each
            // real keystroke goes to it.
            focus_for_real(&frame);
            // A GtkTextBuffer counts characters, not bytes, so the starting count comes from
            // g_utf8_strlen, which counts the text's multi-byte letters once each.
            const gint chars = static_cast<gint>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
            key.ours = median_time([&] {
                frame.discarde_note();
                run_until_idle();
                const auto start = Clock::now();
                // The key is started before open_note, so it is on its way while the note loads.
                // The figure runs from the spawn until the letter is in the buffer.
                KeyFromAnotherProcess typing("x");
                frame.open_note(id);
                run_until_typed(text_buffer_of(frame.notefield), chars, 'x');
                return seconds_since(start);
            });
            if (sizes[i].bytes >= (10u << 20))
                key.target = within_seconds(0.5);
            keys.push_back(key);
        }
    }

    // The program's frame is closed by now. This plain connection has the file to itself for the
    // floors below.
    SQLite::Database plain((dir / "db.dat").string(), SQLite::OPEN_READWRITE);
    auto* bare = new wxFrame(nullptr, wxID_ANY, "bare editor", wxDefaultPosition, wxSize(720, 480));
    // The same style flags as the program's note field, so the bare control lays out the text the
    // same way.
    auto* field = new wxTextCtrl(bare, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL);
    show_and_settle(bare);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const Id id = static_cast<Id>(i + 1);
        const std::string& text = notes[i].content;
        const double select = median_time([&] {
            std::string read;
            const double t = time_of([&] {
                // Preparing the statement is timed with the step, as a fresh read of one note
                // would be.
                SQLite::Statement query(plain, R"(SELECT "content" FROM "note" WHERE "id" = ?)");
                query.bind(1, id);
                require(query.executeStep(), "the row");
                read = query.getColumn(0).getString();
            });
            require(read.size() == text.size(), "the plain SELECT read the note");
            return t;
        });
        // The bare control is filled and read the cheapest way: its GTK buffer takes and gives
        // UTF-8, with no conversion through wxString.
        auto set_bare = [&] {
            gtk_text_buffer_set_text(text_buffer_of(field), text.data(), static_cast<gint>(text.size()));
        };
        auto get_bare = [&] {
            GtkTextBuffer* buffer = text_buffer_of(field);
            GtkTextIter start, end;
            gtk_text_buffer_get_bounds(buffer, &start, &end);
            gchar* utf8 = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
            std::string read(utf8);
            g_free(utf8);
            return read;
        };
        for (std::size_t u = 0; u < untils.size(); ++u) {
            const Until until = untils[u].first;
            // The same SELECT figure is the SQL floor for all three stopping points.
            opens[i][u].store_floor = select;
            opens[i][u].control_floor = median_time([&] {
                // Each run empties the field and settles untimed, so set_bare always fills an
                // empty buffer.
                field->SetValue(wxString());
                run_until_idle();
                return time_of([&] {
                    set_bare();
                    wait(until, field);
                });
            });
            opens[i][u].floor_is = "open_note: plain SQL = SELECT content WHERE id; bare toolkit = the same text put "
                                   "into the GTK buffer of a wxTextCtrl of the same style in a bare frame, waited for alike";
            // The "until idle" figure has no target. It includes laying out the whole text, which
            // the "longest step" split above accounts for instead.
            if (sizes[i].bytes >= (10u << 20) && untils[u].first != Until::idle)
                opens[i][u].target = within_seconds(0.5);
        }
        saves[i].store_floor = median_time([&] {
            return time_of([&] {
                SQLite::Statement update(plain, R"(UPDATE "note" SET "content" = ? WHERE "id" = ?)");
                update.bind(1, text);
                update.bind(2, id);
                // exec returns the number of rows changed. Exactly one row must carry the note's
                // id.
                require(update.exec() == 1, "the plain UPDATE");
            });
        });
        saves[i].control_floor = median_time([&] {
            std::string read;
            const double t = time_of([&] { read = get_bare(); });
            require(read == text, "the bare control gives the text back");
            return t;
        });
        // What the same text costs through wx's own calls, which convert it twice each way.
        const double wx_set = median_time([&] {
            field->SetValue(wxString());
            run_until_idle();
            return time_of([&] { field->SetValue(wxString::FromUTF8(text)); });
        });
        const double wx_get = median_time([&] { return time_of([&] { require(field->GetValue().utf8_string() == text, "text"); }); });
        std::printf("    split: %s through wxString: SetValue %s, GetValue %s\n", sizes[i].label,
                    milliseconds(wx_set).c_str(), milliseconds(wx_get).c_str());
        saves[i].floor_is = "Ctrl+S: plain SQL = UPDATE content WHERE id with the bound text; bare toolkit = "
                            "the text read out of that GTK buffer as UTF-8";
        // The focus moves to the bare frame and its field, so the keystroke from xdotool lands in
        // the bare control's buffer.
        focus_for_real(bare);
        field->SetFocus();
        const gint chars = static_cast<gint>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
        keys[i].store_floor = select;
        keys[i].control_floor = median_time([&] {
            field->SetValue(wxString());
            run_until_idle();
            const auto start = Clock::now();
            KeyFromAnotherProcess typing("x");
            set_bare();
            run_until_typed(text_buffer_of(field), chars, 'x');
            return seconds_since(start);
        });
        keys[i].floor_is = "a key typed after opening: `xdotool key x` started as the note opens, timed until the "
                           "letter is in the editor's buffer; floor = SELECT content, then the same text and the same "
                           "real keystroke into the GTK buffer of a bare wxTextCtrl of the same style";
    }
    close_frame(bare);
    // Results are added only here, so each size's three opens, its save and its key sit together
    // in the table, although they were measured in two passes.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        for (const Result& open : opens[i])
            add_result(open);
        add_result(saves[i]);
        add_result(keys[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Deep nesting

// `levels` directories, each inside the one before; only the deepest starts with z.
std::vector<Directory> chain(int levels)
{
    std::vector<Directory> dirs;
    // Each directory's parent is the one before it. With `levels` 3, ids 2 and 3 are "level 1" and
    // "level 2", and id 4 is "zeta, the deepest". Only that last name starts with z.
    for (Id id = 2; id < levels + 2; ++id)
        dirs.push_back({id, id - 1, id == levels + 1 ? "zeta, the deepest" : "level " + std::to_string(id - 1)});
    return dirs;
}

// A key press and release as GDK reads them from the X server, handed to the frame's window:
// wx's key handlers see it first, then GTK's own bindings (Home moves GTK's cursor itself).
void press_key(wxFrame* frame, guint keyval)
{
    GdkWindow* window = gtk_widget_get_window(frame->GetHandle());
    GdkDisplay* display = gdk_window_get_display(window);
    GdkKeymapKey* entries = nullptr;
    gint count = 0;
    // Finds the hardware keycode and group that the display's keymap gives this keyval. The first
    // entry is used, and 0 is used when the keymap has none.
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &entries, &count);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // The event holds its own reference to the window. gdk_event_free releases that reference
        // along with the event.
        event->key.window = GDK_WINDOW(g_object_ref(window));
        // FALSE marks the event as coming from the server, not from another client's XSendEvent.
        event->key.send_event = FALSE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = count > 0 ? static_cast<guint16>(entries[0].keycode) : 0;
        event->key.group = count > 0 ? static_cast<guint8>(entries[0].group) : 0;
        // GTK routes key events by their device. Using the seat's keyboard makes it treat the
        // event as real keyboard input.
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        // Dispatched at once, inside this call, through GTK's normal handling of a key event, so
        // the frame's focus widget receives it.
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    g_free(entries);
}

TreeItem deepest_item(NoteTree& tree)
{
    TreeItem item = tree.GetRootItem();
    // Follows the first child down until an item has none. On a chain that reaches the deepest
    // directory; on a tree with no directories it returns the root.
    for (auto children = tree.GetChildren(item); !children.empty(); children = tree.GetChildren(item))
        item = children.front();
    return item;
}

// Answers the name dialog of Ctrl+D as a user typing `name` and pressing OK would.
class TypeName : public wxExpectModalBase<wxTextEntryDialog> {
public:
    explicit TypeName(const wxString& name) : name_(name) {}

protected:
    int OnInvoked(wxTextEntryDialog* dialog) const override
    {
        // The dialog gets the name as if typed. Returning wxID_OK makes ShowModal return OK
        // without the dialog ever showing.
        dialog->SetValue(name_);
        return wxID_OK;
    }

private:
    wxString name_;
};

// What a command on the chain starts from, the command itself, and what must hold after it.
struct TreeCommand {
    std::string name;
    double target_seconds;
    std::function<void(Application&)> prepare; // untimed
    std::function<void(Application&)> command; // timed until idle
    std::function<void(Application&)> check;
    // Empty for commands GTK's own view has no match for. bench_depth then leaves that case
    // without a floor.
    std::function<double(const BareGtkView&)> floor; // GTK's own view doing the same, or none
};

// One run of a command on a freshly started program over a fresh copy of the chain.
double time_on_fresh_start(const fs::path& dir, const TreeCommand& c)
{
    // The unchanged chain is copied over the store before each run, so Ctrl+D and Delete from
    // earlier runs never carry over.
    fs::copy_file(dir / "chain.dat", dir / "db.dat", fs::copy_options::overwrite_existing);
    RunningApplication running(dir);
    Application& frame = running.frame();
    // Keys from press_key go to the focused widget, so the tree is given focus before the command.
    frame.notetree->SetFocus();
    run_until_idle();
    c.prepare(frame);
    run_until_idle();
    // Only the command and the idle work it causes are timed. Start-up and `prepare` are not.
    const double t = time_of([&] {
        c.command(frame);
        run_until_idle();
    });
    c.check(frame);
    return t;
}

Id stored_parent_of(const std::string& name)
{
    const auto rows = Category::select().where(field::name == name).execute();
    // The name must match exactly one stored row, and that row must have a parent.
    require(rows.size() == 1 && rows.front().parent_id, "one stored row named " + name);
    return *rows.front().parent_id;
}

std::vector<TreeCommand> tree_commands(int levels)
{
    // The chain's ids run 2 to levels + 1, so the deepest is levels + 1.
    const Id deepest_id = levels + 1;
    auto nothing = [](Application&) {};
    auto select_deepest = [](Application& frame) { frame.notetree->SelectItem(deepest_item(*frame.notetree)); };
    // levels + 1 zeros: the root at [0], then the first and only child at each level. On the 1,000
    // chain that is 1,001 indices.
    auto deepest_path = [levels] {
        std::vector<gint> indices(static_cast<std::size_t>(levels) + 1, 0);
        return gtk_tree_path_new_from_indicesv(indices.data(), indices.size());
    };
    std::vector<TreeCommand> commands;
    commands.push_back(
        {"type-ahead to the deepest", 0.2, nothing, [](Application& frame) { press_key(&frame, GDK_KEY_z); },
         [deepest_id](Application& frame) {
             const TreeItem item = frame.notetree->GetFocusedItem();
             require(item.IsOk() && frame.notetree->GetItemData(item)->id == deepest_id
                         && frame.notetree->GetSelection() == item,
                     "type-ahead chose the deepest directory");
         },
         [deepest_path](const BareGtkView& bare) {
             gtk_tree_view_collapse_all(bare.view);
             run_until_idle();
             GtkTreePath* path = deepest_path();
             const double t = time_of([&] {
                 gtk_tree_view_expand_to_path(bare.view, path);
                 gtk_tree_view_set_cursor(bare.view, path, nullptr, FALSE);
                 run_until_idle();
             });
             gtk_tree_path_free(path);
             return t;
         }});
    commands.push_back({"Ctrl+D below the deepest", 0.2, select_deepest,
                        [](Application& frame) {
                            // wxTEST_DIALOG runs the block and expects the name dialog to be shown
                            // modally during it, answered by TypeName. A missing or extra dialog
                            // is a test failure.
                            wxTEST_DIALOG(
                                {
                                    wxCommandEvent event(wxEVT_MENU, frame.newdirectoryitem->GetId());
                                    event.SetEventObject(&frame);
                                    frame.GetEventHandler()->SafelyProcessEvent(event);
                                },
                                TypeName("below the deepest"));
                        },
                        [deepest_id](Application& frame) {
                            const TreeItem item = frame.notetree->GetSelection();
                            require(item.IsOk() && frame.notetree->GetItemText(item) == "below the deepest"
                                        && frame.notetree->GetItemData(frame.notetree->GetItemParent(item))->id == deepest_id
                                        && stored_parent_of("below the deepest") == deepest_id,
                                    "the new directory is below the deepest, selected and stored");
                        },
                        {}});
    commands.push_back({"Delete of the deepest", 0.2, select_deepest,
                        [](Application& frame) {
                            // Delete asks for confirmation in a message dialog, which is answered
                            // Yes here.
                            wxTEST_DIALOG(press_key(&frame, GDK_KEY_Delete), wxExpectModal<wxMessageDialog>(wxID_YES));
                        },
                        [levels, deepest_id](Application& frame) {
                            NoteTree& tree = *frame.notetree;
                            // `levels` directories less the one deleted. The stored row must be
                            // gone too, and focus must be on the parent, id deepest - 1.
                            require(tree.GetChildrenCount(tree.GetRootItem(), true) == static_cast<size_t>(levels) - 1
                                        && Category::select().where(field::id == deepest_id).count() == 0
                                        && tree.GetItemData(tree.GetFocusedItem())->id == deepest_id - 1,
                                    "the deepest directory is gone and its parent is current");
                        },
                        {}});
    commands.push_back({"Home from the deepest", 0.2, select_deepest,
                        [](Application& frame) { press_key(&frame, GDK_KEY_Home); },
                        [](Application& frame) {
                            NoteTree& tree = *frame.notetree;
                            require(tree.GetFocusedItem() == tree.GetRootItem() && tree.GetSelection() == tree.GetRootItem(),
                                    "Home chose the root");
                        },
                        {}});
    // The only command with a one-second target: it opens every level of the chain.
    commands.push_back({"* on the whole chain", 1.0, nothing,
                        [](Application& frame) { press_key(&frame, GDK_KEY_asterisk); },
                        [levels](Application& frame) {
                            // Asked of the view itself, not of the tree's own record of it: the
                            // deepest item's parent, the last of the chain's open rows.
                            std::vector<gint> indices(static_cast<std::size_t>(levels), 0);
                            // `levels` zeros is the deepest item's parent. If that row is
                            // expanded, every row above it is open and the deepest is visible.
                            GtkTreePath* parent = gtk_tree_path_new_from_indicesv(indices.data(), indices.size());
                            const bool open =
                                gtk_tree_view_row_expanded(GTK_TREE_VIEW(frame.notetree->GtkGetTreeView()), parent);
                            gtk_tree_path_free(parent);
                            require(open, "* opened the chain down to the deepest");
                        },
                        [](const BareGtkView& bare) {
                            gtk_tree_view_collapse_all(bare.view);
                            run_until_idle();
                            return time_of([&] {
                                gtk_tree_view_expand_all(bare.view);
                                run_until_idle();
                            });
                        }});
    return commands;
}

// A command that took this long on the shorter chain grows far past its target on the longer
// one (the commands were cubic in the depth): it is reported as not met instead of run.
constexpr double too_slow_to_go_deeper = 2.0;

void bench_depth(const fs::path& base)
{
    // Keyed by command name. Filled on the 1,000 chain and read on the 5,000 chain.
    std::map<std::string, double> shallower; // each command's figure on the last chain
    for (int levels : {1000, 5000}) {
        const std::string depth = "depth " + with_commas(levels) + ": ";
        const fs::path dir = base / ("chain-" + std::to_string(levels));
        const std::vector<Directory> dirs = chain(levels);
        write_store(dir, dirs, {});
        // A pristine copy, which time_on_fresh_start copies back over db.dat before each run.
        fs::copy_file(dir / "db.dat", dir / "chain.dat", fs::copy_options::overwrite_existing);
        const ChildLists children = children_of(dirs);
        // Targets apply only to the 5,000-level chain. The 1,000 chain is measured for comparison
        // and for the skip rule below.
        const bool targets = levels == 5000;

        Result fill;
        fill.label = depth + "fill (start-up until idle)";
        fill.ours = median_time([&] { return start_application(dir, dirs.size()); });
        fill.store_floor = median_time([&] { return select_directories(dir, dirs.size()); });
        fill.control_floor = median_time([&] { return bare_gtk_tree_frame(dirs, children); });
        fill.floor_is = startup_floor_is;
        if (targets)
            fill.target = within_seconds(0.2);
        add_result(fill);

        // GTK's own view over the same chain, for the commands that have a floor there.
        const BareGtkView bare = bare_gtk_view_frame("bare chain");
        // One bare view serves every command's floor on this chain. Each floor collapses it first,
        // so the floors do not depend on one another.
        GtkTreeStore* store = filled_tree_store(children);
        gtk_tree_view_set_model(bare.view, GTK_TREE_MODEL(store));
        g_object_unref(store);
        show_and_settle(bare.frame);
        for (const TreeCommand& c : tree_commands(levels)) {
            Result r;
            r.label = depth + c.name;
            if (targets)
                r.target = within_seconds(c.target_seconds);
            // On the 1,000 chain there are no entries yet, so every command runs. On the 5,000
            // chain a command over two seconds at 1,000 is reported with its earlier figure as the
            // reason.
            if (auto before = shallower.find(c.name); before != shallower.end() && before->second > too_slow_to_go_deeper) {
                char why[96];
                std::snprintf(why, sizeof why, "%.1f s at the shorter chain", before->second);
                r.not_run = why;
                add_result(r);
                continue;
            }
            r.ours = median_time([&] { return time_on_fresh_start(dir, c); });
            shallower[c.name] = r.ours;
            if (c.floor) {
                r.control_floor = median_time([&] { return c.floor(bare); });
                r.floor_is = "tree commands on a chain: bare toolkit = GTK's own GtkTreeView over the same "
                             "GtkTreeStore: gtk_tree_view_expand_to_path and set_cursor to the deepest row "
                             "(type-ahead), gtk_tree_view_expand_all (*), until idle";
            }
            add_result(r);
        }
        // The bare frame is closed before the next chain's view is built.
        close_frame(bare.frame);
    }
}

// ---------------------------------------------------------------------------------------------
// Compaction

void bench_compaction(const fs::path& base, Generator& generate)
{
    const fs::path dir = base / "compact";
    const fs::path kept = dir / "template.dat";
    {
        // About 100 MB of notes, then every other one deleted: the file stays 100 MB.
        const std::vector<Directory> dirs{{2, 1, "big"}};
        std::vector<NoteRow> notes;
        // One block of about 100 KB is reused for every note. The index in front of it keeps each
        // note's content different.
        const std::string block = generate.text(100 * 1024);
        // 1,030 notes of about 100 KB make roughly 100 MB.
        for (int i = 0; i < 1030; ++i)
            notes.push_back({2, "note " + std::to_string(i), std::to_string(i) + block});
        write_store(dir, dirs, notes);
        SQLite::Database raw((dir / "db.dat").string(), SQLite::OPEN_READWRITE);
        // Deletes the even ids, half the notes, in their own statement, committed on its own. The
        // connection closes at the end of the block.
        raw.exec(R"(DELETE FROM "note" WHERE "id" % 2 = 0)");
    }
    // Every run below copies this template, so each compaction starts from the same half-free
    // file.
    fs::rename(dir / "db.dat", kept);
    const auto megabytes = static_cast<double>(fs::file_size(kept)) / (1024.0 * 1024.0);

    InDirectory here(dir);
    Result r;
    char label[64];
    std::snprintf(label, sizeof label, "compact_database, %.0f MB file (half free)", megabytes);
    r.label = label;
    // Copying the template and opening the store are untimed. Only compact_database is timed.
    r.ours = median_time([&] {
        fs::copy_file(kept, "db.dat", fs::copy_options::overwrite_existing);
        db.init("db.dat", {{"foreign_keys", "1"}});
        double t = time_of([&] { require(compact_database(db).ok, "compaction succeeded"); });
        db.close();
        return t;
    });
    r.store_floor = median_time([&] {
        fs::copy_file(kept, "db.dat", fs::copy_options::overwrite_existing);
        return time_of([&] {
            SQLite::Database plain("db.dat", SQLite::OPEN_READWRITE);
            plain.exec("VACUUM");
        });
    });
    r.floor_is = "compaction: plain SQL = VACUUM on a plain connection to a copy of the same file";
    add_result(r);

    // Reads the compacted file left by the last VACUUM run. Summing the content sizes makes each
    // step read the text.
    const double read_once = median_time([&] {
        std::size_t bytes = 0;
        return time_of([&] {
            SQLite::Database plain("db.dat", SQLite::OPEN_READONLY);
            SQLite::Statement query(plain, R"(SELECT "id", "name", "content", "parent_id" FROM "note")");
            while (query.executeStep())
                bytes += static_cast<std::size_t>(query.getColumn(2).getBytes());
        });
    });
    std::printf("    split: one SELECT of every live row of the compacted file %s\n", milliseconds(read_once).c_str());
    // Only the working copy is removed. The template stays until run_all's cleanup deletes the
    // whole base directory.
    fs::remove("db.dat");
}

// ---------------------------------------------------------------------------------------------
// Targets

// The growth of start-up from `small` to `large` against n log n. A difference of figures is
// only as good as their spread (up to a third between runs here): where the smaller one is too
// close to nothing, the ratio says nothing, and the verdict says so instead of dividing.
std::string growth_verdict(const char* what, double small, double large, double noise, double n_log_n)
{
    char text[256];
    // Either figure at or below `noise` makes the ratio meaningless, so the verdict says so.
    if (small <= noise || large <= noise) {
        std::snprintf(text, sizeof text, "%s: %s -> %s, a difference within the spread of the figures (%s) -> not measurable",
                      what, milliseconds(small).c_str(), milliseconds(large).c_str(), milliseconds(noise).c_str());
        return text;
    }
    // For example, 20 ms at 1,000 and 600 ms at 50,000 give 30 times, against an n log n bound of
    // about 78.3, so the target is met.
    const double growth = large / small;
    std::snprintf(text, sizeof text, "%s: %s -> %s, %.1fx, target <= %.1fx -> %s", what, milliseconds(small).c_str(),
                  milliseconds(large).c_str(), growth, n_log_n, growth <= n_log_n ? "met" : "NOT met");
    return text;
}

void print_targets()
{
    std::printf("\nTargets (each verdict computed from the figures above):\n");
    for (const Result& r : results) {
        if (!r.target)
            continue;
        // Time targets, and ratios that cannot be formed, print the figure alone. Ratio targets
        // print the division.
        if (r.target->kind == Target::Kind::seconds || !r.ratio())
            std::printf("- %s: %s, target %s -> %s\n", r.label.c_str(),
                        r.not_run.empty() ? milliseconds(r.ours).c_str() : "not run", r.target_text().c_str(),
                        r.verdict().c_str());
        else
            std::printf("- %s: %s against %s = %.2fx, target %s -> %s\n", r.label.c_str(), milliseconds(r.ours).c_str(),
                        milliseconds(r.floor()).c_str(), *r.ratio(), r.target_text().c_str(), r.verdict().c_str());
    }
    const Result* small = find_result("start-up, 1,000 directories");
    const Result* large = find_result("start-up, 50,000 directories");
    const Result* empty = find_result("start-up, root only");
    if (small && large) {
        // 50,000 ln 50,000 over 1,000 ln 1,000 is 50 × 10.82 / 6.91, about 78.3.
        const double n_log_n = (50000.0 * std::log(50000.0)) / (1000.0 * std::log(1000.0));
        std::printf("- %s\n", growth_verdict("start-up growth 1,000 -> 50,000 directories", small->ours, large->ours,
                                             0, n_log_n).c_str());
        // Subtracting the root-only start-up leaves the part that grows with the tree. The noise
        // limit becomes a third of that fixed cost, at least 1 ms: for a 60 ms root-only start-up,
        // 20 ms.
        if (empty)
            std::printf("- %s\n", growth_verdict("the same without the root-only start-up's fixed cost",
                                                 small->ours - empty->ours, large->ours - empty->ours,
                                                 std::max(1e-3, empty->ours / 3), n_log_n).c_str());
    }
    if (content_size_ratio)
        std::printf("- load_notes of one 10 MB note within 2x that of 100 small notes: %.2fx -> %s\n",
                    *content_size_ratio, *content_size_ratio <= 2 ? "met" : "NOT met");
}

// With no --only, every group is wanted. Otherwise any group whose name contains the value runs.
bool wanted(const char* group) { return only.empty() || std::string(group).find(only) != std::string::npos; }

int run_all()
{
    std::string pattern = (fs::temp_directory_path() / "marlowen-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and needs a writable buffer, which data()
    // gives in C++17.
    require(::mkdtemp(pattern.data()) != nullptr, "a temporary directory");
    const fs::path base = pattern;
    // Removes the whole temporary tree on any exit from run_all, an exception included. Removal
    // errors are ignored, so cleanup never throws.
    struct Cleanup {
        fs::path path;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{base};

    // A fixed seed, so every run writes the same stores, as long as the same groups run.
    Generator generate(1234567);
    std::printf("marlowen_bench: median of %d runs after one warm-up; stores seeded, in %s\n", timed_runs,
                base.c_str());
    if (wanted("startup") || wanted("splits") || wanted("wide")) {
        std::vector<StartupStore> stores;
        stores.push_back({"start-up, root only", {}, base / "empty"});
        // Random trees whose depth and width vary with the seed, from 100 to 50,000 directories.
        for (int count : {100, 1000, 10000, 50000}) {
            stores.push_back({"start-up, " + with_commas(count) + " directories", generate.random_tree(count),
                              base / ("tree-" + std::to_string(count))});
        }
        // Pushed last on purpose: split_flat_tree takes stores.back() to be this flat store.
        stores.push_back({"start-up, 5,000 directories, flat", generate.flat(5000), base / "flat-5000"});
        for (const StartupStore& s : stores)
            write_store(s.dir, s.dirs, generate.notes_in(s.dirs, 5, 20, 300));
        if (wanted("startup")) {
            Result bare;
            bare.label = "bare empty wxFrame shown (reference)";
            bare.ours = median_time(bare_empty_frame);
            add_result(bare);
            for (const StartupStore& s : stores)
                if (!std::getenv("MARLOWEN_BENCH_STORE") || s.label.find(std::getenv("MARLOWEN_BENCH_STORE")) != std::string::npos)
                    bench_startup(s, bare.ours);
        }
        if (wanted("splits"))
            for (const StartupStore& s : stores)
                if (s.dirs.size() >= 5000)
                    split_startup(s);
        if (wanted("splits") || wanted("wide"))
            split_flat_tree(stores.back());
    }
    if (wanted("notes"))
        for (int count : {100, 1000, 10000})
            bench_load_notes(base, generate, count);
    if (wanted("notes"))
        bench_load_notes_by_content_size(base, generate);
    if (wanted("editor"))
        bench_editor(base, generate);
    if (wanted("depth"))
        bench_depth(base);
    if (wanted("compact"))
        bench_compaction(base, generate);
    print_table();
    print_targets();
    return 0;
}

class BenchApp : public App {
public:
    bool OnInit() override
    {
        // Each case opens and destroys frames. Without this, destroying the last one would end the
        // main loop in the middle of the run.
        SetExitOnFrameDelete(false);
        // run_all is deferred until the main loop is running, so every call made while it runs has
        // a live application and event loop.
        CallAfter([this] {
            try {
                status = run_all();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "marlowen_bench: %s\n", e.what());
                status = 1;
            }
            ExitMainLoop();
        });
        return true;
    }
    // Starts at 1, so a loop that ends without run_all finishing reports failure.
    int status = 1;
};

// Prints each wx assertion and lets the program go on, so a failed assertion cannot stop an
// unattended run with a dialog.
void report_assert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    std::fprintf(stderr, "wx assertion %s:%d in %s: %s %s\n", file.utf8_str().data(), line, func.utf8_str().data(),
                 cond.utf8_str().data(), msg.utf8_str().data());
}

} // namespace
} // namespace marlowen::bench

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only --runs and --only are accepted. Anything else prints usage and exits with 2.
        if (arg == "--runs" && i + 1 < argc)
            marlowen::bench::timed_runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc)
            marlowen::bench::only = argv[++i];
        else {
            std::fprintf(stderr, "usage: marlowen_bench [--runs N] [--only startup|splits|wide|notes|editor|depth|compact]\n");
            return 2;
        }
    }
    // No sound card and no screen reader here: the cues go nowhere, the bridge stays off.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("NO_AT_BRIDGE", "1", 0);
    wxSetAssertHandler(marlowen::bench::report_assert);
    auto* app = new marlowen::bench::BenchApp;
    // Set before wxEntryStart, so wx initialises this application object and not a default one.
    wxApp::SetInstance(app);
    int wx_argc = 1;
    // wx sees only the program name, so the benchmark's own options never reach the toolkit's
    // argument parsing.
    char* wx_argv[] = {argv[0], nullptr};
    // Initialises wx and GTK. Without a display this fails, and the run exits with 2.
    if (!wxEntryStart(wx_argc, wx_argv)) {
        std::fprintf(stderr, "marlowen_bench: no display (run under xvfb-run -a)\n");
        return 2;
    }
    app->CallOnInit();
    // Runs the main loop until the deferred run_all calls ExitMainLoop.
    app->OnRun();
    // Read before wxEntryCleanup, which deletes the application object.
    const int status = app->status;
    app->OnExit();
    wxEntryCleanup();
    return status;
}
