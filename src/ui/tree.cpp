// The directory tree: filling, selection, new directory, and its Delete and F2 keys.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/raw_keys.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/names.h"

namespace marlowen {

void Application::load_cats(const TreeItem& parent_item, Id parent_id)
{
    // One read of every directory, grouped by parent in store order, instead of a query per
    // directory: the column has no index, and other programs open this file, so none is added.
    std::unordered_map<Id, std::vector<Category>> children;
    for (auto& row : Category::select())
        if (row.parent_id)
            children[*row.parent_id].push_back(std::move(row));

    // Depth first with a stack of our own, placing each directory at most once, so a file with
    // a self-parent, a cycle or a very deep chain still opens.
    struct Level {
        TreeItem item;
        const std::vector<Category>* rows;
        std::size_t next = 0;
    };
    NoteTree::BulkFill bulk(*notetree);
    std::unordered_set<Id> placed{parent_id};
    std::vector<Level> stack;
    if (auto found = children.find(parent_id); found != children.end())
        stack.push_back({parent_item, &found->second});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.rows->size()) {
            stack.pop_back();
            continue;
        }
        const Category& row = (*level.rows)[level.next++];
        if (!placed.insert(row.id).second)
            continue;
        const TreeItem parent = level.item; // `level` may move when the stack grows
        const TreeItem item = notetree->AppendItem(parent, from_utf8(row.name));
        notetree->SetItemData(item, new TreeItemData(row.id, *row.parent_id));
        notetree->SortChildren(parent);
        if (auto found = children.find(row.id); found != children.end())
            stack.push_back({item, &found->second});
    }
}

void Application::notetree_cellchanged(wxTreeEvent&) { load_notes(); }

void Application::on_newdirectory(wxCommandEvent&)
{
    const auto name = ask_text(panel, "Enter the new note directory name", "New note directory");
    if (!name)
        return;
    if (name->empty()) {
        show_message(panel, "Directory name can't be empty", "Error", wxICON_ERROR | wxCENTER);
        return;
    }
    const TreeItem parent = notetree->GetFocusedItem();
    if (!parent.IsOk())
        return; // no directory to hold it
    const Id parent_id = notetree->GetItemData(parent)->id;
    const auto siblings_named =
        Category::select().where(field::parent_id == parent_id, marlowen::Lower(field::name) == unicode_lower(*name)).count();
    if (siblings_named > 0) {
        show_message(panel, "That item already exists", "Error", wxICON_ERROR | wxCENTER);
        return;
    }
    const Category row = Category::create(to_utf8(*name), parent_id);
    const TreeItem item = notetree->AppendItem(parent, *name);
    notetree->SetItemData(item, new TreeItemData(row.id, parent_id));
    notetree->SortChildren(parent);
    notetree->SelectItem(item);
    notetree->SetFocus();
}

namespace {

bool is_directory_command(long key) { return platform::raw_key::del.matches(key) || platform::raw_key::f2.matches(key); }

} // namespace

void Application::on_tree_keydown(wxKeyEvent& event)
{
    const TreeItem item = notetree->GetFocusedItem();
    const long key = event.GetRawKeyCode();
    if (!item.IsOk()) {
        // Nothing to delete or rename; other keys still move the cursor.
        if (!is_directory_command(key))
            event.Skip();
        return;
    }
    const TreeItemData itemdata = *notetree->GetItemData(item);
    const TreeItem parent = notetree->GetItemParent(item);

    if (platform::raw_key::del.matches(key)) {
        if (item == notetree->GetRootItem())
            return;
        if (show_message(panel, "Are you sure you want to delete this directory?", "Delete", wxYES | wxNO) != wxID_YES)
            return;
        if (notetree->GetChildrenCount(parent, true) <= 1) {
            notetree->Collapse(parent);
            notetree->SelectItem(parent);
        }
        notelist->Clear();
        Category::delete_by_id(itemdata.id); // its notes go with it; sub-directories stay in the file
        if (open_row && open_row->parent_id == itemdata.id)
            open_row.reset(); // the open note went with them; the editor stays open all the same
        notetree->Delete(item);
        load_notes();
    } else if (platform::raw_key::f2.matches(key)) {
        const auto name = ask_text(panel, wxString(), "Rename directory", notetree->GetItemText(item));
        if (!name)
            return;
        const auto named = Category::select()
                               .where(marlowen::Lower(field::name) == unicode_lower(*name), field::parent_id == itemdata.parent_id)
                               .count();
        if (named > 0) {
            show_message(panel, "There's already a directory with this name in this location", "Error",
                         wxOK | wxICON_ERROR);
            return;
        }
        Category cat = Category::get_by_id(itemdata.id);
        cat.name = to_utf8(*name);
        cat.save();
        notetree->SetItemText(item, *name);
    } else {
        event.Skip();
    }
}

} // namespace marlowen
