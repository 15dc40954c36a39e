#pragma once
// The operator's choice of the kinds of user data an EFS copy job copies: phone book, messages,
// pictures, videos, sounds, calendar, alarms, voice memos and T9 user data. Read mode offers
// every category; write mode one row per category folder found in the PC copy. The choice
// fills the read categories or the write selection of the file-system copier.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tn6200 {

class CEfsDownload;
class OperatorUi;

inline constexpr int kCategoryWrite = 0;
inline constexpr int kCategoryRead = 1;

// The dialog's answers.
inline constexpr int kCategoryConfirmed = 1;
inline constexpr int kCategoryCancelled = 2;

inline constexpr const char* kMustChooseItem = "You must choose Item.";

// The row label of category i (an index into CEfsDownload::Categories()) in a mode: the read
// rows name the calendar "Schedule (Calendar)", the write rows "Schedule(Calendar)".
std::string CategoryLabel(int mode, std::size_t category);
// The category a write candidate (a handset folder name: "pim", "mVoice", "brew/16452/mp")
// belongs to, by its whole name.
std::optional<std::size_t> CategoryOfFolder(std::string_view folder);
// The category a name given by an operator or a host stands for: a row label of either mode or
// a folder the category reads or writes, letter case and blanks ignored ("pim", "sms",
// "Phone Book", "schedule(calendar)", "VoiceDB").
std::optional<std::size_t> FindCategory(std::string_view name);
// Every accepted short name, comma-separated, for messages.
std::string CategoryNames();

// The rows the dialog shows in a mode (write mode: the copier's write candidates).
std::vector<std::string> CategoryRows(int mode, const CEfsDownload& efs);

// Shows the checklist and fills the copier's read categories (read mode) or write selection
// (write mode, each folder with its partner); the write selection and the chosen flags are reset
// first. Confirming with nothing ticked shows "You must choose Item." and asks again.
// kCategoryConfirmed, or kCategoryCancelled. With `preset` (categories, as indexes) the operator
// is not asked: the rows of those categories are ticked; a preset that ticks no row is
// cancelled after the message.
int ChooseCategories(int mode, CEfsDownload& efs, OperatorUi& ui,
                     const std::optional<std::vector<std::size_t>>& preset = std::nullopt);

} // namespace tn6200
