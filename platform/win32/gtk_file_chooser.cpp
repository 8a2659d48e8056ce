// The common dialogs on GtkFileChooserDialog.
#include <gtk/gtk.h>

#include <set>
#include <string>
#include <vector>

#include "win32/common_dialog.h"
#include "win32/dialog_manager.h"
#include "win32/gtk_session.h"
#include "win32/ui_internal.h"

namespace kzwin32 {
namespace {

// Splits a filter's pattern list at ';', trims spaces at both ends of each piece and drops pieces
// that are empty or all spaces. For example, "*.png; *.jpg;" gives "*.png" and "*.jpg": the second
// piece " *.jpg" is trimmed, and the empty piece after the last ';' is dropped. The loop runs
// while start <= size, so that the piece after the last ';' is looked at too.
std::vector<std::string> Split(const std::string& patterns) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string p = patterns.substr(start, end - start);
    const size_t first = p.find_first_not_of(' ');
    const size_t last = p.find_last_not_of(' ');
    if (first != std::string::npos) out.push_back(p.substr(first, last - first + 1));
    start = end + 1;
  }
  return out;
}

// Copies the chooser's selected file names into strings, in the order GTK returns them, and frees
// GLib's list and each name. The result is empty when nothing is selected.
std::vector<std::string> Chosen(GtkFileChooser* chooser) {
  std::vector<std::string> out;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* n = names; n; n = n->next) out.emplace_back(static_cast<const char*>(n->data));
  g_slist_free_full(names, g_free);
  return out;
}

// Walks the widget tree depth first and collects every tree view. gtk_container_forall also visits
// a container's internal children, which is where the chooser keeps its file list.
void FindTreeViews(GtkWidget* widget, std::vector<GtkTreeView*>* out) {
  if (GTK_IS_TREE_VIEW(widget)) out->push_back(GTK_TREE_VIEW(widget));
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) { FindTreeViews(child, static_cast<std::vector<GtkTreeView*>*>(data)); },
        out);
}

// Stores the response id in the gint given as user data; the run loop waits for it to leave
// GTK_RESPONSE_NONE.
void OnResponse(GtkDialog*, gint response, gpointer data) { *static_cast<gint*>(data) = response; }

// Carries out a driver's answer on the chooser, as the user would, and presses its button.
void Act(GtkFileChooser* chooser, const Win32_FileDialogRequest& request, const Win32_FileDialogAnswer& answer,
         const std::vector<GtkFileFilter*>& filters) {
  // An index of -1, or any other index out of range, keeps the filter shown. A valid index is
  // applied even when the answer then cancels.
  if (answer.filterIndex >= 0 && answer.filterIndex < static_cast<int>(filters.size()))
    gtk_file_chooser_set_filter(chooser, filters[answer.filterIndex]);
  // A declined answer, or one without paths, presses Cancel.
  if (!answer.accepted || answer.paths.empty()) {
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    return;
  }
  const std::string& first = answer.paths[0];
  // For a folder, the chooser enters the folder itself, then waits up to 5000 ms until that folder
  // is the only thing chosen. Accept is pressed even when the wait times out.
  if (request.kind == Win32_FileDialogRequest::kFolder) {
    gtk_file_chooser_unselect_all(chooser);
    gtk_file_chooser_set_current_folder(chooser, first.c_str());
    GtkIterateUntil([&] { return Chosen(chooser) == std::vector<std::string>{first}; }, 5000);
  } else if (request.kind == Win32_FileDialogRequest::kSave) {
    // Splits at the last '/': "/home/a/x.sav" gives the folder "/home/a" and the name "x.sav".
    // With "/x.sav" the cut is 0, so the folder kept is "/".
    const size_t cut = first.rfind('/');
    gtk_file_chooser_set_current_folder(chooser, first.substr(0, cut == 0 ? 1 : cut).c_str());
    gtk_file_chooser_set_current_name(chooser, first.substr(cut + 1).c_str());
    // Waits until the chooser reports the full path, that is, until the name field and the folder
    // agree.
    GtkIterateUntil([&] { return !Chosen(chooser).empty() && Chosen(chooser)[0] == first; }, 5000);
  } else {
    gtk_file_chooser_unselect_all(chooser);
    const size_t cut = first.rfind('/');
    gtk_file_chooser_set_current_folder(chooser, first.substr(0, cut == 0 ? 1 : cut).c_str());
    // The chooser can select only once it has read the folder, and selecting a file by name
    // replaces the selection: each file is selected alone first, the rows it takes in the list are
    // kept, and then the rows are selected together, as a user's control-click would.
    std::vector<GtkTreeView*> views;
    FindTreeViews(GTK_WIDGET(chooser), &views);
    GtkTreeView* list = nullptr;
    std::vector<GtkTreePath*> rows;
    for (const std::string& p : answer.paths) {
      gtk_file_chooser_select_filename(chooser, p.c_str());
      GtkIterateUntil(
          [&] {
            const std::vector<std::string> now = Chosen(chooser);
            return now.size() == 1 && now[0] == p;
          },
          5000);
      // The first tree view holding exactly one selected row is taken as the file list. Its row is
      // copied because the list of selected rows is freed right away. A path that leaves no such
      // view adds no row.
      for (GtkTreeView* view : views) {
        GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
        if (gtk_tree_selection_count_selected_rows(selection) != 1) continue;
        GList* selected = gtk_tree_selection_get_selected_rows(selection, nullptr);
        rows.push_back(gtk_tree_path_copy(static_cast<GtkTreePath*>(selected->data)));
        g_list_free_full(selected, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
        list = view;
        break;
      }
    }
    // With one path, the selection made by name already stands. With several, the saved rows are
    // added to the list's selection, which needs multiple selection (set only for Open requests
    // that ask for it).
    if (list && answer.paths.size() > 1)
      for (GtkTreePath* row : rows) gtk_tree_selection_select_path(gtk_tree_view_get_selection(list), row);
    for (GtkTreePath* row : rows) gtk_tree_path_free(row);
    // Lets the chooser take in the selection before Accept is pressed.
    GtkFlush();
  }
  // The chooser may refuse Accept; the run then cancels it once its wait times out.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
}

}  // namespace

// Returns false only when GTK is not ready on this thread. Otherwise it returns true after the
// dialog ends, with the answer reset and then filled from the chooser.
bool GtkFileChooserRun(const Win32_FileDialogRequest& request, const FileDialogDriver& driver,
                       Win32_FileDialogAnswer* answer) {
  if (!GtkReady()) return false;
  // Any kind other than Save or Folder opens files.
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Open";
  if (request.kind == Win32_FileDialogRequest::kSave) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    accept = "_Save";
  } else if (request.kind == Win32_FileDialogRequest::kFolder) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    accept = "_Select";
  }
  GtkWidget* dialog = gtk_file_chooser_dialog_new(ValidUtf8(request.title).c_str(), nullptr, action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Multiple selection is allowed only for Open requests.
  gtk_file_chooser_set_select_multiple(chooser, request.multiple && request.kind == Win32_FileDialogRequest::kOpen);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, request.overwritePrompt);

  // Kept in the order of request.filters, so a filter's position here is the index used in
  // requests and answers.
  std::vector<GtkFileFilter*> filters;
  for (const auto& [name, patterns] : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, ValidUtf8(name).c_str());
    for (const std::string& p : Split(patterns)) gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser holds it
    filters.push_back(filter);
  }
  if (!filters.empty()) gtk_file_chooser_set_filter(chooser, filters[request.filterIndex]);
  if (!request.folder.empty()) gtk_file_chooser_set_current_folder(chooser, request.folder.c_str());
  // A starting name is typed into the name field for Save, selected inside request.folder for
  // Open, and ignored for Folder.
  if (!request.name.empty()) {
    if (request.kind == Win32_FileDialogRequest::kSave)
      gtk_file_chooser_set_current_name(chooser, ValidUtf8(request.name).c_str());
    else if (request.kind == Win32_FileDialogRequest::kOpen)
      gtk_file_chooser_select_filename(chooser, (request.folder + "/" + request.name).c_str());
  }

  gint response = GTK_RESPONSE_NONE;
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &response);
  // Gives the modal scope a way to end the dialog by pressing Cancel.
  ModalScope modal([dialog] { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); });
  GtkShowFocused(dialog);
  // Waits up to 5000 ms for the dialog to be mapped and flushes before the driver's answer is
  // acted out.
  if (driver) {
    GtkIterateUntil([dialog] { return gtk_widget_get_mapped(dialog) != FALSE; }, 5000);
    GtkFlush();
    Act(chooser, request, driver(request), filters);
    // A chooser that refuses the answer (a selection it could not make) is cancelled, so that a
    // driven run cannot hang.
    if (!GtkIterateUntil([&response] { return response != GTK_RESPONSE_NONE; }, 5000))
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  }
  while (response == GTK_RESPONSE_NONE) gtk_main_iteration();

  *answer = Win32_FileDialogAnswer{};
  // Folder mode with nothing selected falls back to the chooser's current folder.
  if (response == GTK_RESPONSE_ACCEPT) {
    answer->accepted = true;
    answer->paths = Chosen(chooser);
    if (request.kind == Win32_FileDialogRequest::kFolder && answer->paths.empty()) {
      if (gchar* folder = gtk_file_chooser_get_current_folder(chooser)) {
        answer->paths.emplace_back(folder);
        g_free(folder);
      }
    }
    // The filter shown is found by pointer. When it is none of ours, filterIndex keeps the reset
    // answer's value.
    GtkFileFilter* shown = gtk_file_chooser_get_filter(chooser);
    for (size_t i = 0; i < filters.size(); ++i)
      if (filters[i] == shown) answer->filterIndex = static_cast<int>(i);
  }
  // Destroying and flushing takes the window off the screen before the call returns.
  gtk_widget_destroy(dialog);
  GtkFlush();
  return true;
}

}  // namespace kzwin32
