#pragma once

namespace deduvave
{

/** Height in pixels of every inspector row. */
inline constexpr int propertyRowHeight = 14;

/** Height of a row whose text takes several lines (a note): room for five, whole. */
inline constexpr int multiLinePropertyRowHeight = 5 * propertyRowHeight;

} // namespace deduvave
