#pragma once

namespace deduvave
{

/** Height in pixels of every inspector row. */
inline constexpr int propertyRowHeight = 14;

} // namespace deduvave
