/*
 * Builds and runs the category checklist of an EFS copy job, and translates between row labels,
 * handset folder names and category indexes. The category table comes from
 * CEfsDownload::Categories(), whose folder fields hold '|'-separated lists that Split breaks up;
 * kLabels must stay in the same order as that table. ChooseCategories shows the rows from
 * CategoryRows, or ticks them from a preset, then writes the result into the copier's
 * m_ReadCategories or m_WriteSelection. In write mode the rows come from the copier's
 * m_WriteCandidates, so those must be filled before the dialog runs.
 */
#include "efs/category_choice.h"

#include "efs/efs_download.h"
#include "ui/operator_ui.h"

#include <algorithm>
#include <cctype>

namespace tn6200 {

namespace {

constexpr const char* kCaption = "TN6200";

// The labels of the rows, one pair per category of CEfsDownload::Categories(), in its order.
struct RowLabels {
    const char* read;
    const char* write;
};
// Read and write labels differ only for the calendar; the index of an entry here is the category
// index.
constexpr RowLabels kLabels[] = {
    {"Phone Book", "Phone Book"},
    {"SMS/EMS message", "SMS/EMS message"},
    {"MMS message", "MMS message"},
    {"My Pix(Non-DRM)", "My Pix(Non-DRM)"},
    {"My Flix(Non-DRM)", "My Flix(Non-DRM)"},
    {"My Sound(Non-DRM)", "My Sound(Non-DRM)"},
    {"Schedule (Calendar)", "Schedule(Calendar)"},
    {"Alarm", "Alarm"},
    {"Voice Memo", "Voice Memo"},
    {"T9 User Data", "T9 User Data"},
};

// Folders written together: ticking one writes its partner as well.
constexpr std::pair<const char*, const char*> kPartners[] = {
    {"mVoice", "VoiceDB"}, {"VoiceDB", "mVoice"}, {"t9mdb", "t9udb"}, {"t9udb", "t9mdb"}};

struct Title {
    const char* title;
    const char* confirm;
};
// Indexed by whether the mode is read: 0 for write, 1 for read.
constexpr Title kTitles[] = {{"Select Writing Folder", "WRITE"}, {"Select Reading Folder", "READ"}};

// Gives the pieces of a '|'-separated list with empty pieces dropped: "a||b|" gives "a" and "b",
// and "" gives nothing. The loop runs while start <= size, so a final piece with no trailing '|'
// is still taken.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('|', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Lower case without blanks (and without a leading "/").
std::string Folded(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Blanks are removed before the slash test, so " /Pim" also folds to "pim".
    if (!out.empty() && out.front() == '/')
        out.erase(0, 1);
    return out;
}

} // namespace

std::string CategoryLabel(int mode, std::size_t category)
{
    // An index past the table gives an empty label; any mode other than kCategoryRead gets the
    // write label.
    if (category >= std::size(kLabels))
        return {};
    return mode == kCategoryRead ? kLabels[category].read : kLabels[category].write;
}

std::optional<std::size_t> CategoryOfFolder(std::string_view folder)
{
    const auto& table = CEfsDownload::Categories();
    // Exact, case-sensitive match against each of a category's write folders; the first category
    // that lists the folder wins.
    for (std::size_t i = 0; i < table.size(); ++i)
        for (const auto& f : Split(table[i].writeFolders))
            if (f == folder)
                return i;
    return std::nullopt;
}

std::optional<std::size_t> FindCategory(std::string_view name)
{
    const std::string wanted = Folded(name);
    // A name made only of blanks, or only "/", folds to nothing and matches no category.
    if (wanted.empty())
        return std::nullopt;
    const auto& table = CEfsDownload::Categories();
    // Also bounded by kLabels, so a category table longer than the label list cannot index past
    // it.
    for (std::size_t i = 0; i < table.size() && i < std::size(kLabels); ++i) {
        std::vector<std::string> names = Split(table[i].writeFolders);
        for (const auto& f : Split(table[i].readFolders))
            names.push_back(f);
        names.push_back(kLabels[i].read);
        names.push_back(kLabels[i].write);
        // The media folders are known by their last component as well ("mp", "mf", "ms").
        for (const auto& f : Split(table[i].writeFolders))
            if (const auto slash = f.rfind('/'); slash != std::string::npos)
                names.push_back(f.substr(slash + 1));
        // Both sides are folded, so "Schedule (Calendar)" and "schedule(calendar)" name the same
        // category.
        for (const auto& n : names)
            if (Folded(n) == wanted)
                return i;
    }
    return std::nullopt;
}

std::string CategoryNames()
{
    std::string out;
    for (const auto& c : CEfsDownload::Categories()) {
        for (const auto& f : Split(c.writeFolders)) {
            const auto slash = f.rfind('/');
            // Commas go only between names, and each name is the last path component: a write
            // folder "brew/16452/mp" contributes "mp".
            out += (out.empty() ? "" : ",") + (slash == std::string::npos ? f : f.substr(slash + 1));
        }
    }
    return out;
}

std::vector<std::string> CategoryRows(int mode, const CEfsDownload& efs)
{
    std::vector<std::string> rows;
    // Read rows are every category in table order, so row j is category j. Write rows follow
    // m_WriteCandidates, and a candidate that no category claims is shown by its own name.
    if (mode == kCategoryRead) {
        for (std::size_t i = 0; i < CEfsDownload::Categories().size(); ++i)
            rows.push_back(CategoryLabel(mode, i));
        return rows;
    }
    for (const auto& name : efs.m_WriteCandidates) {
        const auto c = CategoryOfFolder(name);
        rows.push_back(c ? CategoryLabel(mode, *c) : name);
    }
    return rows;
}

int ChooseCategories(int mode, CEfsDownload& efs, OperatorUi& ui, const std::optional<std::vector<std::size_t>>& preset)
{
    const bool read = mode == kCategoryRead;
    // Cleared before the dialog opens, so a cancel leaves nothing chosen from an earlier run.
    efs.m_WriteSelection.clear();
    for (auto& c : efs.m_ReadCategories)
        c.chosen = false;

    ChecklistView view;
    view.title = kTitles[read ? 1 : 0].title;
    view.confirm = kTitles[read ? 1 : 0].confirm;
    view.columns = {"Folder Name", "Select"};
    view.rows = CategoryRows(mode, efs);
    const int rows = static_cast<int>(view.rows.size());

    for (;;) {
        std::optional<std::vector<int>> ticked;
        if (preset) {
            ticked.emplace();
            // A preset lists categories, not rows: each row is mapped back to its category and
            // ticked when that category is in the preset. In write mode, a candidate that no
            // category claims is never ticked.
            for (int j = 0; j < rows; ++j) {
                const auto c = read ? std::optional<std::size_t>(static_cast<std::size_t>(j))
                                    : CategoryOfFolder(efs.m_WriteCandidates[static_cast<std::size_t>(j)]);
                if (c && std::find(preset->begin(), preset->end(), *c) != preset->end())
                    ticked->push_back(j);
            }
        } else {
            ticked = ui.ChooseItems(view);
        }
        if (!ticked)
            return kCategoryCancelled;
        // Only rows that are there count, each once.
        std::vector<int> rowsTicked;
        // Drops indexes outside the rows and any repeats: the answer {3,-1,3,1} with 4 rows gives
        // {1,3} after the sort.
        for (int j : *ticked)
            if (j >= 0 && j < rows && std::find(rowsTicked.begin(), rowsTicked.end(), j) == rowsTicked.end())
                rowsTicked.push_back(j);
        std::sort(rowsTicked.begin(), rowsTicked.end());
        if (rowsTicked.empty()) {
            ui.MessageBox(kMustChooseItem, kCaption, platform::kMbOk);
            // A preset gives the same answer on every pass, so asking again would loop for ever on
            // the same empty choice.
            if (preset)
                return kCategoryCancelled;
            continue;
        }
        const auto& table = CEfsDownload::Categories();
        for (int j : rowsTicked) {
            const auto row = static_cast<std::size_t>(j);
            if (read) {
                // A row beyond m_ReadCategories is skipped; the folders stored are the table's
                // read folders for that category.
                if (row < efs.m_ReadCategories.size()) {
                    efs.m_ReadCategories[row].chosen = true;
                    efs.m_ReadCategories[row].folders = table[row].readFolders;
                }
                continue;
            }
            const std::string& name = efs.m_WriteCandidates[row];
            // Adds a folder only once, so a candidate and its partner ticked together are not
            // listed twice.
            auto add = [&efs](const std::string& folder) {
                if (std::find(efs.m_WriteSelection.begin(), efs.m_WriteSelection.end(), folder) ==
                    efs.m_WriteSelection.end())
                    efs.m_WriteSelection.push_back(folder);
            };
            add(name);
            // The partner is added right after its folder, so the selection keeps the order in
            // which the rows were ticked.
            for (const auto& [a, b] : kPartners)
                if (name == a)
                    add(b);
        }
        return kCategoryConfirmed;
    }
}

} // namespace tn6200
