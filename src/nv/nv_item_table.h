#pragma once
// The NV item name table: the one place that maps a script's item name to its NV item number
// and to the number of values an NV write line gives for it. Constant; lookup takes the first
// row whose name matches without regard to case.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tn6200 {

struct NvItemRow {
    const char* name; // the item's script name, upper case
    int item;         // NV item number of the read/write packets
    int count;        // value tokens after the name (for NAM items the NAM index is the first)
};

// Every row, in table order.
std::span<const NvItemRow> NvItemTable();

// The first row whose name equals `name` without regard to case, or nullptr.
const NvItemRow* FindNvItem(std::string_view name);

// Check of an NV write line: its token count less the command word and the item name must
// equal the row's count exactly.
inline bool NvItemCountMatches(const NvItemRow& row, std::size_t lineTokens)
{
    return lineTokens >= 2 && lineTokens - 2 == static_cast<std::size_t>(row.count);
}

// Messages of the script error list for a name that matches no row (the token as written) and
// for a line whose value count differs from the row's (the row's own spelling).
std::string UnknownItemMessage(std::string_view token);
std::string WrongCountMessage(const NvItemRow& row);

} // namespace tn6200
