#pragma once

namespace ui_kit {

// The texts of the dialogs' own buttons and titles (the shell lists them with
// the app's other texts).
namespace dialog_texts {
inline constexpr char confirmCaps[] = "CONFIRM";
inline constexpr char cancelCaps[] = "CANCEL";
inline constexpr char cancel[] = "Cancel";
inline constexpr char numberOfLines[] = "NUMBER OF LINES";
} // namespace dialog_texts

} // namespace ui_kit
