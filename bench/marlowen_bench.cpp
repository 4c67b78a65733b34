// Times start-up, the note list, opening and saving notes and compaction on seeded stores, each
// beside its floor: the same rows read by one plain SELECT and the same items put into bare
// controls with no store, measured in the same run.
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
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "store/check.h"
#include "store/models.h"
#include "ui/app.h"
#include "ui/application.h"
#include "ui/note_tree.h"

namespace fs = std::filesystem;

namespace marlowen::bench {
namespace {

using Clock = std::chrono::steady_clock;

int timed_runs = 5;
std::string only; // runs only the groups whose name contains this

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double time_of(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return seconds_since(start);
}

// One warm-up run, then the median of the timed runs.
double median_time(const std::function<double()>& once)
{
    once();
    std::vector<double> times;
    for (int i = 0; i < timed_runs; ++i)
        times.push_back(once());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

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
    GdkDisplay* display = gdk_display_get_default();
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    double longest = 0;
    for (;;) {
        while (gtk_events_pending())
            longest = std::max(longest, time_of([] { gtk_main_iteration_do(FALSE); }));
        wxTheApp->ProcessPendingEvents();
        const bool more_idle = wxTheApp->ProcessIdle();
        gdk_display_sync(display);
        if (!more_idle && !gtk_events_pending() && !wxTheApp->HasPendingEvents())
            return longest;
        require(Clock::now() < deadline, "the event loop never became idle");
    }
}

gboolean mark_drawn(GtkWidget*, cairo_t*, gpointer drawn)
{
    *static_cast<bool*>(drawn) = true;
    return FALSE;
}

// Shows the frame, then runs the toolkit until the frame has been drawn and all is idle.
void show_and_settle(wxFrame* frame)
{
    bool drawn = false;
    GtkWidget* widget = frame->GetHandle();
    const gulong handler = g_signal_connect_after(widget, "draw", G_CALLBACK(mark_drawn), &drawn);
    frame->Show();
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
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
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(field->GetHandle()))));
}

void close_frame(wxFrame* frame)
{
    frame->Destroy();
    run_until_idle();
}

// A key press as the toolkit delivers it to a window's handlers (GDK's raw code, wx's key code).
void send_key(wxWindow* window, int key_code, long raw_code, bool control)
{
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    event.m_keyCode = key_code;
    event.m_rawCode = static_cast<wxUint32>(raw_code);
    event.m_controlDown = control;
    event.m_uniChar = key_code;
    window->GetEventHandler()->SafelyProcessEvent(event);
}

// The frame the program builds at start-up, in a working directory, shown and settled.
class RunningApplication {
public:
    explicit RunningApplication(const fs::path& dir) : previous_(fs::current_path())
    {
        fs::current_path(dir);
        db.init("db.dat", {{"foreign_keys", "1"}});
        frame_ = new Application(nullptr, "Marlowen");
        require(!frame_->closed_by_check(), "the database check closed the frame");
        show_and_settle(frame_);
    }
    ~RunningApplication()
    {
        close_frame(frame_);
        db.close();
        fs::current_path(previous_);
    }
    RunningApplication(const RunningApplication&) = delete;
    RunningApplication& operator=(const RunningApplication&) = delete;

    Application& frame() { return *frame_; }

    void select_first_directory()
    {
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
    Id id;
    Id parent_id;
    std::string name;
};

struct NoteRow {
    Id parent_id;
    std::string name;
    std::string content;
};

class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // 5 to 40 characters; a quarter of the names hold accented, Cyrillic, Greek, CJK, Hebrew,
    // Arabic letters or an emoji.
    std::string name()
    {
        static const std::string ascii = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.";
        static const std::vector<std::string> wide{"é", "è", "ü", "ß", "ø", "ñ", "ç", "Ж", "ж", "Ω",
                                                   "λ", "中", "文", "ש", "ب", "🙂"};
        const int length = uniform(5, 40);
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
        std::string out;
        out.reserve(bytes + 128);
        std::size_t line_start = 0;
        std::size_t line_length = static_cast<std::size_t>(uniform(40, 100));
        while (out.size() < bytes) {
            const int word = uniform(2, 10);
            const bool foreign = uniform(0, 19) == 0;
            for (int i = 0; i < word; ++i)
                out += foreign ? std::string("ä") : std::string(1, static_cast<char>('a' + uniform(0, 25)));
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
        std::vector<Directory> dirs;
        dirs.reserve(static_cast<std::size_t>(count));
        for (Id id = 2; id < count + 2; ++id)
            dirs.push_back({id, static_cast<Id>(uniform(1, static_cast<int>(id) - 1)), name()});
        return dirs;
    }

    std::vector<Directory> flat(int count)
    {
        std::vector<Directory> dirs;
        for (Id id = 2; id < count + 2; ++id)
            dirs.push_back({id, 1, name()});
        return dirs;
    }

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
    fs::remove(file);
    fs::remove(dir / "sounds");
    fs::create_directory_symlink(fs::path(MARLOWEN_SOURCE_DIR) / "sounds", dir / "sounds");
    {
        SqliteDatabase maker(file.string(), {});
        maker.create_tables({&Category::schema, &Note::schema});
    }
    SQLite::Database raw(file.string(), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(raw);
    raw.exec(R"(INSERT INTO "category" ("id", "name") VALUES (1, 'root'))");
    SQLite::Statement add_dir(raw, R"(INSERT INTO "category" ("id", "name", "parent_id") VALUES (?, ?, ?))");
    for (const Directory& d : dirs) {
        add_dir.bind(1, d.id);
        add_dir.bind(2, d.name);
        add_dir.bind(3, d.parent_id);
        add_dir.exec();
        add_dir.reset();
    }
    SQLite::Statement add_note(raw, R"(INSERT INTO "note" ("name", "content", "parent_id") VALUES (?, ?, ?))");
    for (const NoteRow& n : notes) {
        add_note.bind(1, n.name);
        add_note.bind(2, n.content);
        add_note.bind(3, n.parent_id);
        add_note.exec();
        add_note.reset();
    }
    transaction.commit();
}

// ---------------------------------------------------------------------------------------------
// The results table

struct Result {
    std::string label;
    double ours;
    std::optional<double> store_floor;   // the same rows by one plain statement
    std::optional<double> control_floor; // the same items in bare controls
    std::string floor_is; // what the floor columns measured, said once per kind of case

    double floor() const { return store_floor.value_or(0) + control_floor.value_or(0); }
    double ratio() const { return floor() > 0 ? ours / floor() : 0; }
};

std::vector<Result> results;
// load_notes of a directory whose one note is 10 MB over that of 100 small notes, once measured.
std::optional<double> content_size_ratio;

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
    std::snprintf(text, sizeof text, ms < 1 ? "%.3f ms" : ms < 10 ? "%.2f ms" : (ms < 100 ? "%.1f ms" : "%.0f ms"), ms);
    return text;
}

void add_result(Result result)
{
    std::printf("  %-46s %11s  (floor %s)\n", result.label.c_str(), milliseconds(result.ours).c_str(),
                result.floor() > 0 ? milliseconds(result.floor()).c_str() : "-");
    std::fflush(stdout);
    results.push_back(std::move(result));
}

const Result* find_result(const std::string& label)
{
    for (const Result& r : results)
        if (r.label == label)
            return &r;
    return nullptr;
}

void print_table()
{
    std::printf("\n| case | ours | plain SQL | bare controls | floor | ours / floor |\n|---|---:|---:|---:|---:|---:|\n");
    for (const Result& r : results) {
        char ratio[32] = "-";
        if (r.floor() > 0)
            std::snprintf(ratio, sizeof ratio, "%.2f", r.ratio());
        std::printf("| %s | %s | %s | %s | %s | %s |\n", r.label.c_str(), milliseconds(r.ours).c_str(),
                    milliseconds(r.store_floor).c_str(), milliseconds(r.control_floor).c_str(),
                    r.floor() > 0 ? milliseconds(r.floor()).c_str() : "-", ratio);
    }
    std::printf("\nFloors:\n");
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
    ChildLists children(dirs.size() + 2); // by id; ids are 1 to size + 1
    for (const Directory& d : dirs)
        children[static_cast<std::size_t>(d.parent_id)].push_back(&d);
    return children;
}

// The whole start-up; `constructed` gets the part spent in the frame's constructor.
double start_application(const fs::path& dir, std::size_t directories, double* constructed = nullptr)
{
    InDirectory here(dir);
    db.init("db.dat", {{"foreign_keys", "1"}});
    const auto start = Clock::now();
    auto* frame = new Application(nullptr, "Marlowen");
    if (constructed)
        *constructed = seconds_since(start);
    require(!frame->closed_by_check(), "the database check closed the frame");
    show_and_settle(frame);
    const double elapsed = seconds_since(start);
    require(frame->notetree->GetChildrenCount(frame->notetree->GetRootItem(), true) == directories,
            "every directory is in the tree");
    close_frame(frame);
    db.close();
    return elapsed;
}

double select_directories(const fs::path& dir, std::size_t directories)
{
    std::vector<Directory> rows;
    const double elapsed = time_of([&] {
        SQLite::Database plain((dir / "db.dat").string(), SQLite::OPEN_READONLY);
        SQLite::Statement query(plain, R"(SELECT "id", "name", "parent_id" FROM "category")");
        while (query.executeStep())
            rows.push_back({query.getColumn(0).getInt64(), query.isColumnNull(2) ? 0 : query.getColumn(2).getInt64(),
                            query.getColumn(1).getString()});
    });
    require(rows.size() == directories + 1, "the plain SELECT read every directory");
    return elapsed;
}

// What the fill does with each row besides appending it, as load_cats does.
struct FillSteps {
    bool item_data = false;
    bool sort_children = false;
};

// Puts the rows into the tree depth first, with a stack of its own, as load_cats does.
void fill_tree(NoteTree& tree, const TreeItem& root, const ChildLists& children, FillSteps steps = {})
{
    struct Level {
        TreeItem item;
        const std::vector<const Directory*>* rows;
        std::size_t next;
    };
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
        stack.push_back({item, &children[static_cast<std::size_t>(row->id)], 0});
    }
}

// A bare frame holding only the tree, filled with the same labels, shown until idle; no store.
double bare_tree_frame(const std::vector<Directory>& dirs, const ChildLists& children)
{
    const auto start = Clock::now();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Marlowen", wxDefaultPosition, wxSize(720, 480));
    auto* tree = new NoteTree(frame);
    const TreeItem root = tree->AddRoot("Marlowen");
    {
        NoteTree::BulkFill bulk(*tree); // the control's fastest way in, as the program uses
        fill_tree(*tree, root, children);
    }
    show_and_settle(frame);
    const double elapsed = seconds_since(start);
    require(tree->GetChildrenCount(root, true) == dirs.size(), "the bare tree holds every label");
    close_frame(frame);
    return elapsed;
}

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

void bench_startup(const StartupStore& store)
{
    const auto children = children_of(store.dirs);
    const std::size_t count = store.dirs.size();
    Result r;
    r.label = store.label;
    r.ours = median_time([&] { return start_application(store.dir, count); });
    r.store_floor = median_time([&] { return select_directories(store.dir, count); });
    r.control_floor = median_time([&] { return bare_tree_frame(store.dirs, children); });
    r.floor_is = "start-up: plain SQL = open + one SELECT of every directory; bare controls = a wxFrame holding "
                 "only a NoteTree filled with the same labels, shown until drawn and idle";
    add_result(r);
}

// Where start-up spends its time: the program's own steps, each timed alone.
void split_startup(const StartupStore& store)
{
    std::printf("  splits for %s:\n", store.label.c_str());
    std::vector<double> constructors;
    const double whole = median_time([&] {
        double constructed = 0;
        const double t = start_application(store.dir, store.dirs.size(), &constructed);
        constructors.push_back(constructed);
        return t;
    });
    constructors.erase(constructors.begin()); // the warm-up
    std::sort(constructors.begin(), constructors.end());
    const double constructor = constructors[constructors.size() / 2];
    struct Quiet : CheckQuestions {
        void warn_not_writable() override {}
        bool ask_recreate() override { return false; }
        void report_recreate_failure(const std::string&) override {}
        void close_forced() override {}
    };
    const double check = median_time([&] {
        InDirectory here(store.dir);
        db.init("db.dat", {{"foreign_keys", "1"}});
        Quiet quiet;
        const double t = time_of([&] { require(check_database(db, quiet) == CheckOutcome::ready, "check"); });
        db.close();
        return t;
    });

    RunningApplication running(store.dir);
    Application& frame = running.frame();
    const double select = median_time([&] {
        std::size_t rows = 0;
        const double t = time_of([&] { rows = Category::select().execute().size(); });
        require(rows == store.dirs.size() + 1, "select read every row");
        return t;
    });
    // load_cats into a fresh hidden tree, then the same loop with one step left out at a time.
    auto with_fresh_tree = [&](const std::function<void(NoteTree&, const TreeItem&)>& fill) {
        auto* fresh = new NoteTree(frame.panel);
        fresh->Hide();
        const TreeItem root = fresh->AddRoot("Marlowen");
        fresh->SetItemData(root, new TreeItemData(1, 1));
        const double t = time_of([&] { fill(*fresh, root); });
        require(fresh->GetChildrenCount(root, true) == store.dirs.size(), "the fresh tree holds every directory");
        fresh->Destroy();
        run_until_idle();
        return t;
    };
    const double load_cats = median_time([&] {
        return with_fresh_tree([&](NoteTree& fresh, const TreeItem& root) {
            NoteTree* kept = frame.notetree;
            frame.notetree = &fresh;
            frame.load_cats(root, 1);
            frame.notetree = kept;
        });
    });
    const ChildLists children = children_of(store.dirs);
    auto fill_with = [&](FillSteps steps) {
        return [&, steps](NoteTree& tree, const TreeItem& root) { fill_tree(tree, root, children, steps); };
    };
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

    static wxDataViewItem root() { return wxDataViewItem(reinterpret_cast<void*>(1)); }
    static wxDataViewItem child(std::size_t i) { return wxDataViewItem(reinterpret_cast<void*>(i + 2)); }
    static std::uintptr_t key(const wxDataViewItem& item) { return reinterpret_cast<std::uintptr_t>(item.GetID()); }

    unsigned int GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValue(wxVariant& value, const wxDataViewItem& item, unsigned int) const override
    {
        value = key(item) == 1 ? wxString("Marlowen") : labels[key(item) - 2];
    }
    bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned int) override { return false; }
    wxDataViewItem GetParent(const wxDataViewItem& item) const override
    {
        return key(item) == 1 ? wxDataViewItem() : root();
    }
    // Every directory may hold others, as in the program's tree.
    bool IsContainer(const wxDataViewItem&) const override { return true; }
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
    int Compare(const wxDataViewItem& a, const wxDataViewItem& b, unsigned int, bool) const override
    {
        return key(a) < key(b) ? -1 : (key(a) > key(b) ? 1 : 0);
    }

private:
    bool default_compare_;
};

enum class Notify { each_row, each_row_with_default_order, once };

// Fills a bare data view with one root and `labels` below it, the root expanded, until idle;
// the view is told of each row as it comes, or rebuilt once from the filled model.
double fill_flat_model(const std::vector<wxString>& labels, Notify notify)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare view");
    auto* view = new wxDataViewCtrl(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_NO_HEADER | wxDV_SINGLE);
    auto* model = new FlatModel(notify == Notify::each_row_with_default_order);
    view->AssociateModel(model);
    model->DecRef();
    view->AppendTextColumn(wxString(), 0);
    model->has_root = true;
    model->ItemAdded(wxDataViewItem(), FlatModel::root());
    show_and_settle(frame);
    const double elapsed = time_of([&] {
        if (notify == Notify::once) {
            // This toolkit's Cleared() leaves the GTK view out of step with the model (GTK
            // warns, then reads freed rows): associating the model again rebuilds the view.
            model->labels = labels;
            model->IncRef();
            view->AssociateModel(model);
            model->DecRef();
        } else {
            for (std::size_t i = 0; i < labels.size(); ++i) {
                model->labels.push_back(labels[i]);
                model->ItemAdded(FlatModel::root(), FlatModel::child(i));
            }
        }
        view->Expand(FlatModel::root());
        run_until_idle();
    });
    GtkTreeModel* shown = gtk_tree_view_get_model(GTK_TREE_VIEW(view->GtkGetTreeView()));
    GtkTreeIter top;
    require(gtk_tree_model_get_iter_first(shown, &top)
                && gtk_tree_model_iter_n_children(shown, &top) == static_cast<gint>(labels.size()),
            "the view holds every row");
    close_frame(frame);
    return elapsed;
}

double fill_gtk_tree_store(const std::vector<std::string>& labels)
{
    GtkTreeStore* store = gtk_tree_store_new(1, G_TYPE_STRING);
    GtkWidget* view = g_object_ref_sink(gtk_tree_view_new_with_model(GTK_TREE_MODEL(store)));
    const double elapsed = time_of([&] {
        GtkTreeIter root, child;
        gtk_tree_store_insert_with_values(store, &root, nullptr, -1, 0, "Marlowen", -1);
        for (const std::string& label : labels)
            gtk_tree_store_insert_with_values(store, &child, &root, -1, 0, label.c_str(), -1);
    });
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
    for (std::size_t width : {1250u, 2500u, 5000u}) {
        const std::vector<Directory> dirs(store.dirs.begin(), store.dirs.begin() + static_cast<std::ptrdiff_t>(width));
        const double fill = median_time([&] {
            auto* frame = new wxFrame(nullptr, wxID_ANY, "bare tree");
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
    std::sort(sorted.begin(), sorted.end());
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
    line("plain GtkTreeStore under an unrealized GtkTreeView, 5000 rows (fill only)", median_time([&] { return fill_gtk_tree_store(utf8); }));
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// The note list

void bench_load_notes(const fs::path& base, Generator& generate, int count)
{
    const fs::path dir = base / ("notes-" + std::to_string(count));
    const std::vector<Directory> dirs{{2, 1, "notes"}};
    const std::vector<NoteRow> notes = generate.notes_in(dirs, count, 100, 2000);
    write_store(dir, dirs, notes);

    Result r;
    r.label = "load_notes, " + with_commas(count) + " notes";
    {
        RunningApplication running(dir);
        running.select_first_directory();
        Application& frame = running.frame();
        r.ours = median_time([&] {
            const double t = time_of([&] {
                frame.load_notes();
                run_until_idle();
            });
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
                query.bind(1, Id{2});
                while (query.executeStep())
                    rows.emplace_back(query.getColumn(0).getInt64(), query.getColumn(1).getString());
            });
            require(rows.size() == static_cast<std::size_t>(count), "the plain SELECT read every note");
            return t;
        });
    }
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare list", wxDefaultPosition, wxSize(720, 480));
        auto* list = new wxListBox(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SORT);
        show_and_settle(frame);
        r.control_floor = median_time([&] {
            return time_of([&] {
                list->Clear();
                for (const NoteRow& n : notes)
                    list->Append(wxString::FromUTF8(n.name));
                run_until_idle();
            });
        });
        close_frame(frame);
    }
    r.floor_is = "load_notes: plain SQL = SELECT id, name of the directory's notes ORDER BY name; bare controls = "
                 "Clear and Append of the same names in a sorted wxListBox in a bare frame, until idle";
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
                GtkTreeModel* rows = gtk_tree_view_get_model(list->m_treeview);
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
    stores.push_back({"one note of 10 MB", {{2, "large", std::string(10u << 20, 'x')}}});
    for (std::size_t i = 0; i < stores.size(); ++i) {
        Store& store = stores[i];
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
    const std::vector<Size> sizes{{"1 MB", 1u << 20}, {"10 MB", 10u << 20}};
    std::vector<NoteRow> notes;
    for (const Size& s : sizes)
        notes.push_back({2, std::string("note of ") + s.label, generate.text(s.bytes)});
    write_store(dir, dirs, notes);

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
            const Id id = static_cast<Id>(i + 1);
            const std::string& text = notes[i].content;
            for (const auto& [until, until_label] : untils) {
                Result open;
                open.label = std::string("open_note, ") + sizes[i].label + " (" + until_label + ")";
                open.ours = median_time([&, until = until] {
                    frame.discarde_note();
                    run_until_idle();
                    const double t = time_of([&] {
                        frame.open_note(id);
                        wait(until, frame.notefield);
                    });
                    require(frame.note && frame.note->content->size() == text.size(), "the note opened whole");
                    return t;
                });
                opens[i].push_back(open);
            }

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
                    send_key(frame.notefield, 'S', GDK_KEY_s, true);
                    run_until_idle();
                });
                require(Note::get_by_id(id).content == text, "the note saved whole");
                return t;
            });
            saves.push_back(save);
            // Any key runs the editor's handler, which reads the whole text first.
            Result key;
            key.label = std::string("a letter typed, ") + sizes[i].label + " (handler only)";
            key.ours = median_time([&] { return time_of([&] { send_key(frame.notefield, 'A', GDK_KEY_a, false); }); });
            keys.push_back(key);
        }
    }

    SQLite::Database plain((dir / "db.dat").string(), SQLite::OPEN_READWRITE);
    auto* bare = new wxFrame(nullptr, wxID_ANY, "bare editor", wxDefaultPosition, wxSize(720, 480));
    auto* field = new wxTextCtrl(bare, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL);
    show_and_settle(bare);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const Id id = static_cast<Id>(i + 1);
        const std::string& text = notes[i].content;
        const double select = median_time([&] {
            std::string read;
            const double t = time_of([&] {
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
            opens[i][u].store_floor = select;
            opens[i][u].control_floor = median_time([&] {
                field->SetValue(wxString());
                run_until_idle();
                return time_of([&] {
                    set_bare();
                    wait(until, field);
                });
            });
            opens[i][u].floor_is = "open_note: plain SQL = SELECT content WHERE id; bare controls = the same text put "
                                   "into the GTK buffer of a wxTextCtrl of the same style in a bare frame, waited for alike";
        }
        saves[i].store_floor = median_time([&] {
            return time_of([&] {
                SQLite::Statement update(plain, R"(UPDATE "note" SET "content" = ? WHERE "id" = ?)");
                update.bind(1, text);
                update.bind(2, id);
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
        saves[i].floor_is = "Ctrl+S: plain SQL = UPDATE content WHERE id with the bound text; bare controls = "
                            "the text read out of that GTK buffer as UTF-8";
    }
    close_frame(bare);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        for (const Result& open : opens[i])
            add_result(open);
        add_result(saves[i]);
        add_result(keys[i]);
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
        const std::string block = generate.text(100 * 1024);
        for (int i = 0; i < 1030; ++i)
            notes.push_back({2, "note " + std::to_string(i), std::to_string(i) + block});
        write_store(dir, dirs, notes);
        SQLite::Database raw((dir / "db.dat").string(), SQLite::OPEN_READWRITE);
        raw.exec(R"(DELETE FROM "note" WHERE "id" % 2 = 0)");
    }
    fs::rename(dir / "db.dat", kept);
    const auto megabytes = static_cast<double>(fs::file_size(kept)) / (1024.0 * 1024.0);

    InDirectory here(dir);
    Result r;
    char label[64];
    std::snprintf(label, sizeof label, "compact_database, %.0f MB file (half free)", megabytes);
    r.label = label;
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
    fs::remove("db.dat");
}

// ---------------------------------------------------------------------------------------------
// Targets

void print_targets()
{
    std::printf("\nTargets:\n");
    auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    if (const Result* r = find_result("start-up, 10,000 directories"))
        std::printf("- start-up at 10,000 directories within 2x its floor: %.2fx -> %s\n", r->ratio(),
                    verdict(r->ratio() <= 2));
    const Result* small = find_result("start-up, 1,000 directories");
    const Result* large = find_result("start-up, 50,000 directories");
    const Result* empty = find_result("start-up, root only");
    if (small && large) {
        const double n_log_n = (50000.0 * std::log(50000.0)) / (1000.0 * std::log(1000.0));
        std::printf("- growth 1,000 -> 50,000 no worse than n log n (%.1fx): %.1fx -> %s", n_log_n,
                    large->ours / small->ours, verdict(large->ours / small->ours <= n_log_n));
        if (empty)
            std::printf("; without the root-only start-up's fixed cost %.1fx -> %s",
                        (large->ours - empty->ours) / (small->ours - empty->ours),
                        verdict((large->ours - empty->ours) / (small->ours - empty->ours) <= n_log_n));
        std::printf("\n");
    }
    if (const Result* r = find_result("start-up, 5,000 directories, flat"))
        std::printf("- flat 5,000 within 3x its floor: %.2fx -> %s\n", r->ratio(), verdict(r->ratio() <= 3));
    if (const Result* r = find_result("load_notes, 10,000 notes"))
        std::printf("- load_notes at 10,000 notes within 3x its floor: %.2fx -> %s\n", r->ratio(), verdict(r->ratio() <= 3));
    if (content_size_ratio)
        std::printf("- load_notes of one 10 MB note within 2x that of 100 small notes: %.2fx -> %s\n",
                    *content_size_ratio, verdict(*content_size_ratio <= 2));
    for (const char* label : {"open_note, 10 MB (handler returns)", "open_note, 10 MB (editor drawn)",
                              "open_note, 10 MB (until idle)", "Ctrl+S, 10 MB"})
        if (const Result* r = find_result(label))
            std::printf("- %s within 0.5 s: %s -> %s\n", label, milliseconds(r->ours).c_str(), verdict(r->ours <= 0.5));
}

bool wanted(const char* group) { return only.empty() || std::string(group).find(only) != std::string::npos; }

int run_all()
{
    std::string pattern = (fs::temp_directory_path() / "marlowen-bench-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "a temporary directory");
    const fs::path base = pattern;
    struct Cleanup {
        fs::path path;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup{base};

    Generator generate(1234567);
    std::printf("marlowen_bench: median of %d runs after one warm-up; stores seeded, in %s\n", timed_runs,
                base.c_str());
    if (wanted("startup") || wanted("splits") || wanted("wide")) {
        std::vector<StartupStore> stores;
        stores.push_back({"start-up, root only", {}, base / "empty"});
        for (int count : {100, 1000, 10000, 50000}) {
            stores.push_back({"start-up, " + with_commas(count) + " directories", generate.random_tree(count),
                              base / ("tree-" + std::to_string(count))});
        }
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
                    bench_startup(s);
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
        SetExitOnFrameDelete(false);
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
    int status = 1;
};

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
        if (arg == "--runs" && i + 1 < argc)
            marlowen::bench::timed_runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc)
            marlowen::bench::only = argv[++i];
        else {
            std::fprintf(stderr, "usage: marlowen_bench [--runs N] [--only startup|splits|wide|notes|editor|compact]\n");
            return 2;
        }
    }
    // No sound card and no screen reader here: the cues go nowhere, the bridge stays off.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("NO_AT_BRIDGE", "1", 0);
    wxSetAssertHandler(marlowen::bench::report_assert);
    auto* app = new marlowen::bench::BenchApp;
    wxApp::SetInstance(app);
    int wx_argc = 1;
    char* wx_argv[] = {argv[0], nullptr};
    if (!wxEntryStart(wx_argc, wx_argv)) {
        std::fprintf(stderr, "marlowen_bench: no display (run under xvfb-run -a)\n");
        return 2;
    }
    app->CallOnInit();
    app->OnRun();
    const int status = app->status;
    app->OnExit();
    wxEntryCleanup();
    return status;
}
